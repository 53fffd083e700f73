#!/usr/bin/python3
"""Bragg reflection against the ripples' amplitude: a sweep of x-z runs, each measured against the
member over a flat bottom.

The example's interface packet (carrier 12, amplitude 0.01, width 0.4, from x = 2 toward +x; layers
0.1 over 0.15, RHOR 0.9) crosses a patch of ripples of wavenumber 24 (width 0.35 at x = 3.85) of
amplitude b = 0 (the flat bottom), 0.005, 0.01 and 0.015, at order 4 on 2048 points with absorbing
layers. Weak Bragg reflection grows as b^2: the reflected energy fraction beyond the flat member's
(twolayer.analysis.fractions with the background) over b^2 is the same for every member.

    /usr/bin/python3 examples/bragg_sweep_study.py [FOLDER]     (default examples/bragg_sweep)

runs the sweep on a local dask cluster of two workers, prints R and R / b^2 and draws
FOLDER/bragg_sweep.png. A few minutes.
"""

import pathlib
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "python"))
from twolayer import analysis, open_run, recipes  # noqa: E402
from twolayer.deck import Recipes  # noqa: E402
from twolayer.sweep import sweep  # noqa: E402

AMPLITUDES = [0.0, 0.005, 0.01, 0.015]
BAND = (6, 18)
LEFT_OF_PATCH = (1.0, 3.85)


def main(folder):
    folder = pathlib.Path(folder)
    base = Recipes([recipes.packet(on="interface", carrier=12, amplitude=0.01, width=0.4, centre=2.0),
                    recipes.ripple(wavenumber=24, amplitude=0.015, centre=3.85, patch_width=0.35)],
                   {"m": 10, "ndiv": 17, "nstep": 1275, "hupper": 0.1, "hlower": 0.15, "rhor": 0.9})
    result = sweep(base, {"ripple.amplitude": AMPLITUDES}, directory=folder, workers=2, progress=False,
                   options={"order": 4, "window": "sponge", "stream": 0.0, "source_strength": 0.0,
                            "output_every": 75, "netcdf_fields": ["potentials"]})
    failed = [f"{m.name}: {m.message}" for m in result.members if m.status == "failed"]
    if failed:
        sys.exit("members failed:\n" + "\n".join(failed))
    runs = [open_run(member.path).load() for member in result.members]
    flat = runs[0]
    print(f"{'b':>7} {'reflected R':>12} {'R / b^2':>9}   (beyond the flat bottom's, 6 <= |k| <= 18, x in (1, 3.85))")
    ratios = []
    for b, ds in zip(AMPLITUDES[1:], runs[1:]):
        f = analysis.fractions(ds, BAND, reflected_region=LEFT_OF_PATCH, background=flat)
        ratios.append(f["reflected"] / b ** 2)
        print(f"{b:7.3f} {f['reflected']:12.4e} {ratios[-1]:9.4f}")
    print(f"R / b^2 varies by {100 * (max(ratios) - min(ratios)) / np.mean(ratios):.2f} % across the members")

    b = np.array(AMPLITUDES[1:])
    fig, ax = plt.subplots(figsize=(6, 4), constrained_layout=True)
    ax.plot(b ** 2, np.array(ratios) * b ** 2, "o", label="simulated, order 4")
    ax.plot([0, b[-1] ** 2], [0, np.mean(ratios) * b[-1] ** 2], "k--", lw=0.8, label="R ∝ b²")
    ax.set_xlabel("ripple amplitude squared b²")
    ax.set_ylabel("reflected energy fraction R")
    ax.set_title("Bragg reflection of an interface packet by a ripple patch")
    ax.legend()
    fig.savefig(folder / "bragg_sweep.png", dpi=100)
    print(folder / "bragg_sweep.png")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "examples/bragg_sweep")
