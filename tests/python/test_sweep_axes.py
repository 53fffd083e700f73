"""Axes over a recipe's option (packet.amplitude, ripple.amplitude, packet[1].carrier), and members of
different time steps combined on exact times."""

import re
import tomllib

import numpy as np
import pytest

from twolayer import recipes, sweep
from twolayer.deck import Deck, Recipes
from twolayer.reader import open_netcdf
from twolayer.simulator import execute
from twolayer.sweep_command import _axes
from twolayer.sweep_folder import SweepError
from twolayer.sweep_members import member_recipes, recipe_positions

# Order 2: the bottom acts on the waves from the second order of the expansion on.
FREE = dict(stream=0.0, source_strength=0.0, window="off", order=2)
PARAMETERS = dict(m=4, ndiv=10, nstep=6, hupper=1.0, hlower=2.0, rhor=0.9)
# An interface packet over a ripple of the bottom: both recipes' options can be swept.
RECIPES = [recipes.packet(on="interface", carrier=3, amplitude=0.01, width=0.6),
           recipes.ripple(wavenumber=4, amplitude=0.05)]


def alone(work, recipe_list):
    """The zeta a run of these recipes gives on its own, outside any sweep, in the folder `work`."""
    work.mkdir()
    Deck.write_from_recipes(work / "fort.10", *recipe_list, **PARAMETERS)
    execute(None, work, points=32, netcdf=str(work / "r.nc"), text="off", **FREE)
    with open_netcdf(work / "r.nc") as ds:
        return ds["zeta"].values


@pytest.mark.filterwarnings("ignore::twolayer.SimulatorWarning")
@pytest.mark.parametrize("axis, position, values", [
    ("packet.amplitude", 0, [0.005, 0.02]),
    ("ripple.amplitude", 1, [0.1, 0.02]),  # out of order: the dataset orders them
])
def test_a_recipe_option_is_an_axis_whose_members_are_runs_alone(tmp_path, axis, position, values):
    result = sweep(Recipes(RECIPES, PARAMETERS), {axis: values}, directory=tmp_path / "sweep", options=FREE,
                   workers=2, progress=False)
    assert not result.failed
    zeta = result.dataset["zeta"]
    assert zeta.dims == (axis, "time", "x") and zeta.shape == (2, 7, 32)
    assert zeta[axis].values.tolist() == sorted(values)
    option = axis.split(".")[1]
    for value in values:
        changed = list(RECIPES)
        changed[position] = recipes.with_option(RECIPES[position], option, value)
        # The same deck tool and simulator on the same deck: the same numbers, bit for bit.
        np.testing.assert_array_equal(zeta.sel({axis: value}).values, alone(tmp_path / f"alone-{value}", changed))
    # The option did reach the runs: the members differ.
    assert not np.array_equal(zeta[0].values, zeta[1].values)


@pytest.mark.filterwarnings("ignore::twolayer.SimulatorWarning")
def test_members_of_other_time_steps_share_exact_times(tmp_path):
    # Steps of 0.1 and 0.05 for 6 steps: the clock reaches 0.5 as 0.49999999999999994 in one and
    # 0.24999999999999997 for 0.25 in the other; each instant is to appear once.
    result = sweep(Recipes(RECIPES, PARAMETERS), {"ndiv": [20, 10]}, directory=tmp_path / "sweep", options=FREE,
                   workers=2, progress=False)
    ds = result.dataset
    assert ds["zeta"].dims == ("ndiv", "time", "x") and ds["eta_hat"].dims[0] == "ndiv"
    expected = sorted({s / 20 for s in range(7)} | {s / 10 for s in range(7)})
    assert ds["time"].values.tolist() == expected  # 10 instants, each the nearest double to s * TREF / NDIV
    # A member has its own records and nothing (NaN) at the other's instants.
    coarse = ds["zeta"].sel(ndiv=10)
    assert np.isnan(coarse.sel(time=0.05)).all() and np.isfinite(coarse.sel(time=0.5)).all()
    assert np.isfinite(ds["zeta"].sel(ndiv=20, time=0.3)).all()


def test_an_option_is_replaced_in_its_recipe_or_added_to_it():
    # Given by the long name, the one-letter name, --name=value, or not given at all.
    given = [["packet", "--amplitude", "0.01", "-k", "3"], "packet --carrier 5", ["ripple", "--centre=1"],
             ["mode", "-a", "0.002"]]
    axes = {"packet[1].carrier": [7], "packet[0].amplitude": [0.5], "packet[0].carrier": [4],
            "ripple.patch_width": [0.25], "ripple.centre": [2.5], "mode.amplitude": [0.004]}
    changed = member_recipes(given, recipe_positions(given, axes), {k: v[0] for k, v in axes.items()})
    assert changed == [["packet", "--amplitude", "0.5", "-k", "4"], ["packet", "--carrier", "7"],
                       ["ripple", "--centre=2.5", "--patch-width", "0.25"], ["mode", "-a", "0.004"]]


@pytest.mark.parametrize("recipe_list, axis, message", [
    (RECIPES, "bump.amplitude", "the deck has no bump recipe"),
    (RECIPES, "packet.height", "the recipe packet has no option height"),
    (RECIPES, "wave.amplitude", "there is no recipe wave"),
    (RECIPES + [recipes.packet()], "packet.amplitude", "name one, packet[0].amplitude to packet[1].amplitude"),
    (RECIPES, "ripple[1].amplitude", "the deck has 1 ripple recipe, counted from 0"),
    (RECIPES, "Packet.amplitude", "name a recipe's option RECIPE.OPTION or RECIPE[i].OPTION"),
])
def test_an_axis_over_a_recipe_or_option_the_deck_lacks_is_refused(tmp_path, recipe_list, axis, message):
    with pytest.raises(SweepError, match=f"^{re.escape(f'axis {axis}: ')}.*{re.escape(message)}"):
        sweep(Recipes(recipe_list, PARAMETERS), {axis: [0.1]}, directory=tmp_path / "sweep", progress=False)
    assert not (tmp_path / "sweep").exists()  # refused before anything is made


@pytest.mark.parametrize("axes, message", [
    ({"packet.amplitude": [0.005, 0.02], "packet[0].amplitude": [0.001, 0.04]},
     "axes packet.amplitude and packet[0].amplitude are one option, --amplitude of the packet recipe at position 0"),
    ({"ripple.patch_width": [0.2, 0.3], "ripple.patch-width": [0.4, 0.5]},
     "axes ripple.patch_width and ripple.patch-width are one option, --patch-width of the ripple recipe"),
], ids=["index", "spelling"])
def test_two_axes_over_one_recipe_option_are_refused(tmp_path, axes, message):
    with pytest.raises(SweepError, match=re.escape(message)):
        sweep(Recipes(RECIPES, PARAMETERS), axes, directory=tmp_path / "sweep", progress=False)
    assert not (tmp_path / "sweep").exists()


def test_a_recipe_axis_needs_the_deck_as_recipes(tmp_path):
    with pytest.raises(SweepError, match="needs the deck as recipes"):
        sweep(Deck(m=4), {"packet.amplitude": [0.1]}, directory=tmp_path / "sweep", progress=False)


def test_dotted_axes_of_a_toml_file_name_a_recipe_option():
    table = tomllib.loads('[axes]\nrhor = [0.8]\npacket.amplitude = [0.1, 0.2]\n"packet[1]".carrier = [3]\n')
    assert _axes(table["axes"]) == {"rhor": [0.8], "packet.amplitude": [0.1, 0.2], "packet[1].carrier": [3]}
