"""open_run: a run's results as one xarray.Dataset, from a run folder or a NetCDF file.

The dataset, whatever it was read from:
    eta, zeta (time, x)                 surface and interface elevations on the grid; time[0] is the
                                        initial state, then the end of every recorded step
    eta_hat (time_coefficients, wavenumber)
                                        the surface's Fourier coefficients at the start of every
                                        recorded step, on the kept wavenumbers in increasing order
    bottom (x)                          the bottom elevation
    step (time)                         the step each record ends (the initial state's first)
    eta_probe, zeta_probe (time, probe) the probes (--probe), probe = their positions x
    surface_mass, surface_flux, surface_energy (time)
                                        the energy record (--energy), NaN at time 0
    kinetic_energy_upper, ..., energy, volume_upper, volume_lower, filter_removed_energy[_total],
    absorbed_energy[_total], source_work[_total], stream_work[_total], energy_residual (time)
                                        the two-layer budget (--budget); unit 13 has none at time 0,
                                        a NetCDF file holds the initial state's budget
and, as attributes, the deck's parameters and every run option (option_NAME).

A run on an Nx x Ny grid (--points-y NY > 1) writes its NetCDF file only: the same names with a
dimension y before x (eta, zeta and the optional phi, psi on (time, y, x), bottom on (y, x)), the
probes' positions in y as the coordinate probe_y, and no Fourier coefficients. Text units are read
lazily (dask), so large runs open without being read into memory.

A run folder is read through the run's manifest (twolayer-run.json, docs/manifest.md): the times
and steps of the records are the ones it lists, and only the files it says the run wrote are read
(a unit an earlier run left in the folder is not). A run with the text units off is read from its
NetCDF file. A run continued in its folder reads as the run that never stopped: its manifest lists
every part's records, and a file that a continuation made afresh says after which step its records
begin (from_step). A manifest that is not one the simulator writes is refused with one sentence. A folder without a manifest (a run of an older version) is read as those versions
were: every unit present, times of every `output_every`-th step of DT, with a warning.
"""

import json
import pathlib
import re
import warnings

import dask.array as da
import numpy as np
import xarray as xr

from . import netcdf_check, records
from .deck import Deck

MANIFEST = "twolayer-run.json"  # written by the simulator in its working directory (docs/manifest.md)
METADATA = MANIFEST


