"""What the wavemaker's checks share: a run that writes the interface fields to r.nc, and the
split of the interface into its waves toward +x and toward -x at one wavenumber.

The split fits zeta = Re(P e^{ikx}) and psi = Re(Q e^{ikx}) over a window in x; by the linear
kinematics of the interface branch the wave toward +x has amplitude |P + i omega Q/g'|/2 and the
one toward -x |P - i omega Q/g'|/2, g' = 1 - RHOR.
"""

import subprocess

import netCDF4
import numpy as np

from twolayer import linear, programs
from twolayer.simulator import command_options


def run_netcdf(folder, settings):
    """Runs the simulator in `folder` (holding fort.10) with `settings` and r.nc as its NetCDF file;
    returns time, x, zeta and psi."""
    settings = {"text": "off", "netcdf": "r.nc", "netcdf_fields": "potentials", "quiet": True, **settings}
    done = subprocess.run([programs.simulator(), *command_options(settings)], cwd=folder, capture_output=True,
                          text=True)
    if done.returncode != 0:
        raise SystemExit(done.stderr)
    with netCDF4.Dataset(folder / "r.nc") as f:
        return np.array(f["time"][:]), np.array(f["x"][:]), np.array(f["zeta"][:]), np.array(f["psi"][:])


def interface_split(x, zeta, psi, k, h1, h2, rhor, window):
    """Amplitudes toward +x and toward -x of the interface's waves of wavenumber k in the window."""
    omega = float(linear.frequency(np.array([k]), h1, h2, rhor, linear.INTERFACE)[0])
    inside = (x > window[0]) & (x < window[1])
    basis = np.stack([np.cos(k * x[inside]), -np.sin(k * x[inside])], axis=1)
    p = np.linalg.lstsq(basis, zeta[inside], rcond=None)[0]
    q = np.linalg.lstsq(basis, psi[inside], rcond=None)[0]
    P, Q = p[0] + 1j * p[1], q[0] + 1j * q[1]
    g = 1.0 - rhor
    return abs(P + 1j * omega * Q / g) / 2, abs(P - 1j * omega * Q / g) / 2
