#!/usr/bin/python3
"""An internal wave train from the wavemaker over a ripple field on a shelf, in metres and hours.

The ocean: a tanh pycnocline 120 m deep, centred at 30 m, 8 m thick, 2 kg/m^3 across, fitted by
twolayer.ocean.two_layer (the two layers whose internal long wave has the profile's first mode's
speed, the interface at the pycnocline). The channel: 60 km long (the period), its bottom a
transect of the shelf at 120 m with a field of ripples 2 m high over about 6 km at 30 km, their
wavelength half the train's (Bragg's), made the deck's bottom by
twolayer.ocean.bottom_from_transect. The train: an internal wave of period 1 h and amplitude 3 m
from a zone at 10 km (its default width, four wavelengths for these long waves), toward +x; the
sponge at both ends, 4.8 km wide, its peak rate about half the train's frequency (a faster one
reflects slow waves). Order 2 (the bottom acts from order 2), the exponential scheme with a 36 s
step, 24 h.

Draws RUN/internal_shelf.png: the interface elevation (m) in x (km) and t (h) with the bottom
beneath; prints the layers, the train and the amplitudes toward +x before and after the ripples
and toward -x before them (twolayer.analysis-free: a fit at the train's wavenumber with the
branch's kinematics, in model units, scaled to metres).

Usage: examples/internal_shelf.py [RUN]   (about a minute)
"""

import pathlib
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "python"))
from twolayer import Deck, linear, ocean, run  # noqa: E402

LENGTH, POINTS = 60_000.0, 1024
WAVE_PERIOD, AMPLITUDE, MAKER_X = 3600.0, 0.3, 10_000.0
RIPPLE_CENTRE, RIPPLE_SPAN, RIPPLE_HEIGHT = 30_000.0, 6_000.0, 1.0
BEFORE, AFTER = 20_000.0, 40_000.0  # the windows of the amplitudes
SPONGE_WIDTH, SPONGE_RATE = 0.5, 0.03  # model units: 4.8 km; about half the train's frequency, 0.055
STEP, DURATION = 36.0, 24 * 3600.0
ORDER = int(sys.argv[2]) if len(sys.argv) > 2 else 2


def main():
    folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "examples/run/shelf")
    z = -np.linspace(0.0, 120.0, 241)
    rho = 1025.0 + 1.0 * np.tanh((-z - 30.0) / 8.0)
    layers = ocean.two_layer(z, rho)
    setup = layers.setup(period=LENGTH)
    maker = ocean.wavemaker_options(setup, "interface", AMPLITUDE, period=WAVE_PERIOD, x=MAKER_X)
    k = float(maker["wavemaker"].split(":")[1])
    wavelength = LENGTH / k
    print(f"layers: h1 {layers.h1:.2f} m, h2 {layers.h2:.2f} m, rhor {layers.rhor:.6f}, c1 {layers.c1:.3f} m/s; "
          f"train: period {WAVE_PERIOD / 3600:g} h, wavelength {wavelength / 1000:.2f} km ({k:.3f} waves a period)")

    # The transect: the shelf with its ripples, Bragg's wavelength, under a smooth envelope.
    x = np.linspace(0.0, LENGTH, 4001)[:-1]
    envelope = np.exp(-0.5 * ((x - RIPPLE_CENTRE) / (RIPPLE_SPAN / 4)) ** 2)
    depth = 120.0 - RIPPLE_HEIGHT * envelope * np.cos(4 * np.pi * (x - RIPPLE_CENTRE) / wavelength)
    bottom = ocean.bottom_from_transect(x, depth, setup, POINTS)

    steps = int(round(DURATION / STEP))
    deck = Deck(m=int(np.log2(POINTS)) - 1, nstep=steps, bottom=bottom,
                **setup.deck_parameters(time_step=STEP))
    ds = run(deck, folder, order=ORDER, scheme="etdrk4", window="sponge", sponge_width=SPONGE_WIDTH, sponge_rate=SPONGE_RATE, stream=0.0, source_strength=0.0, text="off",
             netcdf="run.nc", netcdf_fields="potentials", output_interval=float(setup.time(600.0)), **maker)
    si = setup.physical(ds)

    # The amplitudes of the train toward +x and -x, in model units, over a window of two wavelengths.
    omega = float(linear.frequency(np.array([k]), *(setup.deck_parameters()[p] for p in ("hupper", "hlower", "rhor")),
                                   linear.INTERFACE)[0])
    g = 1.0 - layers.rhor
    xs = ds["x"].values

    def one_way(at, centre):
        half = setup.length(wavelength)
        inside = np.abs(xs - setup.length(centre)) < half
        basis = np.stack([np.cos(k * xs[inside]), -np.sin(k * xs[inside])], axis=1)
        p = np.linalg.lstsq(basis, at["zeta"].values[inside], rcond=None)[0]
        q = np.linalg.lstsq(basis, at["psi"].values[inside], rcond=None)[0]
        P, Q = p[0] + 1j * p[1], q[0] + 1j * q[1]
        return [setup.length_scale * abs(P + s * 1j * omega * Q / g) / 2 for s in (1, -1)]

    last = ds.isel(time=-1)
    before, after = one_way(last, BEFORE), one_way(last, AFTER)
    print(f"at {float(si.time[-1]) / 3600:.1f} h: before the ripples {before[0]:.3f} m toward +x, {before[1]:.3f} m "
          f"toward -x (reflected: {before[1] / before[0]:.3f}); after them {after[0]:.3f} m toward +x")

    fig, (top, low) = plt.subplots(2, 1, figsize=(8, 7), sharex=True, gridspec_kw={"height_ratios": [3, 1]})
    hours = si.time.values / 3600.0
    km = si.x.values / 1000.0
    mesh = top.pcolormesh(km, hours, si.zeta.values, cmap="RdBu_r", shading="auto",
                          vmin=-1.5 * AMPLITUDE, vmax=1.5 * AMPLITUDE)
    fig.colorbar(mesh, ax=top, label="interface elevation (m)")
    top.set_ylabel("time (h)")
    top.set_title("internal train from the wavemaker over ripples on a 120 m shelf")
    low.plot(km, -(120.0 - bottom * setup.length_scale), color="k")
    low.axhline(-layers.h1, color="tab:blue", lw=0.8, label=f"interface, {layers.h1:.0f} m")
    low.set_ylabel("bottom (m)")
    low.set_xlabel("x (km)")
    low.legend(loc="lower right")
    fig.tight_layout()
    fig.savefig(folder / "internal_shelf.png", dpi=110)
    print(f"wrote {folder / 'internal_shelf.png'}")


if __name__ == "__main__":
    main()
