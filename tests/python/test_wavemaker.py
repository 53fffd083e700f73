"""The wavemaker zone end to end: one train, of its amplitude, leaving toward +x; named in the
NetCDF attributes and the manifest."""

import json

import numpy as np
import pytest

from twolayer import Deck, linear, run

H1, H2, RHOR, K, AMPLITUDE = 1.0, 2.0, 0.8, 8.0, 0.005


def one_way(x, elevation, potential, g, omega, window=(2.5, 3.5)):
    """Amplitudes toward +x and -x of the k = K waves of one branch in the window (its linear
    kinematics: potential = -i g/omega elevation toward +x, +i toward -x)."""
    inside = (x > window[0]) & (x < window[1])
    basis = np.stack([np.cos(K * x[inside]), -np.sin(K * x[inside])], axis=1)
    p = np.linalg.lstsq(basis, elevation[inside], rcond=None)[0]
    q = np.linalg.lstsq(basis, potential[inside], rcond=None)[0]
    P, Q = p[0] + 1j * p[1], q[0] + 1j * q[1]
    return abs(P + 1j * omega * Q / g) / 2, abs(P - 1j * omega * Q / g) / 2


# A surface train k = 8 from the zone about x = 1.5 on 256 points with the sponge: once through
# the window x in (2.5, 3.5) (t = 20 on; its front leaves the zone at t = 3 and runs at 0.18), its
# amplitude toward +x is the asked one within 2 % and what runs toward -x is below 2 % of it, with
# either scheme. At order 2 the bound harmonics form, and the first harmonic still holds (2 %).
@pytest.mark.parametrize("scheme, order", [("rk4", 1), ("etdrk4", 1), ("rk4", 2)])
def test_one_train_leaves_toward_plus_x(tmp_path, scheme, order):
    deck = Deck.from_recipes(["flat"], m=7, hupper=H1, hlower=H2, rhor=RHOR, tref=30.0, ndiv=600, nstep=600)
    ds = run(deck, tmp_path, order=order, scheme=scheme, stream=0.0, source_strength=0.0, window="sponge",
             wavemaker=f"surface:{K:g}:{AMPLITUDE:g}", wavemaker_x=1.5, text="off", netcdf="r.nc",
             netcdf_fields="potentials", output_interval=5.0)
    omega = float(linear.frequency(np.array([K]), H1, H2, RHOR, linear.SURFACE)[0])
    x = ds["x"].values
    for t in (20.0, 25.0, 30.0):
        at = ds.sel(time=t, method="nearest")
        right, left = one_way(x, at["eta"].values, at["phi"].values, 1.0, omega)
        assert right == pytest.approx(AMPLITUDE, rel=0.02), t
        assert left < 0.02 * right, t
    assert ds.attrs["wavemaker"] == "surface:8:0.005"
    assert ds.attrs["wavemaker_width"] == pytest.approx(np.pi / 2)
    manifest = json.loads((tmp_path / "twolayer-run.json").read_text())
    assert manifest["options"]["wavemaker"] == "surface:8:0.005"


# An irregular sea through the zone: a JONSWAP file of 32 trains about the surface's k = 8 (the
# same seed, the same file; significant height 4 sqrt(sum a^2/2) = 1 times --wavemaker's AMPLITUDE).
# Past the zone (x in (2.5, 3.5), t in [25, 30], when its slowest trains have crossed) the surface is
# the sea's sum of free trains, AMPLITUDE sum a_i cos(k_i x - w_i t + phase_i), within 5 % of its
# root mean square.
def test_an_irregular_sea_leaves_the_zone(tmp_path):
    from twolayer import ocean

    rows = ocean.jonswap_sea(tmp_path / "sea.txt", K, H1, H2, RHOR, branch="surface", seed=7, trains=32)
    ocean.jonswap_sea(tmp_path / "again.txt", K, H1, H2, RHOR, branch="surface", seed=7, trains=32)
    assert (tmp_path / "sea.txt").read_text() == (tmp_path / "again.txt").read_text()
    assert 4.0 * np.sqrt(np.sum(rows[:, 1] ** 2) / 2.0) == pytest.approx(1.0, rel=1e-12)
    deck = Deck.from_recipes(["flat"], m=7, hupper=H1, hlower=H2, rhor=RHOR, tref=30.0, ndiv=600, nstep=600)
    ds = run(deck, tmp_path, stream=0.0, source_strength=0.0, window="sponge", wavemaker=f"surface:{K:g}:{AMPLITUDE:g}",
             wavemaker_spectrum=str(tmp_path / "sea.txt"), wavemaker_x=1.5, text="off", netcdf="r.nc",
             output_interval=0.5)
    late = ds.sel(time=slice(25.0, 30.0))
    inside = (ds["x"].values > 2.5) & (ds["x"].values < 3.5)
    x, t = ds["x"].values[inside], late["time"].values
    k, a, phase = rows[:, 0], rows[:, 1], rows[:, 2]
    omega = linear.frequency(k, H1, H2, RHOR, linear.SURFACE)
    sea = AMPLITUDE * np.einsum("i,tix->tx", a, np.cos(k[None, :, None] * x[None, None, :]
                                                       - omega[None, :, None] * t[:, None, None] + phase[None, :, None]))
    eta = late["eta"].values[:, inside]
    assert np.sqrt(np.mean((eta - sea) ** 2)) < 0.05 * np.sqrt(np.mean(sea ** 2))
    assert ds.attrs["wavemaker_spectrum"] == str(tmp_path / "sea.txt")


# On a plane grid (128 x 16, period 2 pi across) a surface train of K = sqrt(8^2 + 1) heading
# atan(1/8) from +x (one wave across the period): past the zone its crests are the train's, the
# (kx, ky) = (8, 1) wave of the asked amplitude within 3 % (measured: 0.13 % short), and nothing
# else above 2 % of it (measured 0.25 %) in the window x in (2.5, 3.5) at t = 20.
def test_an_oblique_train_on_a_plane(tmp_path):
    heading = float(np.degrees(np.arctan2(1.0, 8.0)))
    k = float(np.hypot(8.0, 1.0))
    deck = Deck.from_recipes(["flat"], m=6, hupper=H1, hlower=H2, rhor=RHOR, tref=20.0, ndiv=400, nstep=400)
    ds = run(deck, tmp_path, points_y=16, stream=0.0, source_strength=0.0, window="sponge", text="off",
             netcdf="r.nc", wavemaker=f"surface:{k!r}:{AMPLITUDE:g}", wavemaker_heading=heading, wavemaker_x=1.5,
             output_every=400)
    assert ds.attrs["wavemaker_heading"] == pytest.approx(heading)
    eta = ds["eta"].isel(time=-1).values  # (y, x)
    x = ds["x"].values
    y = 2.0 * np.pi * np.arange(eta.shape[0]) / eta.shape[0]
    inside = (x > 2.5) & (x < 3.5)
    X, Y = np.meshgrid(x[inside], y)
    phase = 8.0 * X + 1.0 * Y
    basis = np.stack([np.cos(phase).ravel(), np.sin(phase).ravel()], axis=1)
    fit, *_ = np.linalg.lstsq(basis, eta[:, inside].ravel(), rcond=None)
    assert np.hypot(*fit) == pytest.approx(AMPLITUDE, rel=0.03)
    rest = eta[:, inside].ravel() - basis @ fit
    assert np.max(np.abs(rest)) < 0.02 * AMPLITUDE
