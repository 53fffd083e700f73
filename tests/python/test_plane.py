"""Initial states on the plane (x, y): waves with a direction and bottoms, the initial-state file,
and a two-dimensional run read back and drawn."""

import json
import math
import pathlib
import subprocess
import sys
import warnings

import netCDF4
import numpy as np
import pytest

from twolayer import Deck, linear, open_run, plane

LAYERS = plane.Layers(h1=0.3, h2=0.7, r=0.9)


def spectra(state):
    """The FFT-order Fourier coefficients (divided by the point count) of each wave field."""
    return {name: np.fft.fft2(state[name].values, norm="forward") for name in ("eta", "phi", "zeta", "psi")}


# A mode along (3, 4) on a square period is the x-z mode k = 5 turned; along (5, 0) on one row of
# points it is that mode itself.
@pytest.mark.parametrize("branch", [linear.SURFACE, linear.INTERFACE])
@pytest.mark.parametrize("grid, kx, ky", [(plane.Grid(64, 64), 3, 4), (plane.Grid(64, 1), 5, 0)],
                         ids=["oblique", "one-row"])
def test_an_oblique_mode_is_the_deck_tools_mode_turned(branch, grid, kx, ky):
    deck = Deck.from_recipes(["mode", "--on", branch, "-k", "5", "-a", "0.01"], m=5, hupper=LAYERS.h1,
                             hlower=LAYERS.h2, rhor=LAYERS.r)
    state = plane.oblique_mode(grid, LAYERS, kx, ky, 0.01, branch)
    i, j = np.meshgrid(np.arange(grid.nx), np.arange(grid.ny))
    phase = 2 * np.pi * ((kx * i + ky * j) % 64) / 64  # 5 s, s the distance along the wave vector
    for name in ("eta", "phi", "zeta", "psi"):
        c5 = np.fft.fft(getattr(deck, name), norm="forward")[5]
        turned = 2.0 * (c5 * np.exp(1j * phase)).real
        # Rounding of 64- and 64 x 64-point transforms of values of the field's size.
        scale = np.abs(turned).max()
        assert np.abs(state[name].values - turned).max() < 4e-15 * scale, name
    assert np.all(state["bottom"].values == 0)


@pytest.mark.parametrize("branch", [linear.SURFACE, linear.INTERFACE])
@pytest.mark.parametrize("grid, kx, ky", [(plane.Grid(32, 32), 2, 3), (plane.Grid(32, 16, 1.5), -4, 1)],
                         ids=["square", "short-y"])
def test_a_mode_is_a_free_wave_of_its_branch_along_its_wave_vector(branch, grid, kx, ky):
    state = plane.oblique_mode(grid, LAYERS, kx, ky, 0.02, branch, phase=0.7)
    c = spectra(state)
    at = (ky % grid.ny, kx % grid.nx)
    k = math.hypot(kx, 2 * math.pi * ky / grid.length_y)
    # A wave exp(i(K.x - Omega t)): the dynamic conditions d/dt (phi, psi) = -(eta, (1 - r) zeta)
    # give Omega twice, the kinematic ones d/dt (eta, zeta) = K (phi, psi) must then hold.
    omega = (c["eta"][at] / (1j * c["phi"][at])).real
    assert c["psi"][at] == pytest.approx((1 - LAYERS.r) * c["zeta"][at] / (1j * omega), rel=1e-13)
    k11, k12, k21, k22 = linear._coupling(k, *LAYERS)
    assert -1j * omega * c["eta"][at] == pytest.approx(k11 * c["phi"][at] + k12 * c["psi"][at], rel=1e-12)
    assert -1j * omega * c["zeta"][at] == pytest.approx(k21 * c["phi"][at] + k22 * c["psi"][at], rel=1e-12)
    # Omega > 0: the crests move along (kx, ky); its size is the branch's frequency at |K|.
    assert omega == pytest.approx(linear.frequency(k, *LAYERS, branch), rel=1e-13)
    assert abs(linear.dispersion_residual(k, omega, *LAYERS)) < 1e-9
    own = "eta" if branch == linear.SURFACE else "zeta"
    assert abs(c[own][at]) == pytest.approx(0.01, rel=1e-13)  # half the amplitude on each of +-K
    others = np.ones(grid.kept().shape, bool)
    others[at] = others[(-ky) % grid.ny, (-kx) % grid.nx] = False
    assert all(np.abs(v[others]).max() < 1e-17 for v in c.values())


