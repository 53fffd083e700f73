#!/usr/bin/python3
"""The initial state of the plane example (scripts/run-plane-example.sh): a directional surface sea
over an oblique internal wave packet, above a ridge whose crest runs at an angle.

    /usr/bin/python3 examples/plane_example.py FOLDER

writes FOLDER/start.nc (the simulator's --initial file) and FOLDER/fort.10 (the deck: the grid along
x, the layers, the time step and the number of steps), and prints the simulator's plane options.
"""

import math
import pathlib
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "python"))

from twolayer import plane, programs  # noqa: E402

# A thin upper layer over a deeper lower one with a density jump of a fifth: the internal packet
# (|k| = 6.7) runs at a group velocity of 0.07 onto the ridge's flank within the run, while the
# surface sea (peak |k| = 10) runs some twice as fast and its shorter waves faster still.
LAYERS = plane.Layers(h1=0.3, h2=0.9, r=0.8)
GRID = plane.Grid(nx=256, ny=128, length_y=2.0 * math.pi)
STEPS, NDIV = 960, 40  # DT = 1/40, to t = 24


def main(folder):
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    # Built below the band the run's filter damps (order 3: |K| > 32 on 256 points), where 4.8 % of
    # the whole kept band's sea would lie (the recipe says so): hs holds for what is built.
    sea = plane.directional_sea(GRID, LAYERS, hs=0.012, peak_wavenumber=10.0, spreading=8.0,
                                direction=math.radians(25.0), seed=7, order=3)
    packet = plane.oblique_packet(GRID, LAYERS, 6, 3, 0.04, branch="interface", centre=(3.0, 2.4),
                                  width_along=0.6, width_across=0.9)
    # The crest along (2 pi, 2 LY): at atan(1/2) from the y axis. It closes on the period after
    # crossing it twice in x, so the plan shows two crests 2 pi / sqrt(5) apart: one ridge and its
    # copy. Low and wide enough (0.11 of the lower layer, steepness 0.2) for order 3 to hold its
    # effect on the waves to 2 % (docs/nonlinear.md): the run gives no warning.
    ridge = plane.ridge(GRID, height=0.1, width=0.35, angle=math.atan(0.5), position=(4.4, math.pi))
    plane.write_initial(folder / "start.nc", sea + packet + ridge, GRID)
    subprocess.run([programs.deck_tool(), "-q", "-o", str(folder / "fort.10"), "-m", "7", "--ndiv", str(NDIV),
                    "--tref", "1", "--nstep", str(STEPS), "--hupper", str(LAYERS.h1), "--hlower", str(LAYERS.h2),
                    "--rhor", str(LAYERS.r), "flat"], check=True)
    print(f"--points {GRID.nx} --points-y {GRID.ny} --length-y {GRID.length_y!r} --initial start.nc")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "examples/plane")
