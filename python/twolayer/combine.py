"""The complete members of a sweep as one dataset with one dimension per sweep axis.

Members of a sweep over physical parameters (density ratio, order, amplitude, ...) write files of
one layout: the same variables, times and grid. Their dataset is built from the first member's,
opened by open_run, and from each other member's file only its coordinates and attributes,
checked against the first's: the values of every member stay in its file and are read when asked
for (dask). That costs a few milliseconds a member against about ten for opening each with xarray.
Members whose files differ in layout (a sweep of the grid, of the time step or of the step count)
are put side by side along the axes instead, over the union of their times and grid points. Times
are put at whole steps (exact_times), so that one instant is one time whichever step led to it.
"""

import ctypes
import functools
import os
import threading

import dask.array as da
import netCDF4
import numpy as np
import xarray as xr
from dask.base import tokenize
from xarray.backends import CachingFileManager
from xarray.backends.locks import HDF5_LOCK

from . import netcdf_check
from .reader import netcdf_sources, open_netcdf


def exact_times(ds):
    """The dataset with its record times (time, time_coefficients) at whole steps of the time step
    DT = TREF / NDIV, as step * TREF / NDIV: the model clock adds DT step by step and drifts from
    that by rounding (0.49999999999999994 for 5 steps of 0.1), so that runs of different steps or
    grids would list one instant twice. Every record is taken at the end (or start) of a step,
    whatever the schedule (every K steps, or the first step at or after each interval T); times
    further than ROUNDING of a step from a whole step are left as they are."""
    try:
        ndiv, tref = int(ds.attrs["NDIV"]), float(ds.attrs["TREF"])
    except (KeyError, TypeError, ValueError):
        return ds
    if ndiv < 1 or not tref > 0:
        return ds
    changed = {}
    for name in ("time", "time_coefficients"):
        if name not in ds.coords:
            continue
        times = ds[name].values.astype(float)
        steps = np.round(times * ndiv / tref)
        if np.all(np.abs(times * ndiv / tref - steps) <= ROUNDING):
            changed[name] = (name, steps * tref / ndiv, ds[name].attrs)
    return ds.assign_coords(changed) if changed else ds


# The drift of the model clock over a run is a few ulps a step (1e-16 relative): a millionth of a
# step is far above it and far below the half step that would take a record to another step.
ROUNDING = 1e-6


def member_dataset(member, axes):
    """A complete member's result (lazily read, times at whole steps) with one dimension of length
    1 per sweep axis."""
    ds = exact_times(open_netcdf(member.path, checked=True))
    return ds.expand_dims({name: [member.values[name]] for name in axes})


def combine_datasets(datasets, names=None):
    """Member datasets (member_dataset) as one dataset along the sweep axes `names` (default: every
    dimension they have in common of length 1 in each); None when there are none or they do not
    align. Members of different times or grids are put side by side along the axes, their times and
    grid points the union of theirs (NaN where a member has no record); a combination of values no
    member gives (a failed member) is NaN too."""
    if not datasets:
        return None
    if names is None:
        names = [d for d in datasets[0].dims if all(ds.sizes.get(d) == 1 for ds in datasets)]
    try:
        return _nested(datasets, list(names))
    except (ValueError, TypeError):
        return None


def _nested(datasets, names):
    """The datasets concatenated along names[0], each group of one value of it along the others."""
    if not names:
        return datasets[0]
    first, rest = names[0], names[1:]
    groups = {}
    for ds in datasets:
        groups.setdefault(ds[first].values[0], []).append(ds)
    try:
        keys = sorted(groups)
    except TypeError:  # values that do not order: in the order the members come
        keys = list(groups)
    return xr.concat([_nested(groups[k], rest) for k in keys], dim=first, data_vars="all", coords="minimal",
                     compat="override", join="outer", combine_attrs="drop_conflicts")


def combine(members, axes):
    """The complete members' results (those with a path) as one dataset with one dimension per sweep
    axis, its values in increasing order; None when there are none or they do not align. A file the
    NetCDF library cannot read raises netcdf_check.UnreadableFile naming it (the files are checked
    before any is opened here: netcdf_check)."""
    complete = [m for m in members if m.path]
    if not complete:
        return None
    netcdf_check.check(*(m.path for m in complete))
    stacked = _stacked(complete, axes)
    if stacked is not None:
        return stacked
    return combine_datasets([member_dataset(m, axes) for m in complete], list(axes))


class _FileVariable:
    """A variable of a member's NetCDF file as an array dask can slice, read through xarray's cache
    of open files (under the lock xarray's readers of HDF5 files share). A complex variable is read
    from its real and imaginary parts."""

    def __init__(self, file, sources, shape, dtype):
        self.file, self.sources, self.shape, self.dtype = file, sources, shape, np.dtype(dtype)
        self.ndim = len(shape)

    def __getitem__(self, key):
        quiet_hdf5_in_this_thread()
        with HDF5_LOCK:
            f = _opened(self.file)
            parts = [np.asarray(f.variables[name][key]) for name in self.sources]
        return (parts[0] + 1j * parts[1] if len(parts) == 2 else parts[0]).astype(self.dtype, copy=False)


