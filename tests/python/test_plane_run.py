"""A plane run end to end: an initial state from the plane recipes, the simulator on a plane grid
with probes and the budget, and its NetCDF results through open_run."""

import subprocess

import numpy as np

from twolayer import open_run, plane, programs


def run(folder, *arguments):
    done = subprocess.run([programs.simulator(), "--quiet", *arguments], cwd=folder, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    assert done.returncode == 0, done.stderr


def test_a_plane_run_from_recipes(tmp_path):
    grid = plane.Grid(nx=64, ny=32, length_y=3.0)
    layers = plane.Layers(h1=0.5, h2=1.0, r=0.9)
    state = (plane.oblique_packet(grid, layers, 6, 2, 0.02, branch="interface", width_along=0.8, width_across=0.8)
             + plane.oblique_ripples(grid, 3, -1, 0.05))
    plane.write_initial(tmp_path / "start.nc", state, grid)
    subprocess.run([programs.deck_tool(), "-q", "-m", "5", "--nstep", "12", "--ndiv", "40", "--hupper", "0.5",
                    "--hlower", "1.0", "--rhor", "0.9", "-o", str(tmp_path / "fort.10"), "flat"], check=True)
    # A probe on the grid point (x_10, y_7) and one between the points.
    x, y = float(grid.x[10]), float(grid.y[7])
    run(tmp_path, "--points", "64", "--points-y", "32", "--length-y", "3", "--order", "3", "--initial", "start.nc",
        "--netcdf", "run.nc", "--text", "off", "--window", "off", "--stream", "0", "--source-strength", "0",
        "--probe", f"{x!r},1.3", "--probe-y", f"{y!r},2.2", "--budget", "--output-every", "4")

    ds = open_run(tmp_path)
    assert ds.eta.dims == ("time", "y", "x") and ds.eta.shape == (4, 32, 64)
    assert list(ds.probe_y.values) == [y, 2.2] and "probe_y" in ds.coords
    assert (tmp_path / "start.nc").stat().st_mode & 0o044  # others may read the initial state
    assert list(ds.step.values) == [0, 4, 8, 12]
    size = float(np.abs(state.zeta).max())
    # The first record is the initial state itself, the probes its Fourier series at their points.
    for name in ("eta", "zeta"):
        np.testing.assert_allclose(ds[name].isel(time=0), state[name], atol=1e-13 * size)
        np.testing.assert_allclose(ds[name + "_probe"].isel(probe=0), ds[name].isel(y=7, x=10), atol=1e-13 * size)
    np.testing.assert_allclose(ds.bottom, state.bottom, atol=1e-13 * 0.05)
    # The interface wave moves and the budget closes: a free run at order 3 on a rippled bottom.
    assert float(np.abs(ds.zeta.isel(time=-1) - ds.zeta.isel(time=0)).max()) > 0.05 * size
    energy = float(ds.energy.isel(time=0))
    assert abs(float(ds.energy_residual.isel(time=-1))) < 1e-6 * energy
