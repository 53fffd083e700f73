"""A sweep's members: the axes checked before anything runs, and whether a member's file is complete.

A member's file counts as its result only if it opens and holds what the member's settings say
its run writes: the settings as attributes, the grid, the records of every step, and the record
the sweep seals into it (seal): what the run was made of (its deck, every option, the programs'
versions), compared whole with what the member is made of now, and a digest of its values, which
finds values changed since. The one judgement is member_problem.
"""

import difflib
import hashlib
import json
import math
import numbers
import os
import pathlib
import re

from . import netcdf_check, programs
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
WRITTEN_FILES = ("save_state", "manifest")

# Options the sweep gives every member's run itself: neither an axis nor an option of the sweep.
SWEEP_SETS = {"netcdf": "the sweep writes each member's NetCDF file itself, DIRECTORY/<member>.nc",
              "text": "a member's run writes its NetCDF file alone (text off)",
              "points": "a member's grid comes from its deck's m",
              "help": "it has the simulator print its help instead of running",
              "version": "it has the simulator print its version instead of running"}

# The attributes the sweep adds to a member's file once its run has succeeded (seal): what the run
# was made of (JSON) and the SHA-256 digest of the file's values.
INPUTS_ATTRIBUTE = "sweep_member_inputs"
DIGEST_ATTRIBUTE = "sweep_member_values_sha256"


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
        position = (at[index or 0], option)
        for other, taken in positions.items():
            if taken == position:
                raise SweepError(f"axes {other} and {axis} are one option, --{option} of the "
                                 f"{recipe} recipe at position {position[0]} of the deck: sweep it once")
        positions[axis] = position
    return positions


def option_key(name):
    """A simulator option's name as a keyword: source-strength and source_strength are source_strength."""
    return name.replace("-", "_")


def _option_problem(what, key):
    """Why `key` (an option's keyword name) cannot be one of a member's simulator options, or None."""
    if key in SWEEP_SETS:
        return f"{what}: {SWEEP_SETS[key]}; it cannot be given"
    if key in DECK_PARAMETERS:
        return f"{what}: {key} is a deck parameter: give it in the base deck, or sweep it as the axis {key}"
    flag = key.replace("_", "-")
    known = programs.simulator_options()
    if flag not in known:
        near = difflib.get_close_matches(flag, sorted(known), n=1)
        return f"{what}: the simulator has no option --{flag}" + (f" (did you mean --{near[0]}?)" if near else "")
    return None


def checked_options(options, axes):
    """The options of every member, named as keywords (source_strength); SweepError for an option
    or an option axis the simulator does not have or the sweep sets itself, an option given twice
    under two spellings, and two axes over one option (source_strength and source-strength)."""
    checked, spelled = {}, {}
    for name, value in dict(options or {}).items():
        key = option_key(str(name))
        problem = _option_problem(f"option {name}", key)
        if problem:
            raise SweepError(problem)
        if key in checked:
            raise SweepError(f"options {spelled[key]} and {name} are one option, --{key.replace('_', '-')}: give it once")
        checked[key], spelled[key] = value, name
    axes_of = {}
    for axis in axes:
        if axis in DECK_PARAMETERS or "." in axis:
            continue
        key = option_key(axis)
        problem = _option_problem(f"axis {axis}", key)
        if problem:
            raise SweepError(problem)
        if key in axes_of:
            raise SweepError(f"axes {axes_of[key]} and {axis} are one option, --{key.replace('_', '-')}: sweep it once")
        axes_of[key] = axis
    return checked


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


def describe_base(base):
    """The base deck as a sweep records it: its recipes (each as the deck tool's words in one string)
    and parameters, or the SHA-256 digest of a deck's text and its parameters."""
    if hasattr(base, "recipes"):
        return {"recipes": [r if isinstance(r, str) else " ".join(str(w) for w in r) for r in base.recipes],
                "parameters": dict(base.parameters)}
    return {"deck_sha256": hashlib.sha256(base.text().encode()).hexdigest(), "parameters": base.parameters()}


