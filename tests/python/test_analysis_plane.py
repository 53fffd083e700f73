"""twolayer.analysis on a plane (time, y, x), and what fractions refuse: an oblique packet splits to
its own heading, the flux of an oblique wave through a section is its group velocity's normal part
times its energy density, the energy a section lets through is what the region beyond it gained,
slope and roughness maps of waves of known slope, and twin runs against a background."""

import math
import warnings

import numpy as np
import pytest
import xarray as xr

from twolayer import analysis, linear, plane, recipes, twins

LAYERS = plane.Layers(h1=1.0, h2=2.0, r=0.9)
FREE = dict(stream=0.0, source_strength=0.0, window="off", filter="off")  # the small grids measure the waves, not the filter
HEADING = math.atan2(3, 6)  # the carrier (6, 3) on a square period


def as_run(state, records=1, length_y=2 * math.pi):
    """A recipe's fields as a run's dataset of `records` equal records (time 0, 1, ...)."""
    ds = state[["eta", "zeta", "phi", "psi"]].expand_dims(time=np.arange(float(records)))
    return ds.assign_attrs(HUPPER=LAYERS.h1, HLOWER=LAYERS.h2, RHOR=LAYERS.r, length_y=length_y)


@pytest.fixture(scope="module")
def oblique_run(tmp_path_factory):
    """A surface packet toward (6, 3) on a 128 x 64 plane, order 3, 20 steps of 0.05, every record."""
    grid = plane.Grid(128, 64)
    state = plane.oblique_packet(grid, LAYERS, 6, 3, 0.01, centre=(2.0, 2.0), width_along=0.6, width_across=0.8)
    folder = tmp_path_factory.mktemp("oblique")
    return twins.run_plane_state(state, grid, LAYERS, folder, ndiv=20, nstep=20, order=3, **FREE).load()


@pytest.mark.parametrize("heading, own", [(HEADING, 1), (HEADING + math.pi, -1), (HEADING - 2 * math.pi, 1)])
def test_an_oblique_packet_splits_along_its_heading(oblique_run, heading, own):
    # Set up by linear theory and run at order 3: its bound harmonics (of (ka)^2 ~ 5e-3 of its
    # amplitude) are all the split shares among the other parts; with the nonlinear exchange they
    # move about 1e-3 of the band's energy within the 20 steps (an order-1 run keeps it to 2e-6).
    energy = analysis.energy(analysis.split(oblique_run, heading=heading))
    whole = energy.sum(["branch", "direction"])
    assert float((energy.sel(branch="surface", direction=own) / whole).min()) >= 0.99
    assert float(energy.sel(branch="surface", direction=own).isel(time=0) / whole.isel(time=0)) > 1 - 1e-12
    f = analysis.fractions(oblique_run, (2, 12), branch="surface", direction=own, heading=heading)
    assert f["reflected"] < 1e-3
    assert f["transmitted"] == pytest.approx(1.0, abs=2e-3)


def test_the_energy_a_section_lets_through_is_what_the_region_beyond_gained(oblique_run):
    # The packet, centred on x = 2, half crosses the line x = 2 within the run; the region beyond is
    # 2 < x < 2 + pi (the packet's back stays clear of its far side). Trapezoids over records 0.05
    # apart, a fortieth of the flux's own period: 1 % covers them and c_g's change across the band.
    parts = analysis.split(oblique_run, heading=HEADING)
    own = dict(branch="surface", direction=1)
    gained = analysis.energy(parts, region={"x": (2.0, 2.0 + np.pi)}).sel(**own).values
    crossed = (analysis.crossed_energy(parts, 2.0) - analysis.crossed_energy(parts, 2.0 + np.pi)).sel(**own).values
    assert crossed[0] == 0.0
    assert gained[-1] - gained[0] == pytest.approx(crossed[-1], rel=1e-2)
    assert gained[-1] - gained[0] > 0.01 * float(analysis.energy(parts).sel(**own)[0])


