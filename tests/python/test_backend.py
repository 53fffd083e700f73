"""xarray's engine "twolayer": open_dataset and open_mfdataset give what open_run gives, for a run
folder and its NetCDF file, a row and a plane; the engine is registered by the package's metadata."""

import warnings

import pytest
import xarray as xr

from twolayer import open_run, plane, recipes, twins
from twolayer.simulator import execute

FREE = dict(stream=0.0, source_strength=0.0, window="off")


@pytest.fixture(scope="module")
def runs(tmp_path_factory):
    row = tmp_path_factory.mktemp("row")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        deck = recipes.deck(recipes.mode(wavenumber=3, amplitude=0.01), m=4, ndiv=20, nstep=4)
        execute(deck, row, order=2, netcdf="r.nc", energy=True, **FREE)
    grid = plane.Grid(32, 16, length_y=3.0)
    surface = tmp_path_factory.mktemp("plane")
    twins.run_plane_state(plane.oblique_mode(grid, plane.Layers(1.0, 2.0, 0.9), 3, 1, 0.01), grid,
                          plane.Layers(1.0, 2.0, 0.9), surface, ndiv=20, nstep=4, order=2, **FREE)
    return {"row": row, "row file": row / "r.nc", "plane": surface, "plane file": surface / "run.nc"}


def test_the_engine_is_registered():
    assert "twolayer" in xr.backends.list_engines()


@pytest.mark.parametrize("which", ["row", "row file", "plane", "plane file"])
def test_open_dataset_gives_what_open_run_gives(runs, which):
    expected = open_run(runs[which]).load()
    xr.testing.assert_identical(xr.open_dataset(runs[which], engine="twolayer").load(), expected)
    xr.testing.assert_identical(xr.open_mfdataset([runs[which]], engine="twolayer").load(), expected)
    dropped = xr.open_dataset(runs[which], engine="twolayer", drop_variables=["zeta"])
    assert "zeta" not in dropped and "eta" in dropped


def test_the_metadata_beside_the_package_agrees_with_the_wheel_s():
    # The engine's entry point is written twice, for the wheel (pyproject.toml) and for the
    # installations without one (the dist-info folder beside the package): they must agree.
    import configparser
    import pathlib
    import tomllib

    root = pathlib.Path(__file__).resolve().parents[2]
    project = tomllib.loads((root / "pyproject.toml").read_text())["project"]
    info = root / "python" / f"twolayer-{project['version']}.dist-info"
    entry_points = configparser.ConfigParser()
    entry_points.read(info / "entry_points.txt")
    assert dict(entry_points["xarray.backends"]) == project["entry-points"]["xarray.backends"]
    assert f"Version: {project['version']}" in (info / "METADATA").read_text().splitlines()
