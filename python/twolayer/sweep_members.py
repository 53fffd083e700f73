"""A sweep's members: the axes checked before anything runs, and whether a member's file is complete.

A member's file counts as its result only if it opens and holds what the member's settings say
its run writes: the settings as attributes, the grid, and the records of every step. The one
judgement is member_problem; a run's manifest, where one is written, states the same facts (and
the records of any schedule) and would be read there.
"""

import math
import numbers
import os
import pathlib
import re

from . import recipes as recipe_calls
from .sweep_folder import WORK_NAME, SweepError

# More members than this are refused: each is a task the client and the scheduler hold (about
# 5 KiB of the client's memory each), and the sweep's folder gets a file per member.
MAX_MEMBERS = 100_000

DECK_PARAMETERS = ("m", "ndiv", "nstep", "tref", "hupper", "hlower", "rhor")

# A member's setting -> the attribute of the NetCDF file that records it.
ATTRIBUTES = {"m": "m", "ndiv": "NDIV", "nstep": "NSTEP", "tref": "TREF", "hupper": "HUPPER", "hlower": "HLOWER",
              "rhor": "RHOR", "order": "order", "stream": "USTRM", "omega": "OMEGA", "source_strength": "QSRC",
              "source_z": "YSRC", "window": "window"}

# Options naming a file the run writes (relative to the member's work folder).
WRITTEN_FILES = ("save_state",)


# An axis over a recipe's option: RECIPE.OPTION, or RECIPE[i].OPTION for the i-th recipe of that
# name (counting from 0) in a deck with several.
_RECIPE_AXIS = re.compile(r"^([a-z]+)(?:\[(\d+)\])?\.([a-z][a-z_-]*)$")


def recipe_axis(name):
    """(recipe, index or None, option) of an axis over a recipe's option, None for another axis."""
    match = _RECIPE_AXIS.match(name)
    if match is None:
        return None
    recipe, index, option = match.groups()
    return recipe, None if index is None else int(index), option.replace("_", "-")


def recipe_positions(recipe_list, axes):
    """Axis name -> (position of its recipe in `recipe_list`, option) for the axes over a recipe's
    option; SweepError for an axis naming a recipe the deck lacks (or one of several without its
    index) or an option the recipe does not have."""
    words = [r.split() if isinstance(r, str) else [str(w) for w in r] for r in recipe_list]
    names = [w[0] if w else "" for w in words]
    positions = {}
    for axis in axes:
        parsed = recipe_axis(axis)
        if parsed is None:
            if "." in axis:  # no deck parameter or simulator option has one
                raise SweepError(f"axis {axis}: name a recipe's option RECIPE.OPTION or RECIPE[i].OPTION, "
                                 "e.g. packet.amplitude or packet[1].carrier")
            continue
        recipe, index, option = parsed
        options = recipe_calls.options_of(recipe)
        if options is None:
            raise SweepError(f"axis {axis}: there is no recipe {recipe}")
        if option not in options:
            raise SweepError(f"axis {axis}: the recipe {recipe} has no option {option} "
                             f"(it has {', '.join(options) or 'none'})")
        at = [i for i, n in enumerate(names) if n == recipe]
        if not at:
            raise SweepError(f"axis {axis}: the deck has no {recipe} recipe")
        if index is None and len(at) > 1:
            raise SweepError(f"axis {axis}: the deck has {len(at)} {recipe} recipes; name one, "
                             f"{recipe}[0].{option} to {recipe}[{len(at) - 1}].{option}")
        if index is not None and index >= len(at):
            raise SweepError(f"axis {axis}: the deck has {len(at)} {recipe} recipe{'s' if len(at) > 1 else ''}, "
                             f"counted from 0")
        positions[axis] = (at[index or 0], option)
    return positions


def member_recipes(recipe_list, positions, values):
    """The recipe list of a member: each axis's option set to the member's value in its recipe."""
    changed = list(recipe_list)
    for axis, (at, option) in positions.items():
        changed[at] = recipe_calls.with_option(changed[at], option, values[axis])
    return changed