@pytest.mark.parametrize("section, normal", [
    (2.5, (1.0, 0.0)),
    (analysis.Section((2.5, 1.0), math.pi / 2), (0.0, 1.0)),
    (analysis.Section((2.5, 1.0), math.pi), (-1.0, 0.0)),
    (analysis.Section((0.3, 4.0), math.pi / 4), (math.sqrt(0.5), math.sqrt(0.5))),
])
def test_the_flux_of_an_oblique_wave_is_its_normal_group_velocity_times_its_energy(section, normal):
    # A wave along (6, 3) crossing a closed line of length L at an angle: c_g cos(a) E L / area,
    # exactly, since the line holds whole waves of it.
    grid = plane.Grid(32, 16)
    ds = as_run(plane.oblique_mode(grid, LAYERS, 6, 3, 0.01))
    parts = analysis.split(ds)
    energy = float(analysis.energy(parts).sel(branch="surface", direction=1)[0])
    flux = analysis.energy_flux(parts, section)
    k = math.hypot(6, 3)
    heading = section.heading if isinstance(section, analysis.Section) else 0.0
    p, q = analysis._closing_line(heading, 2 * math.pi, 32, 16)
    length = 2 * math.pi * math.hypot(p, q)
    expected = (linear.group_velocity(k, *LAYERS, "surface") * (6 * normal[0] + 3 * normal[1]) / k
                * energy * length / (4 * math.pi ** 2))
    assert float(flux.sel(branch="surface", direction=1)[0]) == pytest.approx(expected, rel=1e-10)
    assert float(np.abs(flux.sel(direction=-1)).max()) < 1e-20 * abs(expected)


def test_a_section_that_does_not_close_is_refused():
    ds = as_run(plane.oblique_mode(plane.Grid(32, 16), LAYERS, 6, 3, 0.01))
    with pytest.raises(ValueError, match="does not close"):
        analysis.energy_flux(analysis.split(ds), analysis.Section((1.0, 1.0), 0.1234))


def test_regions_in_x_y_and_a_mask_add_up():
    grid = plane.Grid(32, 16, length_y=3.0)
    ds = as_run(plane.oblique_packet(grid, LAYERS, 3, 1, 0.01, width_along=1.0, width_across=1.2))
    parts = analysis.split(ds)
    whole = analysis.energy(parts)
    halves = [analysis.energy(parts, region={"x": (0, np.pi - 1e-9), "y": band})
              + analysis.energy(parts, region={"x": (np.pi, 2 * np.pi - 1e-9), "y": band})
              for band in ((0.0, 1.5 - 1e-9), (1.5, 3.0 - 1e-9))]
    np.testing.assert_allclose(halves[0] + halves[1], whole, rtol=1e-12)
    mask = (ds.x < np.pi) & (ds.y < 1.5)
    quarter = analysis.energy(parts, region={"x": (0, np.pi - 1e-9), "y": (0, 1.5 - 1e-9)})
    np.testing.assert_allclose(analysis.energy(parts, region=mask), quarter, rtol=1e-12)


def test_slope_map_of_a_wave_in_the_band_and_one_beyond():
    # eta = a cos(k1.x) + b cos(k2.x), k1 in the band, k2 beyond it: averaged over 0.3 the band's
    # mean-square slope is a^2 |k1|^2 / 2, but for cos(2 k1.x) damped by exp(-2 |k1|^2 0.3^2).
    grid = plane.Grid(64, 32)
    a, b = 0.01, 0.02
    wave = plane.oblique_mode(grid, LAYERS, 5, 3, a) + plane.oblique_mode(grid, LAYERS, 14, 0, b)
    slope = analysis.slope_map(as_run(wave), band=(4, 8), scale=0.3)
    k2 = 5 ** 2 + 3 ** 2
    assert slope.dims == ("time", "y", "x")
    np.testing.assert_allclose(slope, a * a * k2 / 2, rtol=2 * math.exp(-2 * k2 * 0.09) + 1e-12)
    bare = analysis.slope_map(as_run(wave), band=(4, 8))
    assert float(bare.max()) == pytest.approx(a * a * k2, rel=1e-6)


