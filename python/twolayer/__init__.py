"""twolayer: build decks, run the two-layer wave simulator, read its results as xarray datasets and
run sweeps of runs on a dask.distributed cluster.

    from twolayer import Deck, run, open_run, sweep, linear
    deck = Deck.from_recipes("packet --on interface --amplitude 0.02", m=9, nstep=200, rhor=0.8)
    ds = run(deck, order=2, stream=0.0)

twolayer.plane makes the initial states of runs on an Nx x Ny grid (--initial FILE.nc);
twolayer.analysis splits a run's waves by branch and direction and measures them, on a row or a
plane; twolayer.twins runs a study with and without one of its features; xr.open_dataset(path,
engine="twolayer") is open_run; twolayer-plot (twolayer.plot_run) draws a run.
"""

from . import linear, ocean, plane, recipes, units
from .deck import Deck, parse_deck
from .programs import SimulatorWarning
from .reader import open_run
from .simulator import SimulatorError, run
from .sweep import sweep

__all__ = ["Deck", "SimulatorError", "SimulatorWarning", "linear", "ocean", "open_run", "parse_deck", "plane", "recipes",
           "run", "sweep", "units"]
