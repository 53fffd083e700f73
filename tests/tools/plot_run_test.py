"""plot_run.py on a small generated run directory (a folder of units without a manifest) and on
runs of the simulator: every picture is written and shows something; a NetCDF-only run, its NetCDF
file and a run continued with --restart give the records of the text units, at the run's own steps
and times; the animation is a GIF of several frames.

Usage: python3 plot_run_test.py PLOT_RUN_PY TWOLAYER_DECK TWOLAYER
Exits 77 (reported as skipped) when numpy or matplotlib is missing.
"""

import math
import os
import subprocess
import sys
import tempfile

SKIP = 77

try:
    import numpy as np
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.image
except ImportError as error:
    print(f"SKIPPED: plot_run.py needs numpy and matplotlib, which this machine lacks ({error})")
    sys.exit(SKIP)

plot_run, deck_tool, simulator = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def run_plot(*args):
    return subprocess.run([sys.executable, plot_run, *args], capture_output=True, text=True)


def check_picture(path):
    check(os.path.exists(path), f"{path} was not written")
    if not os.path.exists(path):
        return
    with open(path, "rb") as f:
        check(f.read(8) == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG")
    pixels = matplotlib.image.imread(path)
    # A drawn picture has many distinct colours; a blank canvas has one.
    check(pixels.std() > 0.01, f"{path} is blank")


def write_run(directory, with_deck):
    """A surface mode eta = A cos(k x - w t) over 12 steps of a 32-point grid, with its fort.11
    coefficients and an energy record."""
    n, k, amplitude, dt, steps = 32, 3, 0.01, 0.25, 12
    if with_deck:
        subprocess.run([deck_tool, "-q", "-m", "3" if n == 16 else "4", "--ndiv", "4", "--nstep", str(steps),
                        "-o", os.path.join(directory, "fort.10"), "mode", "-k", str(k), "-a", str(amplitude),
                        "ripple", "-k", "2", "-a", "0.1"], check=True)
    x = 2 * math.pi * np.arange(n) / n
    w = math.sqrt(k * math.tanh(k))
    with open(os.path.join(directory, "fort.16"), "w") as grid, open(os.path.join(directory, "fort.11"), "w") as spectra:
        spectra.write(f"4 {n}\n")
        for step in range(1, steps + 1):
            eta = amplitude * np.cos(k * x - w * step * dt)
            zeta = 0.3 * eta
            grid.write(" ".join(f"{a!r} {b!r}" for a, b in zip(eta, zeta)) + "\n")
            c = np.fft.fft(amplitude * np.cos(k * x - w * (step - 1) * dt)) / n
            spectra.write(" ".join(f"({v.real!r},{v.imag!r})" for v in c) + "\n")
    with open(os.path.join(directory, "fort.12"), "w") as energy:
        for step in range(steps + 1):
            t = step * dt
            energy.write("%15.7E%15.7E%15.7E%15.7E\n" % (t, 1e-12 * step, -1e-9 * t, 2.5e-5 * (1 + 1e-6 * t)))


with tempfile.TemporaryDirectory() as work:
    # A complete run directory: deck, both result files and the energy record.
    full = os.path.join(work, "full")
    os.mkdir(full)
    write_run(full, with_deck=True)
    result = run_plot(full, "--steps", "0", "5", "12")
    check(result.returncode == 0, f"plot_run.py failed on a complete run: {result.stderr}")
    for name in ("snapshots.png", "surface_xt.png", "interface_xt.png", "spectrum.png", "energy.png"):
        check_picture(os.path.join(full, name))

    # No deck: the grid size and the time step come from options; pictures go elsewhere.
    bare = os.path.join(work, "bare")
    os.mkdir(bare)
    write_run(bare, with_deck=False)
    os.remove(os.path.join(bare, "fort.12"))
    out = os.path.join(work, "pictures")
    result = run_plot(bare, "--dt", "0.25", "--points", "32", "--out", out)
    check(result.returncode == 0, f"plot_run.py failed with --dt and --points: {result.stderr}")
    for name in ("snapshots.png", "surface_xt.png", "interface_xt.png", "spectrum.png"):
        check_picture(os.path.join(out, name))
    check(not os.path.exists(os.path.join(out, "energy.png")), "energy.png drawn without fort.12")

    # Errors are reported, not drawn around.
    result = run_plot(bare)
    check(result.returncode != 0 and "--dt" in result.stderr,
          f"a run without deck or --dt was not refused: {result.stderr}")
    result = run_plot(full, "--steps", "13")
    check(result.returncode != 0 and "outside" in result.stderr,
          f"a step beyond the run was not refused: {result.stderr}")



def simulate(directory, deck, *options):
    os.makedirs(directory)
    if deck:
        subprocess.run(["cp", deck, os.path.join(directory, "fort.10")], check=True)
    subprocess.run([simulator, "--points", "32", "--quiet", *options], cwd=directory, check=True,
                   stdout=subprocess.DEVNULL)


sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(plot_run))), "python"))
from twolayer import plot_run as tool  # noqa: E402  (the command's readers, to compare what the pictures draw)

