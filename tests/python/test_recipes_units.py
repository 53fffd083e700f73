"""Recipes as keyword functions, and physical units."""

import inspect
import math
import re
import subprocess
import warnings

import numpy as np
import pytest

from twolayer import Deck, SimulatorWarning, linear, programs, recipes, run, units

SMALL = dict(m=4, ndiv=40, nstep=4, hupper=1.0, hlower=2.0, rhor=0.9)

# Each recipe function with every keyword away from the tool's default.
CHANGED = [
    (recipes.mode, dict(on="interface", wavenumber=3, amplitude=0.02, crest=0.5, direction=-1)),
    (recipes.packet, dict(on="surface", centre=2.0, width=0.5, carrier=5.0, amplitude=0.01, direction=-1)),
    (recipes.soliton, dict(amplitude=0.006, centre=2.0, direction=-1)),
    (recipes.random, dict(seed=7, kcut=6, surface_rms=0.002, interface_rms=0.003)),
    (recipes.ripple, dict(wavenumber=3.0, amplitude=0.05, centre=1.0, patch_width=0.6)),
    (recipes.bump, dict(amplitude=0.1, centre=1.0, width=0.5)),
    (recipes.level, dict(of="zeta", value=0.01)),
]


def tool_options(name):
    """The long options of one recipe of the deck tool, from its help."""
    text = subprocess.run([programs.deck_tool(), name, "--help"], capture_output=True, text=True).stdout
    return {o.replace("-", "_") for o in re.findall(r"--([a-z][a-z-]*)", text)} - {"help"}


@pytest.mark.parametrize("function", [recipes.mode, recipes.packet, recipes.soliton, recipes.random, recipes.ripple,
                                      recipes.bump, recipes.ridge, recipes.samples, recipes.level])
def test_keywords_are_the_tools_options(function):
    keywords = {p.name for p in inspect.signature(function).parameters.values() if p.kind == p.KEYWORD_ONLY}
    assert keywords == tool_options(function.__name__)


@pytest.mark.parametrize("function, changes", CHANGED, ids=[f.__name__ for f, _ in CHANGED])
def test_every_keyword_reaches_the_deck(function, changes):
    # Each keyword changed alone makes another deck than the recipe's defaults: a keyword the tool
    # did not receive, or received under another option, would leave it the same (or be refused).
    # The solitary wave rides on a thicker upper layer, an elevation there (not the default depression).
    base_keywords = {"level": dict(value=0.005), "soliton": dict(amplitude=0.005),
                     "random": dict(kcut=8)}.get(function.__name__, {})
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", SimulatorWarning)
        layers = dict(SMALL, hupper=2.0, hlower=1.0) if function is recipes.soliton else SMALL
        base = recipes.deck(function(**base_keywords), **layers)
        for key, value in changes.items():
            keywords = {**base_keywords, key: value}
            changed = recipes.deck(function(**keywords), **layers)
            assert any(not np.array_equal(getattr(base, f), getattr(changed, f))
                       for f in ("eta", "phi", "zeta", "psi", "bottom")), key


def test_keyword_recipes_make_the_word_lists_decks():
    words = Deck.from_recipes(["packet", "--on", "interface", "--carrier", "8", "--amplitude", "0.02"],
                              "ripple --wavenumber 4 --patch-width 0.5", **SMALL)
    keywords = recipes.deck(recipes.packet(on="interface", carrier=8, amplitude=0.02),
                            recipes.ripple(wavenumber=4, patch_width=0.5), **SMALL)
    for field in ("eta", "phi", "zeta", "psi", "bottom"):
        assert np.array_equal(getattr(words, field), getattr(keywords, field)), field
    # A float goes to the tool as the shortest text that reads back to the same double.
    assert recipes.packet(centre=0.1 + 0.2) == ["packet", "--centre", "0.30000000000000004"]


def test_a_physical_setup_becomes_the_models_numbers():
    setup = units.Setup(period=20 * math.pi, upper_depth=50.0, lower_depth=100.0, upper_density=1000.0,
                        lower_density=1025.0, gravity=9.81)
    assert setup.length_scale == pytest.approx(10.0, rel=1e-15)
    parameters = setup.deck_parameters(time_step=0.5, duration=120.0)
    assert parameters["hupper"] == pytest.approx(5.0) and parameters["hlower"] == pytest.approx(10.0)
    assert parameters["rhor"] == pytest.approx(1000.0 / 1025.0)
    assert parameters["tref"] / parameters["ndiv"] * setup.time_scale == pytest.approx(0.5, rel=1e-15)
    assert parameters["nstep"] == 240
    # A surface wave of 4 s on these deep layers is a deep-water wave: wavelength g T^2 / (2 pi)
    # (tanh(k h) = 1 to 1e-13 at k h near 12).
    wavelength = 9.81 * 16.0 / (2 * math.pi)
    assert setup.wavenumber_of_period(4.0) == pytest.approx(setup.wavenumber_of_wavelength(wavelength), rel=1e-12)
    # An interface wave of that period is shorter, on the interface branch's frequency.
    k = setup.wavenumber_of_period(40.0, "interface")
    omega = linear.frequency(k, 5.0, 10.0, setup.rhor, "interface")
    assert 2 * math.pi / omega * setup.time_scale == pytest.approx(40.0, rel=1e-12)
    with pytest.raises(ValueError, match="period"):
        units.Setup(period=0.0, upper_depth=1.0, lower_depth=1.0)


def test_results_come_back_in_si_units(tmp_path):
    setup = units.Setup(period=100.0, upper_depth=1.0, lower_depth=2.0)
    deck = Deck(**{**SMALL, **setup.deck_parameters(), "ndiv": 40})
    deck.eta = 0.01 * np.cos(deck.x)
    ds = run(deck, tmp_path / "run", stream=0.0, source_strength=0.0, window="off", budget=True,
             netcdf="r.nc", netcdf_fields=["potentials"])
    si = setup.physical(ds)
    assert si["x"].attrs["units"] == "m" and si["time"].attrs["units"] == "s" and si["eta"].attrs["units"] == "m"
    # The grid spans the period; the steps last DT times the time scale; the elevation scales.
    assert float(si["x"][1] - si["x"][0]) * deck.points == pytest.approx(100.0, rel=1e-14)
    assert float(si["time"][1]) == pytest.approx(deck.dt * math.sqrt(100.0 / (2 * math.pi) / 9.81), rel=1e-14)
    assert float(si["eta"][0].max()) == pytest.approx(0.01 * 100.0 / (2 * math.pi), rel=1e-13)
    assert si["energy"].attrs["units"] == "J m-1"
    assert float(si["energy"][1] / ds["energy"][1]) == pytest.approx(1025.0 * 9.81 * (100 / (2 * math.pi)) ** 3)
