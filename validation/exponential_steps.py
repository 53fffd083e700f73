#!/usr/bin/env python3
"""Accuracy per cost of the two time-stepping schemes on slow internal waves.

Layers 0.2 and 0.8 deep, density ratio 0.998 (an internal period of about 85 time units), an
interface packet of carrier k = 8 and steepness k a = 0.05, the stream 0.035, no source, no window.
Reference: classical Runge-Kutta at a quarter of its stability limit. For each scheme, the largest
step that keeps the interface (its grid values, relative to their largest) within a tolerance of
the reference after a number of internal periods, the steps that takes and the processor time of
the run (start-up, deck and records included).

    /usr/bin/python3 validation/exponential_steps.py [--points 256] [--order 2] [--periods 1]
                                                     [--tolerances 1e-4 1e-6]

Prints one line per scheme and tolerance. A run of 256 points and one period takes a minute or so;
4096 points and five periods take hours (the reference alone is some 40,000 steps).
"""

import argparse
import math
import pathlib
import subprocess
import sys
import tempfile
import resource

import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "python"))
from twolayer import Deck, linear, programs  # noqa: E402
from twolayer.simulator import command_options  # noqa: E402

H1, H2, RHOR, CARRIER, STREAM = 0.2, 0.8, 0.998, 8, 0.035


def final_interface(deck, steps, t_end, scheme, order, points, work):
    """The interface's grid values after `steps` steps to t_end, and the wall time of the run."""
    folder = pathlib.Path(tempfile.mkdtemp(dir=work))
    deck.replace(tref=t_end, ndiv=steps, nstep=steps).write(folder / "fort.10")
    options = {"points": points, "order": order, "stream": STREAM, "source_strength": 0.0, "window": "off",
               "scheme": scheme}
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    done = subprocess.run([programs.simulator(), *command_options(options)], cwd=folder, capture_output=True, text=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    # The processor time of the run (user and system): on a busy machine a steadier measure of its
    # cost than the wall clock, which other loads stretch.
    wall = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    if done.returncode != 0:
        return None, wall
    with open(folder / "fort.16", "rb") as f:
        last = f.read().splitlines()[-1]
    values = np.array(last.split(), dtype=float)
    return values[1::2], wall


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--points", type=int, default=256)
    parser.add_argument("--order", type=int, default=2)
    parser.add_argument("--periods", type=float, default=1.0)
    parser.add_argument("--tolerances", type=float, nargs="+", default=[1e-4, 1e-6])
    args = parser.parse_args()
    m = int(math.log2(args.points)) - 1
    omega = float(linear.frequency(CARRIER, H1, H2, RHOR, linear.INTERFACE))
    period = 2 * math.pi / omega
    t_end = args.periods * period
    deck = Deck.from_recipes(["packet", "--on", "interface", "--carrier", str(CARRIER), "--width", "0.5",
                              "--amplitude", str(0.05 / CARRIER)], m=m, hupper=H1, hlower=H2, rhor=RHOR)
    kmax = args.points // 4
    limit = 2 * math.sqrt(2) / (math.sqrt(kmax) + STREAM * kmax)
    work = tempfile.mkdtemp(prefix="exponential-steps-")
    reference_steps = math.ceil(t_end / (limit / 4))
    reference, reference_wall = final_interface(deck, reference_steps, t_end, "rk4", args.order, args.points, work)
    scale = np.max(np.abs(reference))
    print(f"N = {args.points}, order {args.order}, {args.periods} internal period(s) of {period:.2f}: "
          f"classical limit {limit:.4g}; reference {reference_steps} steps ({reference_wall:.1f} s)")

    def error(scheme, steps):
        zeta, wall = final_interface(deck, steps, t_end, scheme, args.order, args.points, work)
        return (math.inf if zeta is None else float(np.max(np.abs(zeta - reference)) / scale)), wall

    for tol in args.tolerances:
        found = {}
        for scheme in ("rk4", "etdrk4"):
            # The fewest steps within the tolerance: doubling down from a fine run, then bisection.
            hi = reference_steps // 2 if scheme == "rk4" else max(8, reference_steps // 4)
            while error(scheme, hi)[0] > tol:
                hi *= 2
            lo = max(1, hi // 2)
            while error(scheme, lo)[0] <= tol and lo > 1:
                hi, lo = lo, max(1, lo // 2)
            while hi - lo > max(1, hi // 50):
                mid = (hi + lo) // 2
                if error(scheme, mid)[0] <= tol:
                    hi = mid
                else:
                    lo = mid
            e, wall = error(scheme, hi)
            found[scheme] = (hi, wall)
            print(f"  tol {tol:g} {scheme:7}: {hi:6d} steps, DT = {t_end / hi:.4g} ({t_end / hi / limit:.1f} x the "
                  f"limit), error {e:.2g}, {wall:.2f} s")
        (n_rk, w_rk), (n_etd, w_etd) = found["rk4"], found["etdrk4"]
        print(f"  tol {tol:g}: the exponential scheme takes {n_rk / n_etd:.1f} times fewer steps, "
              f"{w_rk / w_etd:.1f} times less processor time ({w_etd / n_etd / (w_rk / n_rk):.2f} times the cost of a step)")


if __name__ == "__main__":
    main()