with tempfile.TemporaryDirectory() as work:
    deck = os.path.join(work, "deck")
    subprocess.run([deck_tool, "-q", "-m", "4", "--ndiv", "20", "--nstep", "13", "-o", deck, "mode", "-k", "2",
                    "-a", "0.01", "mode", "--on", "interface", "-k", "1", "-a", "0.02"], check=True)
    # Every 4th step of 13 and the last: text and NetCDF, NetCDF only.
    simulate(os.path.join(work, "text"), deck, "--output-every", "4", "--netcdf", "r.nc")
    simulate(os.path.join(work, "nc"), deck, "--output-every", "4", "--netcdf", "r.nc", "--text", "off")
    # 13 steps as 6 and 7 more continued from the saved state.
    simulate(os.path.join(work, "whole"), deck, "--energy")
    simulate(os.path.join(work, "first"), deck, "--steps", "6", "--save-state", "s.deck", "--energy")
    os.makedirs(os.path.join(work, "second"))
    subprocess.run(["cp", os.path.join(work, "first", "s.deck"), os.path.join(work, "second")], check=True)
    subprocess.run([simulator, "--quiet", "--restart", "s.deck", "--steps", "7", "--energy"],
                   cwd=os.path.join(work, "second"), check=True, stdout=subprocess.DEVNULL)

    text = tool.read_run(os.path.join(work, "text"))
    check(list(text.step) == [0, 4, 8, 12, 13], f"the text run's recorded steps: {list(text.step)}")
    for source in ("nc", os.path.join("nc", "r.nc"), os.path.join("text", "r.nc")):
        other = tool.read_run(os.path.join(work, source))
        check(np.array_equal(other.step, text.step) and np.array_equal(other.time, text.time),
              f"{source}: steps {list(other.step)}, times {list(other.time)}")
        # The records of the steps to the bit; the NetCDF file's initial state is the model's
        # synthesis of the deck, within the rounding of a 32-point transform pair.
        check(np.array_equal(other.eta[1:], text.eta[1:]) and np.allclose(other.eta[0], text.eta[0], atol=1e-16),
              f"{source}: eta differs from the text units'")
        check(np.array_equal(other.spectrum, text.spectrum), f"{source}: the spectrum differs")

    whole = tool.read_run(os.path.join(work, "whole"))
    joined = tool.read_run(os.path.join(work, "first")).joined(tool.read_run(os.path.join(work, "second")))
    check(list(joined.step) == list(range(14)) and np.array_equal(joined.time, whole.time),
          f"joined steps {list(joined.step)}")
    check(np.array_equal(joined.eta, whole.eta) and np.array_equal(joined.zeta, whole.zeta),
          "the joined records differ from the run that never stopped")
    check(joined.energy.shape == (13, 4) and np.array_equal(joined.energy[:6], whole.energy[:6]),
          f"the joined energy record: {joined.energy.shape}")

    out = os.path.join(work, "restart-pictures")
    result = run_plot(os.path.join(work, "first"), os.path.join(work, "second"), "--out", out, "--animate",
                      "--frames", "5", "--steps", "0", "6", "13")
    check(result.returncode == 0, f"plot_run.py failed on a restarted run: {result.stderr}")
    for name in ("snapshots.png", "surface_xt.png", "interface_xt.png", "spectrum.png", "energy.png"):
        check_picture(os.path.join(out, name))
    gif = os.path.join(out, "run.gif")
    if os.path.exists(gif):
        from PIL import Image

        with Image.open(gif) as image:
            check(image.format == "GIF" and image.n_frames == 5, f"run.gif: {image.format}, {image.n_frames} frames")
    else:
        check(False, "run.gif was not written")

print("plot_run.py: " + (f"{len(failures)} checks failed" if failures else "every check passed"))
sys.exit(1 if failures else 0)
