"""The simulator's and the deck tool's warnings reaching Python."""

import warnings

import numpy as np
import pytest

from twolayer import SimulatorWarning, programs, recipes, run, sweep
from twolayer.deck import Recipes

SMALL = dict(m=4, ndiv=40, nstep=4, hupper=2.0, hlower=1.0, rhor=0.9)


def test_warnings_are_read_line_by_line():
    text = ("twolayer: 16 points\n"
            "twolayer: warning: first\n  goes on\n"
            "twolayer: stream 0\n"
            "twolayer: warning: second\n")
    assert programs.warnings_in(text, "twolayer") == ["first\ngoes on", "second"]
    assert programs.warnings_in(text, "twolayer-deck") == []


def test_both_programs_warnings_reach_python(tmp_path):
    # The deck tool: a solitary wave wider than the period holds (and -q leaves only the description out).
    with pytest.warns(SimulatorWarning, match="lambda .* is wide for the 2 pi period"):
        deck = recipes.deck(recipes.soliton(amplitude=0.005), **dict(SMALL, hupper=2.0, hlower=1.0))
    # The simulator: a bottom at order 1; a run without warnings gives none.
    with pytest.warns(SimulatorWarning, match="the bottom is not flat but the order is 1"):
        run(deck.replace(bottom=0.1 * np.cos(deck.x)), tmp_path / "a", stream=0.0, window="off")
    with warnings.catch_warnings():
        warnings.simplefilter("error", SimulatorWarning)
        run(deck, tmp_path / "b", stream=0.0, window="off")
    # Filtered as any warning.
    with warnings.catch_warnings():
        warnings.simplefilter("error", SimulatorWarning)
        with pytest.raises(SimulatorWarning):
            run(deck.replace(bottom=0.1 * np.cos(deck.x)), tmp_path / "c", stream=0.0, window="off")


def test_warnings_point_at_the_users_call_and_a_sweeps_name_their_member(tmp_path):
    # The deck tool warns that the solitary wave is wide for the period; the simulator that the
    # ripple of the bottom has no effect at order 1.
    base = Recipes([recipes.soliton(amplitude=0.005), recipes.ripple(wavenumber=2, amplitude=0.05)], SMALL)
    with pytest.warns(SimulatorWarning, match="is wide for the 2 pi period") as caught:
        base.build()  # reached through Recipes.build, Deck.from_recipes and Deck.write_from_recipes
    assert {w.filename for w in caught} == {__file__}
    with pytest.warns(SimulatorWarning) as caught:
        result = sweep(base, {"rhor": [0.8, 0.9]}, directory=tmp_path / "sweep", options=dict(stream=0.0, window="off"),
                       workers=2, progress=False)
    assert [m.status for m in result.members] == ["done", "done"]
    caught = [w for w in caught if isinstance(w.message, SimulatorWarning)]
    said = [str(w.message) for w in caught]
    for m in result.members:
        for words in ("twolayer-deck: the solitary wave's lambda", "twolayer: the bottom is not flat but the order is 1"):
            assert sum(text.startswith(f"sweep member {m.name}: {words}") for text in said) == 1, (words, said)
    assert all(text.startswith("sweep member rhor=0.") for text in said)
    assert {w.filename for w in caught} == {__file__}


# The deck tool, told the run's order, says what the run's filter would damp of the deck (the rate at
# order 3 on 64 points damps above |k| = 8): a random state up to k = 16 puts far more than 1 % there;
# one up to k = 6 nothing, and nothing is said.
def test_deck_tool_says_what_the_runs_filter_damps():
    with pytest.warns(SimulatorWarning, match=r"of the initial energy lies where the filter damps \(rate, cut 16"):
        recipes.deck(recipes.random(kcut=16), m=5, order=3)
    with warnings.catch_warnings():
        warnings.simplefilter("error", SimulatorWarning)
        recipes.deck(recipes.random(kcut=6), m=5, order=3)
        recipes.deck(recipes.random(kcut=16), m=5)  # order 1: no filter