def test_a_packet_is_its_gaussian_and_travels_along_its_carrier():
    grid = plane.Grid(128, 128)
    state = plane.oblique_packet(grid, LAYERS, 10, 6, 0.01, centre=(2.0, 4.0), width_along=0.6, width_across=0.8)
    x, y = np.meshgrid(grid.x, grid.y)
    e = np.array([10.0, 6.0]) / math.hypot(10, 6)
    expected = np.zeros_like(x)
    for i in (-1, 0, 1):  # the periodic images next to the period; the farther ones are below 1e-16
        for j in (-1, 0, 1):
            dx, dy = x - 2.0 + 2 * math.pi * i, y - 4.0 + 2 * math.pi * j
            s, n = dx * e[0] + dy * e[1], dy * e[0] - dx * e[1]
            expected += 0.01 * np.exp(-s * s / 0.72 - n * n / 1.28) * np.cos(10 * dx + 6 * dy)
    # The spectrum beyond the kept band (32 waves) is below exp(-87) of its peak: rounding only.
    assert np.abs(state["eta"].values - expected).max() < 1e-15
    # The part of each Fourier component travelling against the carrier is nothing.
    c = spectra(state)
    kx, ky = grid.wave_vectors()
    q = np.hypot(kx, ky)
    omega = linear.frequency(np.where(q > 0, q, 1.0), *LAYERS)
    forward = (kx * e[0] + ky * e[1]) > 0
    backward = 0.5 * (c["eta"] - 1j * omega * c["phi"])  # at K, the wave travelling toward -K
    assert np.sum(np.abs(backward[forward]) ** 2) < 1e-28 * np.sum(np.abs(c["eta"]) ** 2)


def test_a_packet_on_one_row_is_the_deck_tools_packet():
    deck = Deck.from_recipes(["packet", "--on", "interface", "--carrier", "6", "--width", "0.5", "--centre", "2",
                              "-a", "0.01"], m=6, hupper=LAYERS.h1, hlower=LAYERS.h2, rhor=LAYERS.r)
    state = plane.oblique_packet(plane.Grid(128, 1), LAYERS, 6, 0, 0.01, "interface", centre=(2.0, 0.0),
                                 width_along=0.5)
    for name in ("eta", "phi", "zeta", "psi"):
        line = getattr(deck, name)
        # The deck holds the tool's doubles exactly; the two differ by the rounding of the tool's
        # and numpy's 128-point transforms (5e-16 of the field here).
        assert np.abs(state[name].values[0] - line).max() < 2e-15 * np.abs(line).max(), name


# Bottoms against their formulas, the periodic images next to the period summed (the farther
# ones and the spectrum beyond the kept band are below 1e-16).
@pytest.mark.parametrize("make, formula", [
    (lambda g: plane.circular_bump(g, 0.2, 0.5, centre=(1.0, 2.0)),
     lambda dx, dy: 0.2 * np.exp(-(dx * dx + dy * dy) / 0.5)),
    (lambda g: plane.oblique_ripples(g, 5, -3, 0.05, centre=(1.0, 2.0), width=0.7),
     lambda dx, dy: 0.05 * np.exp(-(dx * dx + dy * dy) / 0.98) * np.cos(5 * dx - 6 * dy)),
], ids=["bump", "ripple-patch"])
def test_bottoms_are_their_formulas(make, formula):
    grid = plane.Grid(64, 64, math.pi)
    x, y = np.meshgrid(grid.x, grid.y)
    expected = sum(formula(x - 1.0 + 2 * math.pi * i, y - 2.0 + math.pi * j) for i in (-1, 0, 1)
                   for j in (-2, -1, 0, 1, 2))
    assert np.abs(make(grid)["bottom"].values - expected).max() < 1e-15


