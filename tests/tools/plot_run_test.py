"""plot_run.py on a small generated run directory: every picture is written and shows something.

Usage: python3 plot_run_test.py PLOT_RUN_PY TWOLAYER_DECK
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

plot_run, deck_tool = sys.argv[1], sys.argv[2]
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

print("plot_run.py: " + (f"{len(failures)} checks failed" if failures else "every check passed"))
sys.exit(1 if failures else 0)
