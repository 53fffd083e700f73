#!/usr/bin/env python3
"""The stiffnesses the time-step limit counts: an interfacial tension's capillary wave and a plane's
largest kept |k|. Prints the figures of docs/time-stepping.md.

  tension  1024 points, h 0.3/0.7, RHOR 0.9, an interface packet (k 10, amplitude 0.01), order 2,
           --interfacial-tension 1e-3, no window, stream or source, --energy --budget: the printed
           limit (with and without the tension), and at 0.9 of it the steps run, the " LARGE ERROR "
           alarms and the budget's residual over the energy;
  plane    a free surface wave (0, 60) of amplitude 1e-4 on 64 x 256 points (LY = 2 pi), order 1, no
           forcing (the plane's defaults, the window off): the printed limit, the wave after 200
           steps at 0.97 of it, and the refusal at 1.03.

    PYTHONPATH=python /usr/bin/python3 validation/limits_counted.py [BUILD_DIR]    (a minute)
"""

import os
import re
import subprocess
import sys
import tempfile

import netCDF4
import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
from twolayer import plane  # noqa: E402

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
TWOLAYER = os.path.join(build, "app", "twolayer")
DECK = os.path.join(build, "app", "twolayer-deck")


def printed_limit(stderr):
    found = re.search(r"\(limit (\S+)\)", stderr) or re.search(r"\) = ([0-9.e+-]+) with", stderr)
    return float(found.group(1))


def tension(work):
    free = ["--points", "1024", "--order", "2", "--window", "off", "--stream", "0", "--source-strength", "0",
            "--text", "off"]

    def deck(tref, nstep):
        subprocess.run([DECK, "-q", "-o", os.path.join(work, "fort.10"), "-m", "9", "--hupper", "0.3", "--hlower",
                        "0.7", "--rhor", "0.9", "--ndiv", "1", "--tref", repr(tref), "--nstep", str(nstep), "packet",
                        "--on", "interface", "--carrier", "10", "--amplitude", "0.01"], check=True)

    deck(10.0, 1)
    without = printed_limit(subprocess.run([TWOLAYER, *free], cwd=work, capture_output=True, text=True).stderr)
    with_t = printed_limit(subprocess.run([TWOLAYER, *free, "--interfacial-tension", "1e-3"], cwd=work,
                                          capture_output=True, text=True).stderr)
    print(f"tension: limit {with_t:.4g} with T = 1e-3, {without:.4g} without")
    deck(0.9 * with_t, 1500)
    run = subprocess.run([TWOLAYER, *free, "--interfacial-tension", "1e-3", "--energy", "--budget"], cwd=work,
                         capture_output=True, text=True)
    rows = np.loadtxt(os.path.join(work, "fort.13"), ndmin=2)
    alarms = run.stdout.count(" LARGE ERROR ")
    print(f"  at 0.9 of it: status {run.returncode}, {len(rows)} steps, {alarms} alarms, residual "
          f"{abs(rows[-1, 16]) / rows[0, 5]:.2e} of the energy")


def plane_wave(work):
    grid = plane.Grid(nx=64, ny=256, length_y=2 * np.pi)
    layers = plane.Layers(h1=1.0, h2=2.0, r=0.9)
    plane.write_initial(os.path.join(work, "start.nc"), plane.oblique_mode(grid, layers, 0, 60, 1e-4), grid)
    common = ["--points", "64", "--points-y", "256", "--initial", "start.nc", "--window", "off", "--text", "off"]

    def deck(tref, nstep):
        subprocess.run([DECK, "-q", "-o", os.path.join(work, "fort.10"), "-m", "5", "--ndiv", "1", "--tref",
                        repr(tref), "--nstep", str(nstep), "flat"], check=True)

    deck(0.5, 1)  # within the row's limit, which the deck reader holds, above the plane's
    limit = printed_limit(subprocess.run([TWOLAYER, *common], cwd=work, capture_output=True, text=True).stderr)
    print(f"plane 64 x 256: limit {limit:.4g} (the row's NX/4 alone: {np.sqrt(8 / 16):.4g})")
    for share in (0.97, 1.03):
        deck(share * limit, 200)
        run = subprocess.run([TWOLAYER, *common, "--netcdf", "r.nc", "--output-every", "200"], cwd=work,
                             capture_output=True, text=True)
        if run.returncode != 0:
            print(f"  at {share} of it: refused ({run.stderr.splitlines()[0].strip()})")
            continue
        with netCDF4.Dataset(os.path.join(work, "r.nc")) as f:
            eta = f["eta"][:]
        print(f"  at {share} of it: max |eta| {np.abs(eta[-1]).max() / np.abs(eta[0]).max():.3g} of the start "
              f"after 200 steps")


with tempfile.TemporaryDirectory() as folder:
    tension(folder)
with tempfile.TemporaryDirectory() as folder:
    plane_wave(folder)
