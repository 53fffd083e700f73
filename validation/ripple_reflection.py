#!/usr/bin/python3
"""Bragg reflection of an interface packet by a patch of bottom ripples, measured with twolayer.analysis.

An interface packet (carrier k 12, amplitude 0.01, width 0.4, centre 1.3, travelling toward +x) meets
ripples of twice its wavenumber (k 24, amplitude 0.02, Gaussian patch of width 0.35 about x = pi)
under layers h1 = 0.1, h2 = 0.15, RHOR = 0.9; window, stream and source off, DT = 1/17, 4096 points,
to t = 75 (the packet's centre moves 3.1 at the group velocity 0.042: it has crossed the patch, and
the reflected packet has come back to x = 1.9). The runs at orders 4 and 5 keep the potentials in
their NetCDF files; the analysis splits the interface waves by direction and gives the energy that
went back (reflected) and on (transmitted) in the band 6 <= |k| <= 18 (the carrier +- 3.4 times the
spectral width of the packet's energy), over the packet's energy toward +x at the start.

Usage: validation/ripple_reflection.py BUILD_DIR [WORK_DIR]
(two runs of 1275 steps: about a minute for both on this 2-core machine; the runs are kept in WORK_DIR and
used again when their files are there.)
"""

import os
import pathlib
import subprocess
import sys

import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "python"))
from twolayer import analysis, open_run, recipes  # noqa: E402

build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
work = pathlib.Path(sys.argv[2] if len(sys.argv) > 2 else "ripple-reflection").resolve()
os.environ.setdefault("TWOLAYER_BIN", str(build / "app"))

DECK = recipes.deck(recipes.packet(on="interface", carrier=12, amplitude=0.01, width=0.4, centre=1.3),
                    recipes.ripple(wavenumber=24, amplitude=0.02, patch_width=0.35, centre=np.pi),
                    m=11, ndiv=17, nstep=1275, hupper=0.1, hlower=0.15, rhor=0.9)
BAND = (6, 18)


def run_of_order(order):
    folder = work / f"order{order}"
    result = folder / "run.nc"
    if not result.is_file():
        folder.mkdir(parents=True, exist_ok=True)
        DECK.write(folder / "fort.10")
        subprocess.run([str(build / "app" / "twolayer"), "--order", str(order), "--window", "off", "--stream", "0",
                        "--source-strength", "0", "--text", "off", "--netcdf", "run.nc", "--netcdf-fields",
                        "potentials", "--output-every", "85", "--quiet"], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL)
    return open_run(result).load()


print(f"{'order':>5} {'reflected':>11} {'x < pi':>11} {'transmitted':>11}")
for order in (4, 5):
    ds = run_of_order(order)
    whole = analysis.fractions(ds, BAND)
    left = analysis.fractions(ds, BAND, reflected_region=(0.0, np.pi))
    print(f"{order:5d} {whole['reflected']:11.4e} {left['reflected']:11.4e} {whole['transmitted']:11.6f}")
