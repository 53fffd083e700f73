#!/usr/bin/python3
"""The installation: `cmake --install` of the build under a fresh prefix gives the two programs, the
NetCDF module, the Python package with xarray's engine "twolayer", twolayer-sweep and twolayer-plot, which work from another folder with only the
prefix's bin/ on the PATH and its Python folder on the path (no build tree, no TWOLAYER_BIN); and the
Python package builds as a wheel.

Usage: check_install.py BUILD_DIR SOURCE_DIR PYTHON_DIR   (PYTHON_DIR: the package's folder under the prefix)
"""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import zipfile

build, source, python_dir = (pathlib.Path(a) for a in sys.argv[1:4])
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what)


with tempfile.TemporaryDirectory() as work:
    work = pathlib.Path(work)
    prefix = work / "prefix"
    done = subprocess.run(["cmake", "--install", str(build), "--prefix", str(prefix)], capture_output=True, text=True)
    check(done.returncode == 0, f"cmake --install failed: {done.stderr}")
    package = prefix / python_dir
    for path in (prefix / "bin" / "twolayer", prefix / "bin" / "twolayer-deck", prefix / "bin" / "twolayer-sweep",
                 prefix / "bin" / "twolayer-plot",
                 package / "twolayer" / "__init__.py", package / "twolayer" / "analysis.py"):
        check(path.is_file(), f"{path.relative_to(prefix)} not installed")
    check(any(prefix.glob("lib*/**/libtwolayer_netcdf.so")), "the NetCDF module not installed")

    # A study from an empty folder: the programs from the PATH, the NetCDF module found from the
    # installed program, the package from the prefix.
    elsewhere = work / "elsewhere"
    elsewhere.mkdir()
    environment = {k: v for k, v in os.environ.items() if k not in ("TWOLAYER_BIN", "PYTHONPATH")}
    environment.update(PATH=f"{prefix / 'bin'}:/usr/bin:/bin", PYTHONPATH=str(package))
    script = ("import warnings, twolayer\n"
              "from twolayer import programs, recipes, run\n"
              "warnings.simplefilter('ignore')\n"
              "print(twolayer.__file__)\n"
              "print(programs.simulator())\n"
              "ds = run(recipes.deck(recipes.mode(), m=4, nstep=2), 'r', stream=0.0, netcdf='r.nc')\n"
              "import xarray as xr\n"
              "print(int(xr.open_dataset('r', engine='twolayer').sizes['time']))\n")
    done = subprocess.run(["/usr/bin/python3", "-c", script], cwd=elsewhere, env=environment, capture_output=True,
                          text=True)
    lines = done.stdout.split()
    check(done.returncode == 0 and len(lines) == 3, f"the installed package failed: {done.stderr}")
    if len(lines) == 3:
        check(lines[0].startswith(str(package)), f"twolayer imported from {lines[0]}, not the prefix")
        check(lines[1] == str(prefix / "bin" / "twolayer"), f"the simulator found at {lines[1]}")
        check(lines[2] == "3", f"the run has {lines[2]} records, not 3")
    check((elsewhere / "r" / "r.nc").is_file(), "no NetCDF file: the installed module was not found")
    done = subprocess.run(["twolayer-sweep", "--help"], cwd=elsewhere, env=environment, capture_output=True, text=True)
    check(done.returncode == 0 and "TOML" in done.stdout, f"twolayer-sweep --help: {done.stderr}")
    done = subprocess.run(["twolayer-plot", "r"], cwd=elsewhere, env=environment, capture_output=True, text=True)
    check(done.returncode == 0 and (elsewhere / "r" / "snapshots.png").is_file(), f"twolayer-plot: {done.stderr}")

    # The wheel, built from a copy of the package's sources (setuptools writes beside them).
    copy = work / "source"
    copy.mkdir()
    shutil.copy(source / "pyproject.toml", copy)
    shutil.copytree(source / "python" / "twolayer", copy / "python" / "twolayer",
                    ignore=shutil.ignore_patterns("__pycache__"))
    (copy / "docs").mkdir()
    shutil.copy(source / "docs" / "python.md", copy / "docs")
    done = subprocess.run(["/usr/bin/python3", "-m", "build", "--wheel", "--no-isolation", "--outdir",
                           str(work / "dist"), str(copy)], capture_output=True, text=True)
    check(done.returncode == 0, f"python3 -m build failed: {done.stdout[-2000:]} {done.stderr[-2000:]}")
    wheels = list((work / "dist").glob("twolayer-*.whl"))
    check(len(wheels) == 1, "no wheel")
    if wheels:
        names = zipfile.ZipFile(wheels[0]).namelist()
        check("twolayer/analysis.py" in names and "twolayer/recipes.py" in names, f"the wheel holds {names}")
        entry = [n for n in names if n.endswith("entry_points.txt")]
        points = zipfile.ZipFile(wheels[0]).read(entry[0]).decode() if entry else ""
        for name in ("twolayer-sweep", "twolayer-plot", "[xarray.backends]"):
            check(name in points, f"the wheel's entry points lack {name}: {points}")

print("check_install.py: " + (f"{len(failures)} checks failed" if failures else "every check passed"))
sys.exit(1 if failures else 0)