# HDF5 keeps its error settings per thread. The NetCDF library turns the printing of errors off in
# the thread where it starts, but in another thread (dask's, where a file is opened again
# once xarray's cache of open files, 128 by default, has let it go) every opening prints dozens of
# lines of "HDF5-DIAG" for look-ups that fail by design (of optional attributes): a sweep of
# hundreds of members would bury its own output. The reads turn the printing off in their
# thread first, as the NetCDF library does in its own.
_thread = threading.local()


@functools.cache
def _hdf5_library():
    """The HDF5 library this process has loaded (the one beneath netCDF4), or None."""
    try:
        with open("/proc/self/maps") as maps:
            paths = {line.split()[-1] for line in maps if "/libhdf5" in line and "_hl" not in line}
    except OSError:
        return None
    for path in sorted(paths):
        try:
            return ctypes.CDLL(path)
        except OSError:
            continue
    return None


def quiet_hdf5_in_this_thread():
    if getattr(_thread, "quiet", False):
        return
    _thread.quiet = True
    library = _hdf5_library()
    if library is not None:
        library.H5Eset_auto2(ctypes.c_int64(0), None, None)  # H5E_DEFAULT: this thread's error stack


def _opened(file):
    """The open netCDF4.Dataset of a CachingFileManager, raw values (no masking of fill values)."""
    f = file.acquire()
    f.set_auto_mask(False)
    return f


def _same(a, b):
    return np.array_equal(a, b) if isinstance(a, np.ndarray) or isinstance(b, np.ndarray) else a == b


def _merged_attributes(attribute_sets):
    """Attributes of all members, those with different values in different members left out."""
    merged, conflicting = {}, set()
    for attributes in attribute_sets:
        for key, value in attributes.items():
            if key in conflicting:
                continue
            if key in merged and not _same(merged[key], value):
                del merged[key]
                conflicting.add(key)
            else:
                merged.setdefault(key, value)
    return merged


def _stacked(members, axes):
    """The members' dataset when their files share the first member's layout and they fill the
    sweep's axes, each combination once; None otherwise."""
    names = list(axes)
    try:
        values = {n: sorted(set(m.values[n] for m in members)) for n in names}
    except TypeError:  # values along an axis that do not order
        return None
    by_values = {tuple(m.values[n] for n in names): m for m in members}
    if len(by_values) != len(members) or len(members) != np.prod([len(v) for v in values.values()]):
        return None

    template = open_netcdf(members[0].path, checked=True)
    try:
        index_coordinates = {name: template[name].values for name in template.dims if name in template.coords}
        layout = dict(template.data_vars)
        attribute_sets, files = [], {}
        for m in members:
            # Opened here, in this thread, and kept in xarray's cache of open files for the reads:
            # the library (HDF5) reports its internal look-ups on standard error in a thread that
            # opens a file without having set it up.
            file = CachingFileManager(netCDF4.Dataset, m.path, mode="r")
            with HDF5_LOCK:
                f = _opened(file)
                if any(name not in f.dimensions or len(f.dimensions[name]) != size
                       for name, size in template.sizes.items()):
                    return None
                if not all(name in f.variables and np.array_equal(f.variables[name][:], coordinate)
                           for name, coordinate in index_coordinates.items()):
                    return None
                sources = {name: netcdf_sources(name, variable, f.variables) for name, variable in layout.items()}
                if any(s is None for s in sources.values()):
                    return None
                attribute_sets.append({key: f.getncattr(key) for key in f.ncattrs()})
            stat = os.stat(m.path)
            files[m.name] = (file, sources, tokenize(m.path, stat.st_mtime_ns, stat.st_size))
    finally:
        template.close()

    def member_array(m, name, variable):
        file, sources, token = files[m.name]
        lazy = _FileVariable(file, sources[name], variable.shape, variable.dtype)
        return da.from_array(lazy, chunks=variable.chunks or variable.shape, name=f"twolayer-{name}-{token}",
                             meta=np.empty((0,) * variable.ndim, variable.dtype))

    def nested(name, variable, prefix=()):
        """The variable stacked along the axes from the one at `prefix` on."""
        if len(prefix) == len(names):
            return member_array(by_values[prefix], name, variable)
        return da.stack([nested(name, variable, prefix + (v,)) for v in values[names[len(prefix)]]])

    data = {name: (tuple(names) + variable.dims, nested(name, variable), variable.attrs)
            for name, variable in layout.items()}
    coords = {**{n: (n, values[n]) for n in names}, **{n: template[n].variable for n in template.coords}}
    return exact_times(xr.Dataset(data, coords=coords, attrs=_merged_attributes(attribute_sets)))
