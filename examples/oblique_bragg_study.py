#!/usr/bin/python3
"""Oblique Bragg reflection on the plane against the collinear case, with twin runs.

A surface packet of carrier (6, 3) crosses a stripe of bottom ripples of wave vector (12, 0) (their
crests along y, the stripe 1.6 wide in x across the whole plane): the ripples' wave vector is twice
the carrier's x component, so the packet is reflected specularly, toward (-6, 3). The same packet
at normal incidence, carrier (6, 0) over the same ripples, is the collinear case. Each runs twice,
with the stripe and over a flat bottom (twolayer.twins), and the reflected fraction is what the
ripples send back beyond the flat bottom's run (twolayer.analysis.fractions with the background);
the reflected waves' mean direction is compared with the specular one. The oblique case is checked
in order (3 against 4) and in grid (128 x 64 against the same state refined to 256 x 128).

    /usr/bin/python3 examples/oblique_bragg_study.py [FOLDER]     (default examples/oblique_bragg)

prints the figures and draws FOLDER/oblique_bragg.png: the surface elevation the ripples add (the
run less the flat-bottom run) at the end, with the incident and the specular directions. A few
minutes on one core.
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

LAYERS = plane.Layers(h1=0.1, h2=0.15, r=0.9)   # kh = 1.7 for the surface carrier
BAND = (3.0, 11.0)                              # the carrier |k| = 6.7 (or 6) and the packet's width
STEPS, NDIV = 300, 20                           # to t = 15: the packet's front crosses the stripe
FREE = dict(window="off", stream=0.0, source_strength=0.0, output_every=100)


def parts(grid, carrier):
    waves = plane.oblique_packet(grid, LAYERS, *carrier, 0.005, centre=(1.6, math.pi), width_along=0.6,
                                 width_across=1.0)
    ripples = plane.ripple_stripe(grid, 12, 0, 0.006, length=1.6, taper=0.25, centre=(3.6, math.pi))
    return {"waves": waves, "ripples": ripples}


def mean_direction(ds, heading):
    """The energy-weighted mean direction (degrees from x) of the surface waves travelling back along
    `heading` in the band, from the difference of the twin runs at their last record."""
    back = analysis.split(ds, band=BAND, heading=heading)["eta"].sel(branch="surface", direction=-1).isel(time=-1)
    spectrum = np.abs(np.fft.fft2(back.values)) ** 2
    kx, ky = np.meshgrid(np.fft.fftfreq(ds.sizes["x"], 1.0 / ds.sizes["x"]),
                         np.fft.fftfreq(ds.sizes["y"], 1.0 / ds.sizes["y"]) * 2 * math.pi / ds.attrs["length_y"])
    # A mode and its mirror carry the same wave: count the half whose kx is not positive.
    west = (kx < 0) | ((kx == 0) & (ky > 0))
    vector = (spectrum * west * np.exp(1j * np.arctan2(ky, kx))).sum()
    return math.degrees(math.atan2(vector.imag, vector.real))


def study(folder, grid, carrier, order, refine=None):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the stripe's edges reach past the kept band by 2e-4
        layout = parts(grid, carrier)
        if refine:
            layout = {name: plane.refine(state, *refine) for name, state in layout.items()}
        pair = twins.run_plane(layout, "ripples", LAYERS, folder, ndiv=NDIV, nstep=STEPS, order=order, **FREE)
    heading = math.atan2(carrier[1], carrier[0])
    f = analysis.fractions(pair, BAND, branch="surface", heading=heading)
    return pair, f, mean_direction(pair.difference, heading)


def main(folder):
    folder = pathlib.Path(folder)
    grid = plane.Grid(128, 64)
    cases = [("oblique (6, 3), order 3", (6, 3), 3, None), ("oblique (6, 3), order 4", (6, 3), 4, None),
             ("oblique (6, 3), order 3, 256 x 128", (6, 3), 3, (256, 128)),
             ("collinear (6, 0), order 3", (6, 0), 3, None)]
    results = {}
    print(f"{'case':<36} {'reflected':>11} {'transmitted':>12} {'direction':>10} {'specular':>9}")
    for name, carrier, order, refine in cases:
        pair, f, direction = study(folder / name.split(",")[0].split()[0] / f"order{order}-{(refine or grid)[0]}",
                                   grid, carrier, order, refine)
        results[name] = (pair, f)
        specular = math.degrees(math.atan2(carrier[1], -carrier[0]))
        print(f"{name:<36} {f['reflected']:11.4e} {f['transmitted']:12.6f} {direction:9.2f}° {specular:8.2f}°")
    oblique, collinear = results[cases[0][0]][1], results[cases[3][0]][1]
    print(f"oblique over collinear reflected fraction: {oblique['reflected'] / collinear['reflected']:.4f}")

    pair = results[cases[0][0]][0]
    added = pair.difference["eta"].isel(time=-1)
    limit = float(np.abs(added).max())
    fig, ax = plt.subplots(figsize=(6.4, 5.2), constrained_layout=True)
    mesh = ax.pcolormesh(added.x, added.y, added, cmap="RdBu_r", vmin=-limit, vmax=limit, shading="auto")
    fig.colorbar(mesh, ax=ax, label="η with the stripe − η over a flat bottom")
    for x in (3.6 - 0.8, 3.6 + 0.8):
        ax.axvline(x, color="k", ls="--", lw=0.7)
    for (dx, dy), label in (((6, 3), "incident (6, 3)"), ((-6, 3), "specular (−6, 3)")):
        ax.annotate("", xy=(3.6 + 0.9 * dx / math.hypot(dx, dy), 1.0 + 0.9 * dy / math.hypot(dx, dy)),
                    xytext=(3.6, 1.0), arrowprops=dict(arrowstyle="->", color="k"))
        ax.text(3.6 + 1.0 * dx / math.hypot(dx, dy), 1.0 + 1.0 * dy / math.hypot(dx, dy), label, fontsize=8)
    ax.set_aspect("equal")
    ax.set_xlabel("x")
    ax.set_ylabel("y")
    ax.set_title(f"What the ripple stripe adds at t = {float(added.time):g} (order 3, 128 × 64)")
    fig.savefig(folder / "oblique_bragg.png", dpi=100)
    print(folder / "oblique_bragg.png")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "examples/oblique_bragg")
