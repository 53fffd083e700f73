"""A run stopped and continued gives the records of the run that never stopped.

The first part is stopped by SIGTERM at a step it does not choose and saves its state; the second
continues it with `--restart` alone, in the same folder, appending. The text units (11, 16, 12, 13, 17) are then
the uninterrupted run's byte for byte, and the NetCDF file holds its records, values and times to
the bit. A checkpoint continued in another folder joins the first part's records up to its step
without a duplicate or an off-schedule record. Cases: the classical and the exponential scheme, the
sharp filter with interfacial tension, schedules in steps and in model time. On a plane grid, a
checkpoint continued in another folder ends in the uninterrupted run's state file and records."""

import fcntl
import os
import shutil
import signal
import subprocess
import warnings

import numpy as np
import pytest
import xarray as xr

from twolayer import Deck, plane, programs
from twolayer.simulator import command_options

STEPS = 600
UNITS = ("fort.11", "fort.16", "fort.12", "fort.13", "fort.17")
CASES = {
    "rk4_every_3": dict(order=1, output_every=3),
    "etdrk4_interval": dict(order=3, scheme="etdrk4", output_interval=0.13),
    "sharp_filter_tension": dict(order=2, filter="sharp", filter_cut=10.0, interfacial_tension=1e-3,
                                 output_interval=0.13),
}


def lively_deck():
    deck = Deck(m=5, ndiv=20, nstep=STEPS, tref=1.0, hupper=1.0, hlower=2.0, rhor=0.9)
    deck.eta = 0.01 * np.cos(deck.x) + 0.004 * np.sin(3 * deck.x)
    deck.zeta = 0.02 * np.cos(2 * deck.x + 0.3)
    return deck


def options_of(case):
    return command_options(dict(points=64, source_strength=0.0005, source_z=-0.5, omega=3.0, energy=True, budget=True,
                                probe=[1.0, 4.0], netcdf="r.nc", netcdf_fields="potentials,interface_spectrum",
                                save_state="s.deck", save_every=100, **CASES[case]))