# Given the run's order, the sea is built only below the band its filter damps (the rate's, from half
# its cut N/4: |K| > 8 on 64 points), hs holding for what is built; the share left out is said when
# above 1 %. A peak well below the band leaves less than 1 % there and is built without a word, as
# it is without an order (the whole kept band).
@pytest.mark.parametrize("peak, warned", [(6.0, True), (1.0, False)])
def test_a_directional_sea_keeps_to_the_runs_filter(peak, warned):
    grid = plane.Grid(64, 64)
    assert plane.damped_from(grid, 3) == 8.0
    assert plane.damped_from(grid, 1) == math.inf
    kx, ky = grid.wave_vectors()
    above = np.hypot(kx, ky) > 8.0
    whole = plane.directional_sea(grid, LAYERS, hs=0.02, peak_wavenumber=peak, seed=2)
    energy = np.abs(spectra(whole)["eta"]) ** 2
    lost = float(energy[above].sum() / energy.sum())
    assert (lost > 0.01) == warned
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        sea = plane.directional_sea(grid, LAYERS, hs=0.02, peak_wavenumber=peak, seed=2, order=3)
    said = [str(w.message) for w in caught]
    if warned:
        assert len(said) == 1 and f"{100 * lost:.3g} % of its energy at |K| > 8" in said[0]
    else:
        assert said == []
    built = np.abs(spectra(sea)["eta"])
    assert built[above].max() < 1e-14 * built.max()  # nothing there but the transforms' rounding
    assert 4 * sea["eta"].values.std() == pytest.approx(0.02, rel=1e-12)


# Any state written for a run at a given order is judged by what its filter damps: an interface
# mode at |K| = 10 (above 8, the rate's band on 64 points at order 2) beside one at 5, holding 80 %
# of zeta's variance, is said (and its surface elevation's share with it); the same with --filter
# off, or with the mode at |K| = 6.7, is not.
@pytest.mark.parametrize("kx, ky, options, warned", [(8, 6, {"order": 2}, True),
                                                     (8, 6, {"order": 2, "filter": "off"}, False),
                                                     (6, 3, {"order": 2}, False)])
def test_an_initial_file_says_what_the_runs_filter_damps(tmp_path, kx, ky, options, warned):
    grid = plane.Grid(64, 64)
    state = (plane.oblique_mode(grid, LAYERS, 3, 4, 0.01, branch="interface")
             + plane.oblique_mode(grid, LAYERS, kx, ky, 0.02, branch="interface"))
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        plane.write_initial(tmp_path / "start.nc", state, grid, **options)
    said = [str(w.message) for w in caught]
    if warned:
        assert any(text.startswith("80 % of zeta's variance lies at |K| > 8") for text in said), said
    else:
        assert said == []


@pytest.mark.parametrize("direction, length_y", [(0.5, 2 * math.pi), (2.6, 4 * math.pi)])
def test_a_directional_sea_has_its_height_and_mean_direction(direction, length_y):
    grid = plane.Grid(128, 256 if length_y > 2 * math.pi else 128, length_y)
    sea = plane.directional_sea(grid, LAYERS, hs=0.03, peak_wavenumber=8.0, spreading=8, direction=direction, seed=4)
    assert 4 * sea["eta"].values.std() == pytest.approx(0.03, rel=1e-12)
    again = plane.directional_sea(grid, LAYERS, hs=0.03, peak_wavenumber=8.0, spreading=8, direction=direction,
                                  seed=4)
    assert np.array_equal(again["eta"].values, sea["eta"].values)
    # The waves travelling along each K, from the fields: eta and phi of the free surface waves.
    c = spectra(sea)
    kx, ky = grid.wave_vectors()
    q = np.hypot(kx, ky)
    omega = linear.frequency(np.where(q > 0, q, 1.0), *LAYERS)
    energy = np.abs(0.5 * (c["eta"] + 1j * omega * c["phi"])) ** 2
    theta = np.arctan2(ky, kx)
    mean = math.atan2(np.sum(energy * np.sin(theta)), np.sum(energy * np.cos(theta)))
    # The spreading cos^16 (deviation 0.34 rad) sampled at the grid's directions, about 1/8 rad
    # apart at the peak, and weighted by the spectrum's sampled amplitudes: its mean is the asked
    # direction to a tenth of a degree (0.09 and 0.08 here), whatever the phases.
    assert abs(math.remainder(mean - direction, 2 * math.pi)) < math.radians(0.3)
    # The energy peaks in the ring of the peak wavenumber.
    rings = np.bincount(np.rint(q).astype(int).ravel(), energy.ravel())
    assert abs(int(np.argmax(rings)) - 8) <= 1


