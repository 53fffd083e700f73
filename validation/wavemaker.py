#!/usr/bin/env python3
"""The wavemaker zone: one train of the asked amplitude, leaving one way.

Order 1 (and 2) on a row of 1024 points, the example's layers (1 and 2 deep, density ratio 0.8),
no stream and no source, the sponge at the ends (width 1, its default peak rate with a
wavemaker: a third of the train's frequency, 0.31 here: the interface waves are slow, omega = 0.94
at k = 8, and a peak rate near their frequency reflects a few per cent of them), `--wavemaker interface:8:0.002 --wavemaker-x 1.5` (its zone two wavelengths wide), DT 0.1
to t = 120. In x in (2.5, 3.5), past the zone, the interface is split into the waves toward +x
and toward -x at k = 8 by the linear kinematics of the branch (zeta = Re(P e^{ikx}),
psi = Re(Q e^{ikx}) fitted over the window; toward +x (P + i omega Q/g')/2, toward -x
(P - i omega Q/g')/2, g' = 1 - RHOR), every 10 time units. Printed: the amplitude toward +x over
0.002 and the amplitude toward -x over it, at t = 120 and their worst from t = 60 (the train is
through the window by then) to 120, for both schemes.

    PYTHONPATH=python /usr/bin/python3 validation/wavemaker.py [--sponge-rate S] [--order 1]

Takes some seconds per run.
"""

import argparse
import pathlib
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "python"))
from twolayer import Deck  # noqa: E402

from interface_trains import interface_split, run_netcdf  # noqa: E402

H1, H2, RHOR, POINTS, K, AMPLITUDE = 1.0, 2.0, 0.8, 1024, 8.0, 0.002
T_END, STEPS = 120.0, 1200


def run(options, work):
    folder = pathlib.Path(tempfile.mkdtemp(dir=work))
    deck = Deck.from_recipes(["flat"], m=9, hupper=H1, hlower=H2, rhor=RHOR, tref=T_END, ndiv=STEPS, nstep=STEPS)
    deck.write(folder / "fort.10")
    settings = {"points": POINTS, "stream": 0.0, "source_strength": 0.0, "output_interval": 10.0, "window": "sponge",
                "wavemaker": f"interface:{K:g}:{AMPLITUDE:g}", "wavemaker_x": 1.5, **options}
    return run_netcdf(folder, settings)


def one_way(x, zeta, psi, window=(2.5, 3.5)):
    """Amplitudes toward +x and toward -x of the interface's k = K waves in the window."""
    return interface_split(x, zeta, psi, K, H1, H2, RHOR, window)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sponge-rate", type=float, default=None)
    parser.add_argument("--order", type=int, default=1)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="wavemaker-")
    print(f"order {args.order}, {POINTS} points, sponge rate {args.sponge_rate or 'the default'}, interface:{K:g}:{AMPLITUDE:g} "
          "about x = 1.5; window x in (2.5, 3.5)")
    print("scheme   +x/a at t=120  -x/(+x) at t=120   worst |+x/a - 1| and -x/(+x) over t in [60, 120]")
    for scheme in ("rk4", "etdrk4"):
        times, x, zeta, psi = run({"scheme": scheme, "order": args.order, "sponge_rate": args.sponge_rate}, work)
        split = [one_way(x, zeta[i], psi[i]) for i in range(len(times))]
        late = [s for t, s in zip(times, split) if t >= 60.0 - 1e-9]
        right, left = split[-1]
        worst_amplitude = max(abs(r / AMPLITUDE - 1.0) for r, _ in late)
        worst_left = max(l / r for r, l in late)
        print(f"{scheme:7s}  {right / AMPLITUDE:13.4f}  {left / right:16.4f}   {worst_amplitude:.4f}  {worst_left:.4f}")


if __name__ == "__main__":
    main()