def test_roughness_follows_the_envelope_of_the_waves():
    # Waves k = 20 along x under an envelope 1 + m cos(y) (LY = 2 pi): the mean-square slope is
    # (1 + m cos y)^2 times its mean, smoothed over 0.3 (cos y by exp(-0.3^2/2), cos 2y by
    # exp(-2 0.3^2)), but for the envelope's own slope, (1/20)^2 of it.
    grid = plane.Grid(128, 32)
    m = 0.5
    eta = 0.01 * (1 + m * np.cos(grid.y))[:, None] * np.cos(20 * grid.x)[None, :]
    ds = as_run(plane.fields(grid, eta=eta, phi=0 * eta, zeta=0 * eta, psi=0 * eta))
    contrast = analysis.roughness_map(ds, band=(15, 25), scale=0.3).isel(time=0, x=0)
    s = 0.3 ** 2
    expected = ((2 * m * math.exp(-s / 2) * np.cos(grid.y) + m * m / 2 * math.exp(-2 * s) * np.cos(2 * grid.y))
                / (1 + m * m / 2))
    np.testing.assert_allclose(contrast, expected, atol=1e-2 * 2 * m)
    # A still surface has no roughness to contrast.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert bool(analysis.roughness_map(ds * 0.0, band=(15, 25), scale=0.3).isnull().all())


def interface_row(records=3):
    """An interface packet toward +x on a row of 64 points as a run's records (all equal)."""
    state = plane.oblique_packet(plane.Grid(64, 1), LAYERS, 5, 0, 0.01, branch="interface", width_along=0.6)
    return as_run(state.isel(y=0, drop=True), records)


@pytest.mark.parametrize("change, message", [
    (dict(band=(8, 2)), "reversed"),
    (dict(band=(-1, 4)), "not negative"),
    (dict(band=(float("nan"), 4)), "finite"),
    (dict(band=(40, 50)), "no wavenumber"),
    (dict(band=(5.2, 5.8)), "no wavenumber"),
    (dict(time=0), "first record"),
    (dict(time=5), "index"),
    (dict(records=1), "1 record"),
    (dict(scale=0.0), "nothing was sent"),
])
def test_fractions_refuse_what_cannot_be_measured(change, message):
    change = dict(change)
    ds = interface_row(change.pop("records", 3)) * change.pop("scale", 1.0)
    ds.attrs = interface_row().attrs
    with pytest.raises(ValueError, match=message):
        analysis.fractions(ds, **{"band": (2, 10), **change})


def test_fractions_of_a_nan_record_are_nan():
    ds = interface_row().copy(deep=True)
    assert analysis.fractions(ds, (2, 10))["transmitted"] == pytest.approx(1.0, rel=1e-12)
    ds["zeta"][-1, 7] = np.nan
    f = analysis.fractions(ds, (2, 10))
    assert math.isnan(f["reflected"]) and math.isnan(f["transmitted"])


def test_twin_rows_measure_the_reflection_beyond_the_background(tmp_path):
    # The background sends a wave back (a mode toward -x) that the feature run holds too: against it
    # the difference of the two runs has nothing going back; alone, the run's reflected fraction is
    # that wave's energy over the packet's.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        pair = twins.run_row([recipes.mode(on="interface", wavenumber=4, amplitude=0.002, direction=-1),
                              recipes.packet(on="interface", carrier=5, width=0.6, amplitude=0.01),
                              recipes.ripple(wavenumber=10, amplitude=0.05)],
                             without="packet", directory=tmp_path,
                             deck=dict(m=5, ndiv=20, nstep=10, hupper=1.0, hlower=2.0, rhor=0.9), order=1, **FREE)
    assert float(np.abs(pair.background.bottom - pair.feature.bottom).max()) == 0.0
    np.testing.assert_allclose(pair.difference.zeta, pair.feature.zeta - pair.background.zeta.values, atol=0)
    alone = analysis.fractions(pair.feature, (1, 10))
    against = analysis.fractions(pair, (1, 10))
    parts = analysis.energy(analysis.split(pair.feature, band=(1, 10))).sel(branch="interface")
    back_over_sent = float(parts.sel(direction=-1)[-1] / parts.sel(direction=1)[0])
    assert alone["reflected"] == pytest.approx(back_over_sent, rel=1e-12)
    assert alone["reflected"] > 1e-2
    assert against["reflected"] < 1e-12 * alone["reflected"]
    assert against["transmitted"] == alone["transmitted"]


