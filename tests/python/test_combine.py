"""A sweep's members as one dataset: read from the files of members of one layout, combined by
coordinates otherwise; the same dataset either way."""

import itertools

import numpy as np
import pytest
import xarray as xr

from twolayer import Deck, open_run
from twolayer.combine import combine, combine_datasets, member_dataset
from twolayer.simulator import execute
from twolayer.sweep import DECK_PARAMETERS, Member, member_name

FREE = dict(stream=0.0, source_strength=0.0, window="off")


def deck(**changes):
    d = Deck(m=4, ndiv=40, nstep=5, tref=1.0, hupper=1.0, hlower=2.0, rhor=0.9)
    d.eta = 0.01 * np.cos(2 * d.x)
    d.zeta = 0.02 * np.cos(d.x)
    return d.replace(**changes)


def members(tmp_path, axes, options=None):
    """Every combination of `axes` run with its NetCDF file (deck parameters change the deck, the
    rest are options), listed in the order the axes give."""
    made = []
    for combination in itertools.product(*axes.values()):
        values = dict(zip(axes, combination))
        name = member_name(values)
        deck_changes = {k: v for k, v in values.items() if k in DECK_PARAMETERS}
        run_options = {**FREE, **(options or {}), **{k: v for k, v in values.items() if k not in deck_changes}}
        path = tmp_path / f"{name}.nc"
        execute(deck(**deck_changes), tmp_path / name, netcdf=str(path), text="off", **run_options)
        made.append(Member(name, values, "done", str(path)))
    return made


def by_coordinates(made, axes):
    return combine_datasets([member_dataset(m, axes) for m in made if m.path])


def assert_same(combined, expected):
    """Identical but for the history attribute: each member's names the second its run began, and
    combining by coordinates keeps or drops a differing one depending on how it pairs members."""
    combined, expected = combined.copy(), expected.copy()
    for ds in (combined, expected):
        ds.attrs.pop("history", None)
    xr.testing.assert_identical(combined, expected)


def test_members_of_one_layout_give_the_dataset_combined_by_coordinates(tmp_path):
    # Axis values out of order; budget on, so that records of one value per time are among the variables.
    axes = {"rhor": [0.9, 0.7], "order": [2, 1]}
    made = members(tmp_path, axes, {"budget": True})
    combined = combine(made, axes)
    # Read from the files, not opened one by one: its values are dask arrays of its own.
    assert any(layer.startswith("twolayer-zeta-") for layer in combined["zeta"].data.dask.layers)
    assert_same(combined, by_coordinates(made, axes))
    assert combined["rhor"].values.tolist() == [0.7, 0.9] and combined["order"].values.tolist() == [1, 2]
    assert np.iscomplexobj(combined["eta_hat"]) and "bottom" in combined
    # Attributes that differ between members (the order of the run) are left out, the rest kept.
    assert "order" not in combined.attrs and combined.attrs["N"] == 32


@pytest.mark.parametrize("axes, failed", [
    ({"ndiv": [40, 50]}, None),  # another time step: other times
    ({"nstep": [5, 4]}, None),  # other step counts: other lengths of time
    ({"rhor": [0.9, 0.8], "order": [1, 2]}, 3),  # a failed member leaves a hole in the axes
], ids=["other-times", "other-lengths", "a-hole"])
def test_members_of_other_layouts_are_combined_by_coordinates(tmp_path, axes, failed):
    made = members(tmp_path, axes)
    if failed is not None:
        made[failed].status, made[failed].path = "failed", ""
    expected = by_coordinates(made, axes)
    combined = combine(made, axes)
    if expected is None:
        assert combined is None
    else:
        assert_same(combined, expected)


def test_files_opened_again_in_dask_threads_print_nothing(tmp_path, capfd):
    # More members than xarray keeps files open: dask's threads open them again to read them.
    axes = {"rhor": [0.7, 0.8, 0.9]}
    made = members(tmp_path, axes)
    with xr.set_options(file_cache_maxsize=1):
        values = combine(made, axes)["zeta"].values
    assert np.array_equal(values[2], open_run(made[2].path)["zeta"].values)
    assert "HDF5-DIAG" not in capfd.readouterr().err
