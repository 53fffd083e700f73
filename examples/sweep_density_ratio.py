#!/usr/bin/env python3
"""Internal-wave phase speed against the density ratio: a sweep of runs on a local dask cluster,
measured against linear theory.

Each member starts an interface wave of wavenumber 2 (amplitude 0.002, set to travel toward +x by
linear theory), layers 1 and 2 deep, free (no stream, no source, no window) at order 2, and runs
for 12 time units. The phase speed is measured from the phase of the interface's wavenumber-2
Fourier coefficient, fitted linearly in time, and compared with omega/k of the interface branch.

    /usr/bin/python3 examples/sweep_density_ratio.py [output folder]   (default examples/sweep)

writes the sweep's files, prints a table and draws sweep_density_ratio.png into the folder.
"""

import pathlib
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt
import numpy as np

# The package of this source tree (an installed one needs no path).
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "python"))
from twolayer import linear, open_run
from twolayer.deck import Recipes
from twolayer.sweep import sweep

K, H1, H2 = 2, 1.0, 2.0
RATIOS = [0.5, 0.6, 0.7, 0.8, 0.85, 0.9, 0.95, 0.98]


def measured_phase_speed(path):
    ds = open_run(path)
    zeta = ds["zeta"].values
    coefficient = np.fft.fft(zeta, axis=1)[:, K]
    phase = np.unwrap(np.angle(coefficient))
    omega = -np.polyfit(ds["time"].values, phase, 1)[0]  # zeta ~ cos(k x - omega t)
    return omega / K


def main():
    folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "examples/sweep")
    base = Recipes([["mode", "--on", "interface", "-k", str(K), "-a", "0.002"]],
                   {"m": 6, "ndiv": 10, "nstep": 120, "hupper": H1, "hlower": H2})
    result = sweep(base, {"rhor": RATIOS}, directory=folder,
                   options={"order": 2, "stream": 0.0, "source_strength": 0.0, "window": "off"})
    measured = np.array([measured_phase_speed(m.path) for m in result.members])
    theory = linear.phase_velocity(K, H1, H2, np.array(RATIOS), linear.INTERFACE)
    print(f"{'RHOR':>6} {'measured c':>12} {'linear c':>12} {'relative difference':>20}")
    for r, c, c0 in zip(RATIOS, measured, theory):
        print(f"{r:6.3f} {c:12.6f} {c0:12.6f} {(c - c0) / c0:20.2e}")

    fine = np.linspace(0.45, 0.995, 200)
    fig, ax = plt.subplots(figsize=(6, 4))
    ax.plot(fine, linear.phase_velocity(K, H1, H2, fine, linear.INTERFACE), label="linear theory")
    ax.plot(RATIOS, measured, "o", label="simulated (order 2)")
    ax.set_xlabel("density ratio RHOR = rho_upper / rho_lower")
    ax.set_ylabel(f"interface phase speed at k = {K}")
    ax.set_title("Internal waves slow down as the layers' densities approach")
    ax.legend()
    fig.tight_layout()
    fig.savefig(folder / "sweep_density_ratio.png", dpi=110)
    print(f"figure: {folder / 'sweep_density_ratio.png'}")


if __name__ == "__main__":
    main()