def test_twin_planes_leave_out_a_part(tmp_path):
    grid = plane.Grid(32, 16, length_y=3.0)
    parts = {"waves": plane.oblique_packet(grid, LAYERS, 3, 1, 0.01, branch="interface", width_along=1.0,
                                           width_across=1.2),
             "ripples": plane.oblique_ripples(grid, 3, -1, 0.05)}
    pair = twins.run_plane(parts, "ripples", LAYERS, tmp_path, ndiv=20, nstep=4, order=3, **FREE)
    assert float(np.abs(pair.background.bottom).max()) == 0.0
    np.testing.assert_allclose(pair.feature.bottom, parts["ripples"].bottom, atol=1e-14)
    difference = pair.difference
    assert float(np.abs(difference.zeta.isel(time=0)).max()) < 1e-15
    assert float(np.abs(difference.zeta.isel(time=-1)).max()) > 0.0
    with pytest.raises(ValueError, match="no part named 'ridge'"):
        twins.run_plane(parts, "ridge", LAYERS, tmp_path)


def test_twin_rows_without_the_bottom(tmp_path):
    # At order 1 the expansion stops at the still levels, where the bottom does not enter: the run
    # and its twin over a flat bottom are the same to the bit.
    words = [recipes.packet(on="interface", carrier=5, width=0.6, amplitude=0.01), recipes.ripple(wavenumber=6)]
    deck = dict(m=5, ndiv=20, nstep=4, hupper=1.0, hlower=2.0, rhor=0.9)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        pair = twins.run_row(words, "bottom", tmp_path, deck=deck, order=1, **FREE)
        with pytest.raises(ValueError, match="no recipe named 'bump'"):
            twins.run_row(words, "bump", tmp_path / "other", deck=deck, order=1, **FREE)
    assert float(np.abs(pair.feature.bottom).max()) > 0.05 and float(np.abs(pair.background.bottom).max()) == 0.0
    assert float(np.abs(pair.difference.zeta).max()) == 0.0


@pytest.mark.parametrize("heading, length, closed", [
    (0.0, 2 * math.pi, 2.5),                                           # across the whole period: exact
    (math.pi / 2, 2 * math.pi, analysis.Section((2.5, 1.0), math.pi / 2)),
])
def test_a_segment_across_the_whole_period_is_the_closed_line(oblique_run, heading, length, closed):
    parts = analysis.split(oblique_run.isel(time=[0, -1]), heading=HEADING)
    segment = analysis.Section((2.5, 1.0), heading, length)
    np.testing.assert_allclose(analysis.energy_flux(parts, segment), analysis.energy_flux(parts, closed),
                               rtol=1e-9, atol=1e-12 * float(np.abs(analysis.energy_flux(parts, closed)).max()))


def test_an_oblique_segment_takes_the_flux_of_the_waves_it_crosses():
    # A wave along (6, 3) through a segment 3 wavelengths long whose normal is 30 degrees from it:
    # along the segment the wave goes through 1.5 periods, over which cos^2 averages to 1/2 exactly,
    # so the flux is c_g cos 30 E L / area (to the midpoint rule's error, far below 1e-6).
    grid = plane.Grid(32, 16)
    ds = as_run(plane.oblique_mode(grid, LAYERS, 6, 3, 0.01))
    parts = analysis.split(ds)
    energy = float(analysis.energy(parts).sel(branch="surface", direction=1)[0])
    k = math.hypot(6, 3)
    length = 3 * 2 * math.pi / k
    heading = HEADING + math.pi / 6
    flux = analysis.energy_flux(parts, analysis.Section((1.0, 2.0), heading, length))
    expected = (linear.group_velocity(k, *LAYERS, "surface") * math.cos(math.pi / 6) * energy * length
                / (4 * math.pi ** 2))
    assert float(flux.sel(branch="surface", direction=1)[0]) == pytest.approx(expected, rel=1e-6)