def test_a_ridge_lies_along_its_crest_line():
    grid = plane.Grid(64, 64)
    x0, y0 = grid.x[10], grid.y[20]
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # its spectrum fits the band
        bottom = plane.ridge(grid, height=0.2, width=0.3, angle=math.pi / 4, position=(x0, y0))["bottom"].values
    # The crest runs along (1, 1): one cell in x and one in y along it changes nothing.
    assert np.allclose(np.roll(bottom, (1, 1), axis=(0, 1)), bottom, rtol=0, atol=1e-16)
    # Across it the profile is the Gaussian of the distance d from the crest line, the copies
    # 2 pi / sqrt(2) apart; the band cuts its spectrum at exp(-26).
    d, spacing = (grid.x - x0) / math.sqrt(2), 2 * math.pi / math.sqrt(2)
    profile = sum(0.2 * np.exp(-(d + n * spacing) ** 2 / 0.18) for n in range(-3, 4))
    assert np.allclose(bottom[20], profile, rtol=0, atol=1e-12)
    with pytest.raises(ValueError, match="nearest that does is"):
        plane.ridge(grid, 0.2, 0.3, angle=0.3)


@pytest.mark.parametrize("make, message", [
    (lambda g: plane.oblique_mode(g, LAYERS, 17, 0, 0.01), "outside the kept band"),
    (lambda g: plane.oblique_mode(g, LAYERS, 0, 9, 0.01), "outside the kept band"),
    (lambda g: plane.oblique_mode(g, LAYERS, 0, 0, 0.01), "non-zero wave vector"),
    (lambda g: plane.oblique_mode(g, LAYERS, 2.5, 1, 0.01), "whole wave counts"),
    (lambda g: plane.oblique_packet(g, LAYERS, 3, -9, 0.01), "outside the kept band"),
    (lambda g: plane.oblique_ripples(g, 20, 1, 0.01, width=0.5), "outside the kept band"),
    (lambda g: plane.directional_sea(g, LAYERS, 0.01, 9.0), "outside the kept band"),
    (lambda g: plane.oblique_mode(plane.Grid(64, 1), LAYERS, 2, 1, 0.01), "outside the kept band"),
], ids=["kx", "ky", "zero", "not-whole", "packet", "ripples", "sea", "one-row"])
def test_carriers_outside_the_kept_band_are_refused(make, message):
    with pytest.raises(ValueError, match=message):
        make(plane.Grid(64, 32))


@pytest.mark.parametrize("make, message", [
    (lambda: plane.oblique_mode(plane.Grid(32, 16, math.nan), LAYERS, 2, 1, 0.01), "the period in y, nan"),
    (lambda: plane.circular_bump(plane.Grid(32, 16, math.nan), 0.1, 0.4), "the period in y, nan"),
    (lambda: plane.ridge(plane.Grid(32, 16), 0.2, 0.3, angle=math.nan), "the ridge: angle = nan is not a finite"),
    (lambda: plane.oblique_mode(plane.Grid(32, 16), plane.Layers(-1.0, 2.0, 0.9), 2, 1, 0.01),
     "thicknesses h1 = -1.0 and h2 = 2.0 must be positive"),
    (lambda: plane.directional_sea(plane.Grid(32, 16), plane.Layers(-1.0, 2.0, 0.9), 0.01, 3.0),
     "thicknesses h1 = -1.0"),
    (lambda: plane.oblique_packet(plane.Grid(32, 16), plane.Layers(0.2, 0.8, 1.5), 3, 1, 0.01), "must lie in 0..1"),
    (lambda: plane.oblique_packet(plane.Grid(32, 16), LAYERS, 3, 1, 0.01, centre=(1.0, math.inf)),
     "the packet: centre = \\(1.0, inf\\) is not a finite"),
    (lambda: plane.oblique_ripples(plane.Grid(32, 16), 2, math.nan, 0.01), "the ripples: ky = nan"),
    (lambda: plane.ripple_stripe(plane.Grid(32, 16), 2, 1, 0.01, 1.0, angle=math.nan), "the stripe: angle = nan"),
    (lambda: plane.ridge_segment(plane.Grid(32, 16), 0.2, 0.3, 1.0, angle=math.nan), "the ridge: angle = nan"),
], ids=["grid-mode", "grid-bump", "ridge-angle", "h1-mode", "h1-sea", "density-ratio", "centre", "ripples-ky",
        "stripe-angle", "segment-angle"])