def run(folder, arguments):
    done = subprocess.run([programs.simulator(), "--quiet", *arguments], cwd=folder, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    assert done.returncode == 0, done.stderr
    return done


def stopped_by_sigterm(folder, arguments):
    """Sends SIGTERM once the run has announced step 100. Its console is a one-page pipe, so the run
    can be at most some 290 step lines ahead of what was read: it stops, at the end of the step it
    is in, well before its last step. Returns the step it stopped after."""
    read, write = os.pipe()
    fcntl.fcntl(write, fcntl.F_SETPIPE_SZ, 4096)
    child = subprocess.Popen([programs.simulator(), "--quiet", *arguments], cwd=folder, stdout=write,
                             stderr=subprocess.PIPE, text=True)
    os.close(write)
    console, signalled = b"", False
    while chunk := os.read(read, 65536):
        console += chunk
        if not signalled and b" TIME STEP 100\n" in console:
            child.send_signal(signal.SIGTERM)
            signalled = True
    os.close(read)
    _, err = child.communicate()
    assert child.returncode == 128 + signal.SIGTERM, err
    step = int(err.split("after time step ")[1].split()[0])
    assert 100 <= step < STEPS - 100
    return step


@pytest.mark.parametrize("case", sorted(CASES))
def test_stopped_and_continued_run_gives_the_uninterrupted_records(tmp_path, case):
    whole, parts = tmp_path / "whole", tmp_path / "parts"
    for folder in (whole, parts):
        folder.mkdir()
        lively_deck().write(folder / "fort.10")
    run(whole, options_of(case))
    stop = stopped_by_sigterm(parts, options_of(case))
    run(parts, ["--restart", "s.deck"])  # every option and the steps left come from the state file

    for unit in UNITS:
        assert (parts / unit).read_bytes() == (whole / unit).read_bytes(), unit
    with xr.open_dataset(whole / "r.nc") as w, xr.open_dataset(parts / "r.nc") as p:
        assert set(p.data_vars) == set(w.data_vars)
        for name in list(w.data_vars) + ["time", "time_coefficients"]:
            assert np.array_equal(p[name].values, w[name].values), name
    assert stop < STEPS

    # A checkpoint of the whole run, continued in another folder: its records join the whole run's
    # records up to the checkpoint's step, none twice, none off the schedule.
    checkpoint = tmp_path / "checkpoint"
    checkpoint.mkdir()
    shutil.copy(whole / "s.deck.500", checkpoint / "c.deck")
    run(checkpoint, ["--restart", "c.deck"])
    with xr.open_dataset(whole / "r.nc") as w, xr.open_dataset(checkpoint / "r.nc") as c:
        t500 = w.sizes["time"] - c.sizes["time"]
        assert np.array_equal(c["time"].values, w["time"].values[t500:])
        assert c["time"].values[0] > float(w["time"].values[t500 - 1])
        for name in ("eta", "zeta", "phi", "psi", "energy", "filter_removed_energy_total"):
            assert np.array_equal(c[name].values, w[name].values[t500:]), name
        k500 = w.sizes["time_coefficients"] - c.sizes["time_coefficients"]
        assert np.array_equal(c["time_coefficients"].values, w["time_coefficients"].values[k500:])
    # The every-step units of the continuation are the whole run's after step 500, headers apart.
    for unit, header in (("fort.12", 0), ("fort.13", 0), ("fort.17", 1)):
        lines = (checkpoint / unit).read_text().splitlines()
        assert lines[header:] == (whole / unit).read_text().splitlines()[-(STEPS - 500):], unit


def sizes_record(lines):
    return next(i for i, line in enumerate(lines) if "bytes of units" in line)


def unsized(path):
    """The lines of a state file without the sizes of the result files and the checksum."""
    lines = path.read_text().splitlines()
    del lines[sizes_record(lines)]
    return lines[:-1]


def test_a_plane_checkpoint_continues_to_the_uninterrupted_run(tmp_path):
    """Waves along two directions over a round bump on 32 x 16 points, 8 steps, two probes. The run of the first
    4 steps, continued in its folder, leaves the uninterrupted run's records. The checkpoint after
    step 4, continued in another folder, ends in the uninterrupted run's state file, byte for byte
    but the result files' sizes (the same threads: the state file carries them), and its records
    are the uninterrupted run's after step 4. The state file holds the plane's bottom as the
    initial file gave it: row 0 in the deck's records, rows 1 .. 15 after the sizes record."""
    grid, layers = plane.Grid(32, 16, 3.0), plane.Layers(1.0, 2.0, 0.9)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the bump's tail beyond the band
        state = (plane.oblique_mode(grid, layers, 3, 2, 0.01) + plane.circular_bump(grid, 0.2, 0.5)
                 + plane.oblique_mode(grid, layers, 1, -1, 0.01, branch="interface"))
    whole, continued, parts = tmp_path / "whole", tmp_path / "continued", tmp_path / "parts"
    options = ["--points", "32", "--points-y", "16", "--length-y", "3", "--order", "2", "--threads", "2", "--text",
               "off", "--netcdf", "r.nc", "--energy", "--budget", "--probe", "1,4", "--probe-y", "0.5,2", "--initial",
               "start.nc", "--save-state", "s.deck", "--save-every", "4"]
    continued.mkdir()
    for folder in (whole, parts):
        folder.mkdir()
        Deck(m=4, ndiv=20, nstep=8, tref=1.0, hupper=1.0, hlower=2.0, rhor=0.9).write(folder / "fort.10")
        plane.write_initial(folder / "start.nc", state, grid)
    run(whole, options)
    # The first 4 steps, continued in their own folder: the files appended to are the whole run's.
    run(parts, options + ["--steps", "4"])
    run(parts, ["--restart", "s.deck", "--steps", "4"])
    with xr.open_dataset(whole / "r.nc") as w, xr.open_dataset(parts / "r.nc") as p:
        for name in list(w.data_vars) + ["time"]:
            assert np.array_equal(p[name].values, w[name].values), name
    for unit in ("fort.12", "fort.13"):
        assert (parts / unit).read_bytes() == (whole / unit).read_bytes(), unit

    shutil.copy(whole / "s.deck.4", continued / "c.deck")
    run(continued, ["--restart", "c.deck"])
    # Byte for byte but the sizes of the result files (the continuation's own: 4 records) and so the checksum.
    assert unsized(continued / "s.deck") == unsized(whole / "s.deck")
    with xr.open_dataset(whole / "r.nc") as w, xr.open_dataset(continued / "r.nc") as c:
        assert c.sizes["time"] == 4 and np.array_equal(c["time"].values, w["time"].values[-4:])
        assert np.array_equal(c["beta"].values, w["beta"].values)
        for name in ("eta", "zeta", "eta_probe", "energy_residual", "filter_removed_energy_total"):
            assert np.array_equal(c[name].values, w[name].values[-4:]), name
    for unit in ("fort.12", "fort.13"):
        assert (continued / unit).read_text().splitlines() == (whole / unit).read_text().splitlines()[-4:], unit

    lines = (whole / "s.deck").read_text().splitlines()
    sizes = sizes_record(lines)
    records = lines[4:36] + lines[sizes + 1:sizes + 1 + 15 * 32]
    bottom = np.array([float(line.split()[4]) for line in records]).reshape(16, 32)
    assert np.array_equal(bottom, state["bottom"].transpose("y", "x").values)