def kept_indices(n):
    """Transform-order indices of the kept wavenumbers -N/4 .. N/4, in increasing order."""
    k = np.arange(-(n // 4), n // 4 + 1)
    return k % n, k


def model_times(dt, steps):
    """The model time after 0 .. steps steps as the simulator's clock keeps it: DT/2 added twice a
    step (the stage times), so that the times match the clock's to the bit."""
    return np.concatenate([[0.0], np.cumsum(np.full(2 * steps, 0.5 * dt))[1::2]])


def open_run(path, output_every=None):
    """The results of a run. `path` is a run folder (its manifest, the deck and the result files)
    or a NetCDF file. `output_every` (steps between records) is only for a folder without a
    manifest, written by an older version; it is 1 when not given. A NetCDF file the library cannot
    read raises netcdf_check.UnreadableFile (an OSError) naming it."""
    path = pathlib.Path(path)
    if path.is_dir():
        manifest = read_manifest(path)
        if manifest is None:
            warnings.warn(f"{path} has no {MANIFEST} (a run of an older version): its record times are taken "
                          f"as every {output_every or 1} steps of DT from the deck, and every unit in the "
                          "folder is read as this run's", stacklevel=2)
            return _open_old_folder(path, output_every)
        if output_every is not None:
            warnings.warn(f"output_every is ignored: the times of the records come from {path / MANIFEST}",
                          stacklevel=2)
        return _open_manifest_folder(path, manifest)
    if path.is_file():
        return open_netcdf(path)
    raise FileNotFoundError(f"no run folder or NetCDF file at {path}")


def read_manifest(folder):
    """The manifest of the run in `folder` as a dict, or None when the folder has none. A file that
    is not a manifest of format 1 as the simulator writes it (damaged, altered) raises ValueError
    with one sentence naming it and what is wrong."""
    path = pathlib.Path(folder) / MANIFEST
    if not path.is_file():
        return None
    try:
        manifest = json.loads(path.read_text(), parse_constant=_no_constant)
    except (UnicodeDecodeError, ValueError) as error:  # json.JSONDecodeError is a ValueError
        raise ValueError(f"{path} is not a run manifest: {error}") from None
    except RecursionError:
        raise ValueError(f"{path} is not a run manifest: its values are nested deeper than a manifest's") from None
    if not isinstance(manifest, dict) or manifest.get("format") != 1 or "records" not in manifest:
        raise ValueError(f"{path} is not a run manifest of format 1")
    problem = _manifest_problem(manifest)
    if problem:
        raise ValueError(f"{path} is not a readable run manifest: {problem}")
    return manifest


def _no_constant(name):
    raise ValueError(f"{name} is not a number a manifest holds")


_LAST_STEP = 2**31 - 1  # the simulator counts steps in an int


def _is_step(value):
    return isinstance(value, int) and not isinstance(value, bool) and 0 <= value <= _LAST_STEP


def _is_time(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool) and np.isfinite(value)


def _manifest_problem(m):
    """What makes the manifest `m` (a dict of format 1) one the reader cannot follow; empty when
    nothing does."""
    for name, kind in (("deck", dict), ("options", dict), ("files", list), ("start", dict), ("end", dict),
                       ("records", dict), ("status", str), ("version", str)):
        if not isinstance(m.get(name), kind):
            return f"its {name} is missing or not a {kind.__name__}"
    for name in ("start", "end"):
        if not _is_step(m[name].get("step")) or not _is_time(m[name].get("time")):
            return f"its {name} is not a step and a finite time"
    deck = m["deck"]
    if not isinstance(deck.get("file"), str) or not _is_step(deck.get("N")) or not _is_time(deck.get("DT")):
        return "its deck lacks the file, N or DT"
    for f in m["files"]:
        if not (isinstance(f, dict) and isinstance(f.get("name"), str) and isinstance(f.get("path"), str)):
            return "an entry of its files is not a name and a path"
        if "from_step" in f and not _is_step(f["from_step"]):
            return f"the from_step of {f['name']} is not a step"
    options = m["options"]
    if not isinstance(options.get("netcdf", ""), str) or not _is_step(options.get("points_y", 1)):
        return "its options netcdf or points_y are not of their kind"
    rec = m["records"]
    lists = [rec.get(name) for name in ("steps", "start_times", "times")]
    if not all(isinstance(values, list) for values in lists) or not _is_step(rec.get("count")):
        return "its records lack the count, steps, start_times or times"
    if not len(lists[0]) == len(lists[1]) == len(lists[2]) == rec["count"]:
        return "its record lists differ in length"
    steps = lists[0]
    if not all(_is_step(s) for s in steps) or not all(_is_time(t) for t in lists[1] + lists[2]):
        return "its records hold values that are not steps or finite times"
    if any(b <= a for a, b in zip([m["start"]["step"]] + steps, steps)):
        return "its recorded steps do not increase from its start"
    return ""


def written_files(folder, manifest):
    """The files the run wrote, by their names in the manifest ("unit 11", "the NetCDF file", ...),
    as paths (relative ones taken from the folder, the run's working directory)."""
    return {f["name"]: pathlib.Path(folder) / f["path"] for f in manifest["files"]}


def _units(files):
    found = (re.fullmatch(r"unit (\d+)", name) for name in files)
    return {int(m.group(1)): files[m.group(0)] for m in found if m}


def _unit(folder, number):
    return folder / f"fort.{number}"


def _deck_attributes(deck, source):
    return {**{k.upper() if k != "m" else "m": v for k, v in deck.parameters().items()},
            "DT": deck.dt, "points": deck.points, "source": str(source)}


def _attribute(value):
    if isinstance(value, bool):
        return int(value)
    return value if isinstance(value, (int, float, str)) else json.dumps(value)


def _manifest_attributes(manifest):
    attrs = {f"option_{k}": _attribute(v) for k, v in manifest["options"].items()}
    attrs.update({"version": manifest["version"], "run_status": manifest["status"]})
    if "message" in manifest:
        attrs["run_message"] = manifest["message"]
    return attrs


def _recorded(manifest, folder):
    """The steps, end and start times of the records the manifest lists, and the initial clock."""
    rec = manifest["records"]
    steps = np.array(rec["steps"], dtype=np.int64)
    times = np.array(rec["times"], dtype=float)
    starts = np.array(rec["start_times"], dtype=float)
    if manifest["status"] == "running":
        warnings.warn(f"{folder / MANIFEST} says the run is still running (or was killed): reading the "
                      f"{len(steps)} records it lists so far", stacklevel=3)
    start = manifest["start"]
    return steps, times, starts, int(start["step"]), float(start["time"])


def _from_steps(manifest):
    """The step after which each listed file's records begin, by its name: the run's start, or for
    a file a continuation made afresh beside the earlier parts' files, the step it continued from."""
    start = manifest["start"]["step"]
    return {f["name"]: f.get("from_step", start) for f in manifest["files"]}


def _open_manifest_folder(folder, manifest):
    files = written_files(folder, manifest)
    units = _units(files)
    steps, times, starts, first_step, first_time = _recorded(manifest, folder)
    from_step = _from_steps(manifest)
    netcdf = manifest["options"].get("netcdf", "")
    points_y = manifest["options"].get("points_y", 1)
    has_netcdf = bool(netcdf) and "the NetCDF file" in files
    if points_y > 1 and not has_netcdf:
        raise ValueError(f"{folder / MANIFEST}: a run on {points_y} points in y keeps its results in a NetCDF file "
                         "only, and this one lists none")
    # The grid records from the file that holds them from the run's start: the text units, else the
    # NetCDF file; when neither does (a continuation's own file beside the earlier parts'
    # every-step units), the records that file holds.
    whole = {name for name in ("unit 16", "the NetCDF file") if name in files and from_step[name] == first_step}
    from_netcdf = has_netcdf and (16 not in units or ("unit 16" not in whole and "the NetCDF file" in whole))
    if from_netcdf:
        ds = _open_netcdf_records(folder, manifest, files["the NetCDF file"], steps,
                                  from_step["the NetCDF file"], first_step)
    else:
        ds = _open_text_records(folder, manifest, units, steps, times, starts, first_time,
                                from_step.get("unit 16", first_step), from_step.get("unit 11", first_step))
    recorded_steps = ds["step"].values
    for number, reader in ((12, records.energy_records), (13, records.budget_records)):
        if number not in units or (number == 13 and "energy" in ds):
            continue
        table = reader(units[number])
        names = ("surface_mass", "surface_flux", "surface_energy") if number == 12 else \
            records.budget_names(table.shape[1])
        rows = recorded_steps - from_step[f"unit {number}"] - 1  # the every-step units: a row a step
        for c, name in enumerate(names, start=1):
            ds[name] = ("time", _along_time(table[:, c], rows, units[number]), {"units": "1"})
    if 17 in units and "eta_probe" not in ds:
        positions, table = records.probe_records(units[17])
        rows = recorded_steps - from_step["unit 17"] - 1
        ds = ds.assign_coords(probe=("probe", positions, {"long_name": "position of the probe", "units": "1"}))
        for offset, name, long_name in ((2, "eta_probe", "surface elevation at the probe"),
                                        (3, "zeta_probe", "interface elevation at the probe")):
            values = np.stack([_along_time(table[:, offset + 2 * p], rows, units[17])
                               for p in range(len(positions))], axis=-1) if len(positions) else \
                np.zeros((ds.sizes["time"], 0))
            ds[name] = (("time", "probe"), values, {"long_name": long_name, "units": "1"})
    ds.attrs.update(_manifest_attributes(manifest))
    return ds


def _along_time(column, rows, path):
    """An every-step unit's column at the records' steps (`rows`: their rows, negative for a record
    the unit does not hold: the initial state, or a step before the unit's part of the run), NaN
    where it holds none."""
    values = np.full(len(rows), np.nan)
    held = rows >= 0
    present = held & (rows < len(column))
    if not np.all(present[held]):
        warnings.warn(f"{path} holds {len(column)} records, fewer than the steps the run recorded", stacklevel=4)
    values[present] = column[rows[present]]
    return values


def _open_netcdf_records(folder, manifest, path, steps, file_from, first_step):
    """The NetCDF file's records, each with its step: the listed steps after `file_from` (the step
    its records follow), after the state at the run's start when the file holds it."""
    ds = open_netcdf(path)
    schedule = manifest.get("schedule")
    initial = file_from == first_step and (schedule.get("initial_state") is not False
                                           if isinstance(schedule, dict) else True)
    held = steps[steps > file_from]
    expected = len(held) + int(initial)
    found = ds.sizes.get("time", 0)
    if found > expected:
        raise ValueError(f"{path} holds {found} grid records, and {folder / MANIFEST} lists {expected}: it is not "
                         "the file the manifest describes (written again by another run?)")
    if found < expected:
        warnings.warn(f"{path} holds {found} grid records, {expected} listed in {folder / MANIFEST}: reading "
                      "those it holds", stacklevel=4)
    ds = ds.assign_coords(step=("time", np.concatenate([[first_step] if initial else [], held])[:found]
                                .astype(np.int64)))
    if "time_coefficients" in ds.dims and ds.sizes["time_coefficients"] > len(held):
        raise ValueError(f"{path} holds {ds.sizes['time_coefficients']} coefficient records, and "
                         f"{folder / MANIFEST} lists {len(held)}: it is not the file the manifest describes")
    return ds


def _open_text_records(folder, manifest, units, steps, times, starts, first_time, grid_from=None,
                       coefficients_from=None):
    deck_path = folder / manifest["deck"]["file"]
    deck = Deck.read(deck_path)
    n = deck.points
    listed = manifest["deck"]
    if listed["N"] != n or listed["DT"] != deck.dt:
        warnings.warn(f"{deck_path} is not the deck the run read (N = {n}, DT = {deck.dt!r}; the run had "
                      f"N = {listed['N']}, DT = {listed['DT']!r}): its initial state is not the run's",
                      stacklevel=4)
    first_step = manifest["start"]["step"]
    grid_from = first_step if grid_from is None else grid_from
    coefficients_from = first_step if coefficients_from is None else coefficients_from
    # The deck's state is the run's initial one when unit 16 holds the records from the start;
    # otherwise unit 16's rows are the records after the step it continued from.
    initial = grid_from == first_step
    held = steps > grid_from
    steps, times = steps[held], times[held]
    count = len(steps)
    eta, zeta = deck.eta[None, :], deck.zeta[None, :]
    if 16 in units:
        grid = records.lazy_rows(units[16], 2 * n)
        if grid.shape[0] < count:
            warnings.warn(f"{units[16]} holds {grid.shape[0]} records, {count} listed in the manifest: reading "
                          "those it holds", stacklevel=4)
            count = grid.shape[0]
        if initial:
            eta = da.concatenate([da.from_array(eta), grid[:count, 0::2]])
            zeta = da.concatenate([da.from_array(zeta), grid[:count, 1::2]])
        else:
            eta, zeta = grid[:count, 0::2], grid[:count, 1::2]
    else:
        count = 0
    data = {
        "eta": (("time", "x"), eta, {"long_name": "surface elevation", "units": "1"}),
        "zeta": (("time", "x"), zeta, {"long_name": "interface elevation", "units": "1"}),
        "bottom": (("x",), deck.bottom, {"long_name": "bottom elevation", "units": "1"}),
    }
    coords = {"x": ("x", deck.x, {"long_name": "horizontal position", "units": "1"}),
              "time": ("time", np.concatenate([[first_time] if initial else [], times[:count]]),
                       {"long_name": "model time at the end of the step", "units": "1"}),
              "step": ("time", np.concatenate([[first_step] if initial else [], steps[:count]]).astype(np.int64))}
    if 11 in units and units[11].stat().st_size > 0:
        _, n11 = records.coefficient_header(units[11])
        rows = records.lazy_rows(units[11], n11, complex_values=True, skip_lines=1)
        index, k = kept_indices(n11)
        starts = starts[np.asarray(manifest["records"]["steps"], dtype=np.int64) > coefficients_from]
        kept = min(rows.shape[0], len(starts))
        data["eta_hat"] = (("time_coefficients", "wavenumber"), rows[:kept, index],
                           {"long_name": "surface Fourier coefficients", "units": "1"})
        coords["wavenumber"] = ("wavenumber", k, {"long_name": "wavenumber", "units": "1"})
        coords["time_coefficients"] = ("time_coefficients", starts[:kept],
                                       {"long_name": "model time at the start of the step", "units": "1"})
    return xr.Dataset(data, coords=coords, attrs=_deck_attributes(deck, folder))


def _open_old_folder(folder, output_every):
    every = int(output_every or 1)
    deck = Deck.read(_unit(folder, 10))
    n, dt = deck.points, deck.dt

    grid_path = _unit(folder, 16)
    eta, zeta = deck.eta[None, :], deck.zeta[None, :]
    steps = 0
    if grid_path.is_file():
        grid = records.lazy_rows(grid_path, 2 * n)
        steps = grid.shape[0]
        if steps > 0:
            eta = da.concatenate([da.from_array(eta), grid[:, 0::2]])
            zeta = da.concatenate([da.from_array(zeta), grid[:, 1::2]])
    time = model_times(dt, every * steps)[::every]

    data = {
        "eta": (("time", "x"), eta, {"long_name": "surface elevation", "units": "1"}),
        "zeta": (("time", "x"), zeta, {"long_name": "interface elevation", "units": "1"}),
        "bottom": (("x",), deck.bottom, {"long_name": "bottom elevation", "units": "1"}),
    }
    coords = {"x": ("x", deck.x, {"long_name": "horizontal position", "units": "1"}),
              "time": ("time", time, {"long_name": "model time at the end of the step", "units": "1"})}

    coefficient_path = _unit(folder, 11)
    if coefficient_path.is_file() and coefficient_path.stat().st_size > 0:
        _, n11 = records.coefficient_header(coefficient_path)
        rows = records.lazy_rows(coefficient_path, n11, complex_values=True, skip_lines=1)
        index, k = kept_indices(n11)
        data["eta_hat"] = (("time_coefficients", "wavenumber"), rows[:, index],
                           {"long_name": "surface Fourier coefficients", "units": "1"})
        coords["wavenumber"] = ("wavenumber", k, {"long_name": "wavenumber", "units": "1"})
        starts = model_times(dt, every * rows.shape[0])[every - 1::every][:rows.shape[0]]
        coords["time_coefficients"] = ("time_coefficients", starts,
                                       {"long_name": "model time at the start of the step", "units": "1"})

    recorded = np.arange(1, steps + 1) * every - 1  # rows of the every-step units
    energy_path = _unit(folder, 12)
    if energy_path.is_file():
        energy = records.energy_records(energy_path)
        for c, name in enumerate(("surface_mass", "surface_flux", "surface_energy"), start=1):
            data[name] = (("time",), _along_time(energy[:, c], recorded, energy_path), {"units": "1"})

    budget_path = _unit(folder, 13)
    if budget_path.is_file():
        budget = records.budget_records(budget_path)
        for c, name in enumerate(records.budget_names(budget.shape[1]), start=1):
            data[name] = (("time",), _along_time(budget[:, c], recorded, budget_path), {"units": "1"})

    return xr.Dataset(data, coords=coords, attrs=_deck_attributes(deck, folder))


# A NetCDF file of the simulator holds the bottom as beta, and a complex variable (the surface
# coefficients) as its real and imaginary parts: NetCDF has no complex type.
BOTTOM_IN_FILE = "beta"


def complex_parts(name):
    """The names of a complex variable's real and imaginary parts in a NetCDF file."""
    return f"{name}_re", f"{name}_im"


def netcdf_sources(name, variable, names):
    """The variables of a NetCDF file (its variable names `names`) that open_run's variable `name`
    (`variable`) is read from; None when the file has none."""
    if name in names:
        return (name,)
    if name == "bottom" and BOTTOM_IN_FILE in names:
        return (BOTTOM_IN_FILE,)
    parts = complex_parts(name)
    if np.iscomplexobj(variable) and all(part in names for part in parts):
        return parts
    return None


def open_netcdf(path, checked=False):
    """A NetCDF file of the simulator as open_run's dataset; the file is checked first (in a child
    process: netcdf_check) unless `checked` says that was done."""
    if not checked:
        netcdf_check.check(path)
    ds = xr.open_dataset(path, chunks={})
    re, im = complex_parts("eta_hat")
    if re in ds and im in ds:
        eta_hat = ds[re] + 1j * ds[im]
        eta_hat.attrs = {"long_name": "surface Fourier coefficients", "units": "1"}
        ds = ds.drop_vars([re, im]).assign(eta_hat=eta_hat)
    if BOTTOM_IN_FILE in ds and "bottom" not in ds:
        ds = ds.rename({BOTTOM_IN_FILE: "bottom"})
    if "probe_y" in ds.data_vars:  # a plane's probes: their y beside their x
        ds = ds.set_coords("probe_y")
    if "wavenumber" in ds.dims:
        n = ds.sizes["wavenumber"]
        k = ds["wavenumber"].values
        if n > 1 and not np.all(np.diff(k) > 0):  # transform order, truncated band included
            index, _ = kept_indices(n)
            ds = ds.isel(wavenumber=index)
            ds = ds.assign_coords(wavenumber=("wavenumber", np.arange(-(n // 4), n // 4 + 1), ds["wavenumber"].attrs))
    return ds
