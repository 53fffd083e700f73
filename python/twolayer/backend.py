"""xarray's way to a run: xr.open_dataset(path, engine="twolayer") and
xr.open_mfdataset(paths, engine="twolayer") give what twolayer.open_run gives, for a run folder or
a run's NetCDF file, a row or a plane. The engine is registered under the entry points group
"xarray.backends" (pyproject.toml for the wheel; the package's dist-info folder beside it for the
Debian package, cmake --install and the repository's python/ folder on PYTHONPATH)."""

import pathlib

from xarray.backends import BackendEntrypoint

from .reader import MANIFEST, open_run


class TwolayerBackend(BackendEntrypoint):
    """open_run as an xarray engine; drop_variables is honoured, the rest of open_run's reading
    (the manifest's times and steps, the lazily read text units) is its own."""

    description = "the results of a twolayer run: a run folder (through its manifest) or its NetCDF file"
    url = "https://twolayer.local/docs/python.md"
    open_dataset_parameters = ("filename_or_obj", "drop_variables")

    def open_dataset(self, filename_or_obj, *, drop_variables=None):
        ds = open_run(pathlib.Path(filename_or_obj))
        if drop_variables:
            ds = ds.drop_vars(drop_variables, errors="ignore")
        return ds

    def guess_can_open(self, filename_or_obj):
        """A run folder (it holds the run's manifest); NetCDF files are left to the NetCDF engines
        unless engine="twolayer" is asked for."""
        try:
            return (pathlib.Path(filename_or_obj) / MANIFEST).is_file()
        except TypeError:
            return False