def test_recipes_refuse_what_is_not_a_plane_state(make, message):
    with pytest.raises(ValueError, match=message):
        make()


def test_the_initial_file_reads_back_and_refuses_what_cannot_run(tmp_path):
    grid = plane.Grid(32, 16, 3.0)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the bump's and packet's tails beyond the band
        state = (plane.oblique_packet(grid, LAYERS, 4, 2, 0.01, branch="interface")
                 + plane.circular_bump(grid, 0.1, 0.4) + plane.oblique_mode(grid, LAYERS, 1, 1, 0.002))
    assert plane.Grid.of(state) == grid  # the sum keeps the period in y
    path = plane.write_initial(tmp_path / "start.nc", state, grid)
    with netCDF4.Dataset(path) as f:
        assert {n: len(d) for n, d in f.dimensions.items()} == {"y": 16, "x": 32}
        assert all(f[n].dimensions == ("y", "x") and f[n].dtype == np.float64 for n in plane.FIELDS)
        assert f.getncattr("length_y") == 3.0
        assert np.array_equal(f["y"][:], 3.0 * np.arange(16) / 16)
    back = plane.read_initial(path)
    assert plane.Grid.of(back) == grid
    for name in plane.FIELDS:
        assert np.array_equal(back[name].values, state[name].values), name
    assert list(tmp_path.iterdir()) == [path]  # no temporary left

    bad = state.copy(deep=True)
    bad["psi"][3, 5] = np.nan
    for args, message in [((state, plane.Grid(48, 16, 3.0)), "Nx = 48 .* not a power of two from 16"),
                          ((state, plane.Grid(32, 8, 3.0)), "Ny = 8 .* neither 1 nor a power of two"),
                          ((bad, grid), "psi holds 1 values that are not finite")]:
        with pytest.raises(ValueError, match=message):
            plane.write_initial(path, *args)
    assert sorted(tmp_path.iterdir()) == [path] and np.array_equal(plane.read_initial(path)["psi"], state["psi"])
    with netCDF4.Dataset(tmp_path / "other.nc", "w") as f:
        f.createDimension("x", 32)
    with pytest.raises(ValueError, match="other.nc: not an initial state: it lacks y, eta, .*, the attribute length_y"):
        plane.read_initial(tmp_path / "other.nc")


# ---------------------------------------------------------------------------------------------
# A two-dimensional run: a results file as the simulator writes it, with its manifest.


def fake_plane_run(folder, nx=32, ny=16, length_y=3.0):
    """A run folder of a run on nx x ny points with --text off: eta = (1 + t) cos(x + 2 pi y / LY)
    and zeta = t sin(2 x) at times 0, 0.5, 1; two probes; a budget's energy; a ridge's bottom."""
    folder.mkdir()
    x, y, time = 2 * np.pi * np.arange(nx) / nx, length_y * np.arange(ny) / ny, np.array([0.0, 0.5, 1.0])
    t, yy, xx = np.meshgrid(time, y, x, indexing="ij")
    with netCDF4.Dataset(folder / "r.nc", "w") as f:
        for name, size in (("time", None), ("y", ny), ("x", nx), ("probe", 2)):
            f.createDimension(name, size)
        for name, dims, values in (("time", ("time",), time), ("x", ("x",), x), ("y", ("y",), y),
                                   ("step", ("time",), [0, 5, 10]), ("probe", ("probe",), [1.0, 2.0]),
                                   ("probe_y", ("probe",), [0.5, 1.5]),
                                   ("eta", ("time", "y", "x"), (1 + t) * np.cos(xx + 2 * np.pi * yy / length_y)),
                                   ("zeta", ("time", "y", "x"), t * np.sin(2 * xx)),
                                   ("beta", ("y", "x"), 0.1 * np.exp(-((xx[0] - 3) ** 2))),
                                   ("energy", ("time",), [1.0, 1.0, 1.0]),
                                   ("eta_probe", ("time", "probe"), np.zeros((3, 2))),
                                   ("zeta_probe", ("time", "probe"), np.zeros((3, 2)))):
            f.createVariable(name, "i4" if name == "step" else "f8", dims)[:] = values
        f.setncatts({"m": int(math.log2(nx)) - 1, "N": nx, "DT": 0.1, "HUPPER": 0.3, "HLOWER": 0.7, "RHOR": 0.9,
                     "text": "off", "points_y": ny, "length_y": length_y})
    manifest = {"format": 1, "program": "twolayer", "version": "1.0.0",
                "deck": {"file": "fort.10", "m": int(math.log2(nx)) - 1, "N": nx, "DT": 0.1},
                "options": {"points": nx, "points_y": ny, "length_y": length_y, "text": "off", "netcdf": "r.nc",
                            "initial": "start.nc"},
                "files": [{"name": "the NetCDF file", "path": "r.nc"}],
                "start": {"step": 0, "time": 0}, "end": {"step": 10, "time": 1.0},
                "records": {"count": 2, "steps": [5, 10], "start_times": [0.4, 0.9], "times": [0.5, 1.0]},
                "status": "finished"}
    (folder / "twolayer-run.json").write_text(json.dumps(manifest))
    return folder


