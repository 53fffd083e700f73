#!/usr/bin/python3
"""What the bottom adds at nonlinear order in the example run: the internal wave that the ripple
patch reflects.

Reads the example's run (RUN/run.nc) and the same packet over a flat bottom (RUN/flat/run.nc), both
at order 4 with the potentials in their NetCDF files, and
  - draws RUN/reflection_xt.png: the interface elevation of the run less that of the flat-bottom run
    in x and t. What is left is what the ripples did: the packet they send back toward -x (Bragg
    reflection: the ripples' wavenumber is twice the packet's) and the small change of the packet
    that went on;
  - prints the energy that went back and on in the carrier's band, as fractions of the packet's
    energy toward +x at the start (twolayer.analysis: the waves split by branch and direction with
    the linear kinematics), for both runs.

Usage: examples/bragg_reflection.py RUN
"""

import pathlib
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "python"))
from twolayer import analysis, open_run  # noqa: E402

BAND = (6, 18)  # the carrier k = 12 and the packet's spectral width, at both ends
PATCH_CENTRE = 3.85
LEFT_OF_PATCH = (1.0, PATCH_CENTRE)  # between the absorbing layer and the patch's centre


def main():
    run = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "examples/run")
    ripples = open_run(run / "run.nc").load()
    flat = open_run(run / "flat" / "run.nc").load()

    added = ripples["zeta"] - flat["zeta"]
    scale = float(np.abs(added).max())
    fig, ax = plt.subplots(figsize=(8, 5), constrained_layout=True)
    mesh = ax.pcolormesh(ripples["x"], ripples["time"], added, cmap="RdBu_r", vmin=-scale, vmax=scale,
                         shading="auto", rasterized=True)
    fig.colorbar(mesh, ax=ax, label="ζ with ripples − ζ over a flat bottom")
    ax.axvline(PATCH_CENTRE, color="k", ls="--", lw=0.7)
    ax.text(PATCH_CENTRE + 0.05, 2, "ripple patch", fontsize=9)
    ax.set_xlabel("x")
    ax.set_ylabel("model time")
    ax.set_title("What the ripples add at order 4: the reflected internal wave (toward −x)")
    fig.savefig(run / "reflection_xt.png", dpi=110)
    plt.close(fig)

    print(f"{'bottom':>8} {'reflected':>11} {'transmitted':>12}   (energy fractions in 6 <= |k| <= 18)")
    for name, ds in (("ripples", ripples), ("flat", flat)):
        f = analysis.fractions(ds, BAND, reflected_region=LEFT_OF_PATCH)
        print(f"{name:>8} {f['reflected']:11.3e} {f['transmitted']:12.4f}")


if __name__ == "__main__":
    main()
