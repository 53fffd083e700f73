"""Twin runs: a study run with and without one of its features (a recipe, or the bottom), so that
what the feature does stands out against the background it sits in: the waves a ripple patch
reflects beyond what a flat bottom, the absorbing layers and the waves' own nonlinearity send back.

    from twolayer import recipes, twins, analysis
    pair = twins.run_row([recipes.packet(on="interface", carrier=12, amplitude=0.01),
                          recipes.ripple(wavenumber=24, amplitude=0.02, patch_width=0.35)],
                         without="ripple", directory="runs/bragg",
                         deck=dict(m=10, ndiv=17, nstep=1275, hupper=0.1, hlower=0.15, rhor=0.9), order=4)
    pair.difference                      # eta, zeta, phi, psi of the run less the background's
    analysis.fractions(pair, (6, 18))    # reflected beyond what the flat bottom sends back

Both runs keep the potentials in a NetCDF file (the analyses need them) unless the options say
otherwise; they run one after the other in `directory`/feature and `directory`/background.
"""

import math
import pathlib
import tempfile
from typing import NamedTuple

import numpy as np
import xarray as xr

from .deck import Deck
from .simulator import run

BOTTOM = "bottom"
# The deck tool's recipes that make the bottom.
BOTTOM_RECIPES = ("ripple", "bump", "ridge")
FIELDS = ("eta", "zeta", "phi", "psi")


class Twins(NamedTuple):
    """A run with the feature and the same run without it, as datasets (open_run)."""
    feature: xr.Dataset
    background: xr.Dataset

    @property
    def difference(self):
        """The feature run's fields less the background's at the same records, with the feature run's
        coordinates and attributes: what the feature did."""
        return difference(self.feature, self.background)


def aligned(ds, background):
    """The background run's records at the times of `ds`'s records, on `ds`'s coordinates. Refuses a
    background on another grid, or without a record at one of those times (to 1e-9 of a step)."""
    for name in ("x", "y"):
        if ds.sizes.get(name) != background.sizes.get(name):
            raise ValueError(f"the background run is on another grid: {dict(background.sizes)} against "
                             f"{dict(ds.sizes)}")
    times, other = ds["time"].values, background["time"].values
    index = np.clip(np.searchsorted(other, times), 0, len(other) - 1)
    nearer = np.clip(index - 1, 0, len(other) - 1)
    index = np.where(np.abs(other[nearer] - times) < np.abs(other[index] - times), nearer, index)
    step = float(ds.attrs.get("DT", 1.0)) or 1.0
    far = np.abs(other[index] - times) > 1e-9 * step * np.maximum(1.0, np.abs(times) / step)
    if far.any():
        raise ValueError(f"the background run has no record at t = {times[far][0]:.10g}: run both with the same "
                         "time step and output schedule")
    picked = background[[name for name in FIELDS if name in background]].isel(time=index)
    picked = picked.drop_vars([c for c in picked.coords if c not in picked.dims])
    return picked.assign_coords({name: ds[name] for name in ds.coords if set(ds[name].dims) <= set(picked.dims)})


def difference(ds, background):
    """eta, zeta (and phi, psi where both runs have them) of `ds` less the background's at the same
    records, with `ds`'s coordinates and attributes."""
    other = aligned(ds, background)
    names = [name for name in FIELDS if name in ds and name in other]
    out = xr.Dataset({name: ds[name] - other[name] for name in names}, attrs=ds.attrs)
    for name in names:
        out[name].attrs = {**ds[name].attrs, "long_name": f"{ds[name].attrs.get('long_name', name)}, less the "
                                                          "background run's"}
    return out


def _analysis_options(options):
    options = dict(options)
    if "netcdf" not in options:
        options.setdefault("text", "off")
        options["netcdf"] = "run.nc"
        options.setdefault("netcdf_fields", ["potentials"])
    return options


def _folders(directory):
    folder = pathlib.Path(directory) if directory is not None else pathlib.Path(tempfile.mkdtemp(prefix="twolayer-"))
    return folder / "feature", folder / "background"


def run_row(recipe_list, without, directory=None, deck=None, **options):
    """Runs the row of the deck made of `recipe_list` (the deck tool's recipes, as twolayer.recipes
    gives them) with `deck` (its run parameters: m, ndiv, nstep, tref, hupper, hlower, rhor), and the
    same without the recipes named `without` (e.g. "ripple"; "bottom": the deck's bottom made flat,
    everything else kept). `options` are the simulator's, for both. Returns Twins."""
    recipe_list = [r.split() if isinstance(r, str) else list(r) for r in recipe_list]
    parameters = dict(deck or {})
    full = Deck.from_recipes(*recipe_list, **parameters)
    if without == BOTTOM:
        bare = full.replace(bottom=np.zeros(full.points))
    else:
        kept = [r for r in recipe_list if r[0] != without]
        if len(kept) == len(recipe_list):
            names = ", ".join(r[0] for r in recipe_list)
            raise ValueError(f"no recipe named {without!r} among {names} (or give 'bottom')")
        bare = Deck.from_recipes(*(kept or [["flat"]]), **parameters)
    options = _analysis_options(options)
    feature_folder, background_folder = _folders(directory)
    return Twins(run(full, feature_folder, **options), run(bare, background_folder, **options))


def run_plane(parts, without, layers, directory=None, ndiv=20, nstep=100, tref=1.0, **options):
    """Runs a plane from the sum of the fields in `parts` (a dict of names to twolayer.plane
    recipes' Datasets on one grid), with the layers `layers` (plane.Layers) and the deck's ndiv,
    nstep, tref, and the same run without the part named `without` ("bottom": the sum's bottom made
    flat, everything else kept). `options` are the simulator's, for both. Returns Twins."""
    from . import plane

    parts = dict(parts)
    if not parts:
        raise ValueError("a plane run needs at least one part")
    if without == BOTTOM:
        full = sum(parts.values())
        bare = full.copy(deep=True)
        bare["bottom"] = bare["bottom"] * 0.0
    elif without in parts:
        full = sum(parts.values())
        rest = [v for name, v in parts.items() if name != without]
        bare = sum(rest) if rest else full * 0.0
    else:
        raise ValueError(f"no part named {without!r} among {', '.join(parts)} (or give 'bottom')")
    grid = plane.Grid.of(next(iter(parts.values())))
    feature_folder, background_folder = _folders(directory)
    return Twins(run_plane_state(full, grid, layers, feature_folder, ndiv, nstep, tref, **options),
                 run_plane_state(bare, grid, layers, background_folder, ndiv, nstep, tref, **options))


def run_plane_state(state, grid, layers, directory, ndiv=20, nstep=100, tref=1.0, **options):
    """Runs the simulator on a plane from `state` (a Dataset of the plane recipes' fields): writes
    its --initial file and a deck of the layers (Nx = 2^(m+1) from the grid), runs, and returns
    open_run of the folder. The results go to run.nc with the potentials unless `options` name a
    NetCDF file."""
    from . import plane

    options = _analysis_options(options)
    folder = pathlib.Path(directory)
    folder.mkdir(parents=True, exist_ok=True)
    plane.write_initial(folder / "start.nc", state, grid)
    m = int(round(math.log2(grid.nx))) - 1
    deck = Deck(m=m, ndiv=ndiv, nstep=nstep, tref=tref, hupper=layers.h1, hlower=layers.h2, rhor=layers.r)
    return run(deck, folder, points_y=grid.ny, length_y=float(grid.length_y), initial="start.nc", **options)
