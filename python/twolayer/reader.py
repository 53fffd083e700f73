"""open_run: a run's results as one xarray.Dataset, from a run folder (text units) or a NetCDF file.

The dataset, whatever it was read from:
    eta, zeta (time, x)                 surface and interface elevations on the grid; time 0 is the
                                        initial state, then the end of every recorded step
    eta_hat (time_coefficients, wavenumber)
                                        the surface's Fourier coefficients at the start of every
                                        recorded step, on the kept wavenumbers in increasing order
    bottom (x)                          the bottom elevation
    surface_mass, surface_flux, surface_energy (time)
                                        the energy record (--energy), NaN at time 0
    kinetic_energy_upper, ..., energy, volume_upper, volume_lower, filter_removed_energy[_total],
    absorbed_energy[_total], source_work[_total], stream_work[_total], energy_residual (time)
                                        the two-layer budget (--budget): unit 13, NaN at time 0;
                                        a NetCDF file holds the initial state's budget at time 0
and, as attributes, the deck's parameters and every run option known. Text units are read lazily
(dask), so large runs open without being read into memory.
"""

import json
import pathlib

import dask.array as da
import numpy as np
import xarray as xr

from . import netcdf_check, records
from .deck import Deck

METADATA = "twolayer-run.json"  # written by twolayer.run beside the units: the options of the run


def kept_indices(n):
    """Transform-order indices of the kept wavenumbers -N/4 .. N/4, in increasing order."""
    k = np.arange(-(n // 4), n // 4 + 1)
    return k % n, k


def model_times(dt, steps):
    """The model time after 0 .. steps steps as the simulator's clock keeps it: DT/2 added twice a
    step (the stage times), so that the times match the clock's to the bit."""
    return np.concatenate([[0.0], np.cumsum(np.full(2 * steps, 0.5 * dt))[1::2]])


def open_run(path, output_every=None):
    """The results of a run. `path` is a run folder (fort.10 and the result units) or a NetCDF file.
    `output_every` (steps between records) is taken from the run's metadata when it has some, and
    is 1 otherwise. A NetCDF file the library cannot read raises netcdf_check.UnreadableFile (an
    OSError) naming it."""
    path = pathlib.Path(path)
    if path.is_dir():
        return _open_folder(path, output_every)
    if path.is_file():
        return open_netcdf(path)
    raise FileNotFoundError(f"no run folder or NetCDF file at {path}")


def _metadata(folder):
    meta = folder / METADATA
    return json.loads(meta.read_text()) if meta.is_file() else {}


def _unit(folder, number):
    return folder / f"fort.{number}"


def _open_folder(folder, output_every):
    meta = _metadata(folder)
    options = meta.get("options", {})
    every = int(output_every or options.get("output_every", 1))
    deck = Deck.read(_unit(folder, 10))
    n, dt = deck.points, deck.dt
    x = deck.x

    grid_path = _unit(folder, 16)
    grid = records.lazy_rows(grid_path, 2 * n) if grid_path.is_file() else da.from_array(np.zeros((0, 2 * n)))
    steps = grid.shape[0]
    eta = da.concatenate([da.from_array(deck.eta[None, :]), grid[:, 0::2]])
    zeta = da.concatenate([da.from_array(deck.zeta[None, :]), grid[:, 1::2]])
    time = model_times(dt, every * steps)[::every]

    data = {
        "eta": (("time", "x"), eta, {"long_name": "surface elevation", "units": "1"}),
        "zeta": (("time", "x"), zeta, {"long_name": "interface elevation", "units": "1"}),
        "bottom": (("x",), deck.bottom, {"long_name": "bottom elevation", "units": "1"}),
    }
    coords = {"x": ("x", x, {"long_name": "horizontal position", "units": "1"}),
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

    energy_path = _unit(folder, 12)
    if energy_path.is_file():
        energy = records.energy_records(energy_path)
        for c, name in enumerate(("surface_mass", "surface_flux", "surface_energy"), start=1):
            values = np.full(steps + 1, np.nan)
            count = min(steps, len(energy))
            values[1:count + 1] = energy[:count, c]
            data[name] = (("time",), values, {"units": "1"})

    budget_path = _unit(folder, 13)
    if budget_path.is_file():
        budget = records.budget_records(budget_path)
        recorded = budget[every - 1::every][:steps]  # unit 13 holds every step, the grid the schedule's
        for c, name in enumerate(records.BUDGET_NAMES[:budget.shape[1] - 1], start=1):
            values = np.full(steps + 1, np.nan)
            values[1:len(recorded) + 1] = recorded[:, c]
            data[name] = (("time",), values, {"units": "1"})

    attrs = {**{k.upper() if k != "m" else "m": v for k, v in deck.parameters().items()},
             "DT": dt, "points": n, "source": str(folder)}
    attrs.update({f"option_{k}": _attribute(v) for k, v in options.items()})
    return xr.Dataset(data, coords=coords, attrs=attrs)


def _attribute(value):
    return value if isinstance(value, (int, float, str)) else json.dumps(value)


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
    if "wavenumber" in ds.dims:
        n = ds.sizes["wavenumber"]
        k = ds["wavenumber"].values
        if n > 1 and not np.all(np.diff(k) > 0):  # transform order, truncated band included
            index, _ = kept_indices(n)
            ds = ds.isel(wavenumber=index)
            ds = ds.assign_coords(wavenumber=("wavenumber", np.arange(-(n // 4), n // 4 + 1), ds["wavenumber"].attrs))
    return ds