def test_open_run_reads_a_plane_run(tmp_path):
    folder = fake_plane_run(tmp_path / "run")
    for ds in (open_run(folder), open_run(folder / "r.nc")):
        assert ds["eta"].dims == ("time", "y", "x") and ds["bottom"].dims == ("y", "x")
        assert ds.sizes["y"] == 16 and ds.sizes["x"] == 32 and "eta_hat" not in ds
        assert list(ds["step"].values) == [0, 5, 10]
        # Point (j, i) is (y_j, x_i): the wave's phase x + 2 pi y / LY there.
        point = ds["eta"].isel(time=2, y=4, x=3)
        assert float(point) == pytest.approx(2 * math.cos(ds["x"][3] + 2 * math.pi * ds["y"][4] / 3.0), abs=1e-15)
        assert list(ds["probe_y"].values) == [0.5, 1.5] and ds["eta_probe"].dims == ("time", "probe")
        assert ds.attrs["points_y"] == 16
    assert open_run(folder).attrs["option_points_y"] == 16


def test_a_plane_run_without_its_netcdf_file_is_refused(tmp_path):
    folder = fake_plane_run(tmp_path / "run")
    manifest = json.loads((folder / "twolayer-run.json").read_text())
    manifest["files"] = []
    (folder / "twolayer-run.json").write_text(json.dumps(manifest))
    with pytest.raises(ValueError, match="NetCDF file only"):
        open_run(folder)