def member_inputs(described, recipe_list, options, values):
    """What a member's result depends on but the programs' versions (which the run adds, seal): the
    base as described (describe_base) with the member's recipes (`recipe_list`, None for a deck) and
    deck parameters, and every option of its run by keyword name; as JSON reads it back."""
    deck = {**described, "parameters": {**described["parameters"],
                                        **{k: v for k, v in values.items() if k in DECK_PARAMETERS}}}
    if recipe_list is not None:
        deck["recipes"] = [r if isinstance(r, str) else " ".join(str(w) for w in r) for r in recipe_list]
    run_options = {option_key(k): v for k, v in options.items()}
    return json.loads(json.dumps({"deck": deck, "options": run_options}, default=str, sort_keys=True))


def program_versions(recipes):
    """The versions of the programs a member's run uses (the deck tool's too for recipes)."""
    names = ("twolayer", "twolayer-deck") if recipes else ("twolayer",)
    return {name: programs.version(name) for name in names}


def _flat(value, prefix=""):
    if isinstance(value, dict) and value:
        flat = {}
        for key, item in value.items():
            flat.update(_flat(item, f"{prefix}.{key}" if prefix else str(key)))
        return flat
    return {prefix: value}


def differences(recorded, wanted):
    """What differs between two descriptions (nested tables), one phrase per setting:
    "options.filter = 'smooth', now 'off'"."""
    old, new = _flat(recorded), _flat(wanted)
    missing = object()
    found = []
    for key in sorted(old.keys() | new.keys()):
        before, now = old.get(key, missing), new.get(key, missing)
        # 2 and 2.0 give one run; True and 1 do not (a flag, an option's value).
        if before != now or isinstance(before, bool) != isinstance(now, bool):
            found.append(f"{key} = " + ("none" if before is missing else repr(before)) + ", now "
                         + ("none" if now is missing else repr(now)))
    return found


def seal(path, inputs):
    """Adds to the member's file, once its run has succeeded and before it is renamed into place,
    what its run was made of (`inputs` with the programs' versions) and the digest of its values."""
    import netCDF4
    from xarray.backends.locks import HDF5_LOCK

    from .combine import quiet_hdf5_in_this_thread

    quiet_hdf5_in_this_thread()
    with HDF5_LOCK, netCDF4.Dataset(path, "a") as f:
        f.setncattr(INPUTS_ATTRIBUTE, json.dumps(inputs, sort_keys=True))
        f.setncattr(DIGEST_ATTRIBUTE, netcdf_check.values_digest(f))


def _same(recorded, wanted):
    if isinstance(wanted, bool) or not isinstance(wanted, (numbers.Real, str)):
        return True  # not a value an attribute records as given
    if isinstance(wanted, str):
        return str(recorded) == wanted
    try:
        return float(recorded) == float(wanted)
    except (TypeError, ValueError):
        return False


def member_problem(summary, settings, inputs=None):
    """Why a member's file (its netcdf_check summary with the digest of its values, or the reason it
    does not open) is not the member's complete result; None when it is. `inputs`: what the member
    is made of (member_inputs with "programs", the versions), compared with the file's record."""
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
    plain = settings.get("output_every") in (None, 1) and not settings.get("output_interval") and not settings.get(
        "restart")
    if steps is not None and plain and dimensions["time"] != int(steps) + 1:
        return f"its file holds {dimensions['time']} times, the member's run writes {int(steps) + 1}"
    if inputs is None:
        return None
    if INPUTS_ATTRIBUTE not in attributes or DIGEST_ATTRIBUTE not in attributes:
        return "its file does not record what its run was made of (an earlier version of the sweep wrote it)"
    try:
        recorded = json.loads(attributes[INPUTS_ATTRIBUTE])
    except (TypeError, ValueError):
        return "its file's record of what its run was made of does not read"
    changed = differences(recorded, inputs)
    if changed:
        return f"its run was made of other settings: {'; '.join(changed[:3])}" + (
            f" and {len(changed) - 3} more" if len(changed) > 3 else "")
    if summary.get("digest") != attributes[DIGEST_ATTRIBUTE]:
        return "its values are not those its run wrote (their digest differs: the file was changed since)"
    return None
