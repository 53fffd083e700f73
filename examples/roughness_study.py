#!/usr/bin/python3
"""The surface signature of an internal wave: a directional sea over an internal wave, with twin runs.

A short-crested surface sea (JONSWAP, peak |k| = 12, spreading s = 16 about x) rides over an internal
wave of wavenumber 2 along x (interface amplitude 0.04 under a 0.3-thick upper layer), on a 128 x 64
plane at order 3. The internal wave's surface current converges ahead of its troughs and diverges
behind them, and the sea's short waves steepen and flatten with it. The twin run without the
internal wave (twolayer.twins) shows what the sea does by itself; the roughness contrast of the
surface's waves in the band 8 <= |k| <= 24 (twolayer.analysis.roughness_map: the mean-square slope
averaged over 0.5, over its mean, less 1), averaged along y, is set against the interface.

    /usr/bin/python3 examples/roughness_study.py [FOLDER]     (default examples/roughness)

prints the contrast's range with and without the internal wave and its correlation with the
interface's elevation and slope, and draws FOLDER/roughness.png. A few minutes on one core.
"""

import math
import pathlib
import sys
import warnings

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "python"))
from twolayer import analysis, plane, twins  # noqa: E402

LAYERS = plane.Layers(h1=0.3, h2=0.9, r=0.8)
GRID = plane.Grid(128, 64)
BAND, SCALE = (8.0, 24.0), 0.5
STEPS, NDIV = 400, 20   # to t = 20: the internal wave (speed 0.21) moves 4.2, the sea's peak waves 2.9


def main(folder):
    folder = pathlib.Path(folder)
    sea = plane.directional_sea(GRID, LAYERS, hs=0.008, peak_wavenumber=12.0, spreading=16.0, seed=3)
    internal = plane.oblique_mode(GRID, LAYERS, 2, 0, 0.04, branch="interface")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        pair = twins.run_plane({"sea": sea, "internal": internal}, "internal", LAYERS, folder, ndiv=NDIV, nstep=STEPS,
                               order=3, window="off", stream=0.0, source_strength=0.0, output_every=100)
    last = {name: ds.isel(time=[-1]).load() for name, ds in (("with", pair.feature), ("without", pair.background))}
    contrast = {name: analysis.roughness_map(ds, BAND, SCALE).isel(time=0).mean("y") for name, ds in last.items()}
    zeta = last["with"]["zeta"].isel(time=0).mean("y")
    slope = np.gradient(zeta.values, zeta.x.values)
    for name, c in contrast.items():
        print(f"{name:>8} the internal wave: roughness contrast along x from {float(c.min()):+.3f} "
              f"to {float(c.max()):+.3f}")
    signature = contrast["with"] - contrast["without"]
    print("correlation of the contrast it adds with the interface elevation "
          f"{np.corrcoef(signature, zeta)[0, 1]:+.3f}, "
          f"with the interface slope {np.corrcoef(signature, slope)[0, 1]:+.3f}")

    fig, axes = plt.subplots(2, 1, figsize=(7, 8), height_ratios=(3, 2), constrained_layout=True)
    full = analysis.roughness_map(last["with"], BAND, SCALE).isel(time=0)
    limit = float(np.abs(full).max())
    mesh = axes[0].pcolormesh(full.x, full.y, full, cmap="RdBu_r", vmin=-limit, vmax=limit, shading="auto")
    fig.colorbar(mesh, ax=axes[0], label="roughness contrast")
    axes[0].set_xlabel("x")
    axes[0].set_ylabel("y")
    axes[0].set_aspect("equal")
    axes[0].set_title(f"Surface roughness in {BAND[0]:g} ≤ |k| ≤ {BAND[1]:g} at t = {float(full.time):g}, over 0.5")
    for name, c in contrast.items():
        axes[1].plot(c.x, c, label=f"contrast, {name} the internal wave")
    twin = axes[1].twinx()
    twin.plot(zeta.x, zeta, "k--", lw=0.8, label="interface ζ")
    twin.set_ylabel("interface ζ")
    axes[1].set_ylabel("contrast, mean over y")
    axes[1].set_xlabel("x")
    axes[1].legend(loc="upper left", fontsize="small")
    fig.savefig(folder / "roughness.png", dpi=100)
    print(folder / "roughness.png")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "examples/roughness")