def test_plot_run_draws_plan_views(tmp_path):
    folder = fake_plane_run(tmp_path / "run")
    tool = pathlib.Path(__file__).resolve().parents[2] / "tools" / "plot_run.py"
    done = subprocess.run([sys.executable, str(tool), str(folder), "--out", str(tmp_path / "out"), "--times",
                           "0,1", "--animate"], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    written = sorted(p.name for p in (tmp_path / "out").iterdir())
    assert written == ["bottom.png", "plan_views.png", "run.gif"]
    assert all((tmp_path / "out" / name).stat().st_size > 1000 for name in written)


@pytest.mark.parametrize("nx, ny", [(64, 32), (128, 16), (32, 64)])
def test_refine_keeps_the_interpolant(nx, ny):
    # Zero-padding the spectra evaluates the same trigonometric interpolant on the finer grid: the
    # refined fields at the old points are the old fields, and a wave's value anywhere is the formula.
    grid = plane.Grid(32, 16, length_y=3.0)
    layers = plane.Layers(0.5, 1.0, 0.9)
    state = plane.oblique_mode(grid, layers, 3, 2, 0.01) + plane.oblique_ripples(grid, 2, -1, 0.05)
    fine = plane.refine(state, nx, ny)
    assert plane.Grid.of(fine) == plane.Grid(nx, ny, 3.0)
    for name in plane.FIELDS:
        np.testing.assert_allclose(fine[name].values[:: ny // 16, :: nx // 32], state[name].values, atol=1e-15)
    k = (3.0, 2 * np.pi * 2 / 3.0)
    expected = 0.01 * np.cos(k[0] * fine.x.values[None, :] + k[1] * fine.y.values[:, None])
    np.testing.assert_allclose(fine.eta.values, expected, atol=1e-15)


def test_refine_a_run_s_records():
    # open_run's records carry the period in y as the attribute length_y, over (time, y, x).
    grid = plane.Grid(32, 16, length_y=3.0)
    wave = plane.oblique_mode(grid, plane.Layers(0.5, 1.0, 0.9), 3, 2, 0.01)
    records = wave[["eta", "zeta"]].expand_dims(time=[0.0, 1.0]).assign_attrs(length_y=3.0)
    records["y"].attrs = {}
    fine = plane.refine(records, 64, 32)
    assert fine.eta.dims == ("time", "y", "x") and list(fine.time.values) == [0.0, 1.0]
    np.testing.assert_allclose(fine.zeta.values[:, ::2, ::2], records.zeta.values, atol=1e-15)


def test_refine_a_row_deck_and_refuse_coarser_grids():
    deck = Deck(m=4, ndiv=10, nstep=5)
    deck.zeta = 0.01 * np.cos(3 * deck.x) + 0.002 * np.cos(16 * deck.x)  # 16: the Nyquist wave of 32 points
    fine = plane.refine(deck, 128)
    assert fine.m == 6 and fine.ndiv == 10
    np.testing.assert_allclose(fine.zeta[::4], deck.zeta, atol=1e-15)
    np.testing.assert_allclose(fine.zeta, 0.01 * np.cos(3 * fine.x) + 0.002 * np.cos(16 * fine.x), atol=1e-15)
    with pytest.raises(ValueError, match="power of two"):
        plane.refine(deck, 16)
    with pytest.raises(ValueError, match="coarser"):
        plane.refine(plane.fields(plane.Grid(32, 16)), 16, 16)


@pytest.mark.parametrize("angle, normal", [(0.0, (1.0, 0.0)), (np.arctan(0.5), (2 / np.sqrt(5), -1 / np.sqrt(5)))])
def test_a_stripe_of_oblique_ripples_runs_across_the_plane(angle, normal):
    # Ripples along (6, 3) in a stripe 1.2 wide (tapers 0.15) whose edges make `angle` with the y axis: within it the
    # ripples at full height and, three tapers beyond its edges, nothing, to the band's cut.
    grid = plane.Grid(128, 64)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the tapers' spectra reach past the kept band by 1e-3
        bottom = plane.ripple_stripe(grid, 6, 3, 0.05, length=1.2, taper=0.15, centre=(3.0, 3.0), angle=angle)["bottom"]
    x, y = np.meshgrid(grid.x, grid.y)
    repeat = 2 * np.pi if angle == 0 else 2 * np.pi / np.sqrt(5)
    s = (x - 3.0) * normal[0] + (y - 3.0) * normal[1]
    s = (s + repeat / 2) % repeat - repeat / 2
    inside, outside = np.abs(s) < 0.6 - 0.45, np.abs(s) > 0.6 + 0.45
    ripples = 0.05 * np.cos(6 * (x - 3.0) + 3 * (y - 3.0))
    assert np.abs(bottom.values[inside] - ripples[inside]).max() < 2e-2 * 0.05
    assert np.abs(bottom.values[outside]).max() < 2e-2 * 0.05
    with pytest.raises(ValueError, match="meets its copy"):
        plane.ripple_stripe(grid, 6, 3, 0.05, length=2.0, taper=0.25, angle=np.arctan(1 / 3))


def test_a_ridge_segment_stays_one_ridge():
    grid = plane.Grid(128, 64)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the ends' spectra reach past the kept band by 2e-4
        bottom = plane.ridge_segment(grid, 0.2, 0.3, length=2.0, angle=np.arctan(0.5), position=(3.0, 3.0))["bottom"]
    # The segment's crest ends within the period: at its centre full height, two widths beyond its
    # end (three widths) nothing.
    assert float(bottom.interp(x=3.0, y=3.0)) == pytest.approx(0.2, rel=2e-2)
    end = np.array([3.0, 3.0]) + 1.9 * np.array([np.sin(np.arctan(0.5)), np.cos(np.arctan(0.5))])
    assert abs(float(bottom.interp(x=end[0], y=end[1]))) < 1e-2 * 0.2
    # The closed ridge at this angle: two crests along the line y = pi.
    closed = plane.ridge(grid, 0.2, 0.3, angle=np.arctan(0.5), position=(3.0, 3.0))["bottom"].sel(y=grid.y[32]).values
    crests = (closed > np.roll(closed, 1)) & (closed > np.roll(closed, -1)) & (closed > 0.1)
    assert crests.sum() == 2
    with pytest.raises(ValueError, match="its own copy"):
        plane.ridge_segment(grid, 0.2, 0.3, length=6.0, angle=0.0)