def checked_axes(axes):
    """The axes as name -> list of values; SweepError for what gives no sweep or a wrong one: a
    value where a list belongs, an empty list, a value given twice (1e-5 and 0.00001 are one),
    more than MAX_MEMBERS combinations."""
    if not isinstance(axes, dict) or not axes:
        raise SweepError(f"the axes must be a table of name = [values], not {axes!r}")
    checked = {}
    for name, values in axes.items():
        if not isinstance(name, str) or not name:
            raise SweepError(f"an axis is named {name!r}: name it with a deck parameter, a simulator option "
                            "or a recipe's option (packet.amplitude)")
        if isinstance(values, (str, bytes, dict)) or not hasattr(values, "__iter__"):
            raise SweepError(f"axis {name}: give a list of values, e.g. {name} = [{values!r}], not {values!r}")
        values = list(values)
        if not values:
            raise SweepError(f"axis {name} has no values")
        checked[name] = values
    count = math.prod(len(v) for v in checked.values())
    if count > MAX_MEMBERS:
        raise SweepError(f"the axes give {count} members, more than the {MAX_MEMBERS} a sweep runs; "
                         "split it into several sweeps")
    for name, values in checked.items():
        seen = {}  # equal numbers hash alike: 1 and 1.0, 1e-5 and 0.00001
        for v in values:
            if not isinstance(v, (numbers.Real, str)):
                raise SweepError(f"axis {name}: {v!r} is not a number or a word")
            if isinstance(v, numbers.Real) and not math.isfinite(v):
                raise SweepError(f"axis {name}: {v!r} is not a finite number")
            if v in seen:
                raise SweepError(f"axis {name} gives the value {v!r} twice (also as {seen[v]!r}): each member once")
            seen[v] = v
    return checked


def distinct_names(members):
    """SweepError when two members would write one file (values apart that print alike)."""
    seen = {}
    for m in members:
        if m.name in seen:
            raise SweepError(f"members {seen[m.name]} and {m.values} would write the same file {m.name}.nc")
        seen[m.name] = m.values


def written_files_problem(directory, member_options):
    """SweepError when a member's run would write a file (save_state) outside the sweep folder, or
    two members the same file. `member_options`: name -> that member's run options."""
    directory = pathlib.Path(directory)
    owners = {}
    for name, options in member_options.items():
        for option in WRITTEN_FILES:
            if not options.get(option):
                continue
            # Relative paths are taken in the member's work folder, as the run takes them.
            path = pathlib.Path(os.path.normpath(directory / WORK_NAME / name / str(options[option])))
            if not path.is_relative_to(directory):
                raise SweepError(f"{option} = {options[option]!r} of member {name} writes outside the sweep folder "
                                 f"{directory}: give a path inside it")
            if path in owners:
                raise SweepError(f"{option} = {options[option]!r}: members {owners[path]} and {name} would write "
                                 "the same file")
            owners[path] = name


def member_settings(deck_parameters, options, values):
    """What is known of a member's run: the base deck's parameters (those given), the options of
    every member and the member's values."""
    settings = {**deck_parameters, **options, **values}
    if "m" in settings:
        settings["points"] = 2 ** (int(settings["m"]) + 1)
    return settings


def _same(recorded, wanted):
    if isinstance(wanted, bool) or not isinstance(wanted, (numbers.Real, str)):
        return True  # not a value an attribute records as given
    if isinstance(wanted, str):
        return str(recorded) == wanted
    try:
        return float(recorded) == float(wanted)
    except (TypeError, ValueError):
        return False


def member_problem(summary, settings):
    """Why a member's file (its netcdf_check summary, or the reason it does not open) is not the
    member's complete result; None when it is."""
    if isinstance(summary, str):
        return f"its file does not open ({summary})"
    dimensions, attributes = summary["dimensions"], summary["attributes"]
    for name in ("time", "x"):
        if name not in dimensions:
            return f"its file has no dimension {name}"
    for setting, attribute in ATTRIBUTES.items():
        if setting not in settings:
            continue
        if attribute not in attributes:
            return f"its file does not record {attribute}"
        if not _same(attributes[attribute], settings[setting]):
            return f"its file holds a run of {attribute} = {attributes[attribute]}, the member's is {settings[setting]}"
    if "points" in settings and dimensions["x"] != settings["points"]:
        return f"its file holds {dimensions['x']} grid points, the member's run {settings['points']}"
    steps = settings.get("steps", settings.get("nstep"))
    # Records of every step (the default schedule) from step 1: a time per step and the initial one.
    # A run whose step adapts (adaptive) takes as many steps as its flow asks, not NSTEP.
    plain = settings.get("output_every") in (None, 1) and not settings.get("output_interval") and not settings.get(
        "restart") and not settings.get("adaptive")
    if steps is not None and plain and dimensions["time"] != int(steps) + 1:
        return f"its file holds {dimensions['time']} times, the member's run writes {int(steps) + 1}"
    return None
