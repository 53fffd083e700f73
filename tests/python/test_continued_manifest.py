"""What a folder's manifest says after runs that continue, copy or follow one another there: a
continued run's manifest describes the whole run, a copy of a state continued elsewhere leaves the
original's files alone, a run with its manifest elsewhere replaces a manifest of the folder that
lists its files, the record times are whole steps of DT, and a damaged manifest is refused in one
sentence."""

import json
import os
import shutil
import subprocess

import numpy as np
import pytest

from twolayer import Deck, open_run, programs

FREE = ["--stream", "0", "--source-strength", "0", "--window", "off"]


def wave_deck(nstep, ndiv=20):
    deck = Deck(m=3, ndiv=ndiv, nstep=nstep, tref=1.0, hupper=1.0, hlower=2.0, rhor=0.9)
    deck.eta = 0.01 * np.cos(2 * deck.x)
    deck.zeta = 0.02 * np.cos(deck.x + 0.4)
    return deck


def simulate(folder, *arguments, status=0):
    done = subprocess.run([programs.simulator(), "--quiet", *arguments], cwd=folder, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    assert done.returncode == status, done.stderr
    return done.stderr


def folder_with_deck(path, nstep=12):
    path.mkdir()
    wave_deck(nstep).write(path / "fort.10")
    return path


def assert_same_dataset(parts, whole):
    """Every variable and coordinate of the uninterrupted run's dataset, to the bit (NaN where it has NaN)."""
    assert set(parts.data_vars) == set(whole.data_vars)
    for name in list(whole.data_vars) + list(whole.coords):
        np.testing.assert_array_equal(parts[name].values, whole[name].values, err_msg=name)


# The options of both runs, the steps of the first part (ending on the schedule: a run's last step
# is recorded whatever the schedule) and of the continuation (none: the steps the saved run had left).
CONTINUATIONS = {
    "row, text units, every-step units": (["--points", "16", "--energy", "--budget", "--probe", "1", "--output-every",
                                           "3", "--netcdf", "r.nc"], 6, ["--steps", "6"]),
    "row, NetCDF only": (["--points", "16", "--text", "off", "--netcdf", "r.nc", "--budget"], 7, ["--steps", "5"]),
    "plane, NetCDF only": (["--points", "16", "--points-y", "16", "--length-y", "3", "--text", "off", "--netcdf",
                            "r.nc", "--energy", "--threads", "1"], 4, ["--steps", "8"]),
    "saved at its last step, no steps left": (["--points", "16", "--energy", "--netcdf", "r.nc"], 12, []),
}


@pytest.mark.parametrize("case", sorted(CONTINUATIONS))
def test_a_continued_folder_reads_as_the_uninterrupted_run(tmp_path, case):
    options, first, rest = CONTINUATIONS[case]
    whole = folder_with_deck(tmp_path / "whole")
    parts = folder_with_deck(tmp_path / "parts")
    total = first + (int(rest[1]) if rest else 0)
    simulate(whole, *options, *FREE, "--steps", str(total))
    simulate(parts, *options, *FREE, "--steps", str(first), "--save-state", "s.st")
    simulate(parts, "--restart", "s.st", *rest)
    listed = json.loads((parts / "twolayer-run.json").read_text())
    assert listed["start"] == {"step": 0, "time": 0} and listed["end"]["step"] == total
    assert listed["deck"]["file"] == "fort.10" and listed["deck"]["NSTEP"] == total
    assert listed["records"] == json.loads((whole / "twolayer-run.json").read_text())["records"]
    assert_same_dataset(open_run(parts), open_run(whole))


def test_a_continuation_without_the_earlier_manifest_is_refused(tmp_path):
    """Appending to the earlier part's units with a manifest of this part alone would label the
    earlier records with this part's times: refused before anything is written."""
    folder = folder_with_deck(tmp_path / "run")
    simulate(folder, "--points", "16", *FREE, "--steps", "4", "--save-state", "s.st")
    before = {name: (folder / name).read_bytes() for name in ("fort.11", "fort.16", "s.st")}
    (folder / "twolayer-run.json").unlink()
    message = simulate(folder, "--restart", "s.st", "--steps", "2", status=1)
    assert "twolayer-run.json cannot be read (there is none)" in message and message.count("\n") == 1
    assert {name: (folder / name).read_bytes() for name in before} == before


def test_record_times_are_whole_steps_of_dt(tmp_path):
    """Step n of DT = TREF/NDIV = 1/20 is at n/20 in the manifest, the NetCDF file and open_run:
    step 1500 at t = 75, where the stepper's sum of half steps reaches 75.0000000000033."""
    folder = folder_with_deck(tmp_path / "run", nstep=1500)
    simulate(folder, "--points", "16", *FREE, "--output-every", "500", "--netcdf", "r.nc")
    steps = np.array([500, 1000, 1500])
    assert json.loads((folder / "twolayer-run.json").read_text())["records"]["times"] == [25, 50, 75]
    ds = open_run(folder)
    np.testing.assert_array_equal(open_run(folder / "r.nc")["time"].values, ds["time"].values)
    np.testing.assert_array_equal(ds["time"].values, np.concatenate([[0], steps / 20]))
    np.testing.assert_array_equal(ds["time_coefficients"].values, (steps - 1) / 20)
    assert int(ds.sel(time=75)["step"]) == 1500


def test_a_copied_state_makes_its_files_where_it_runs(tmp_path):
    """A run with absolute --save-state, --netcdf and --manifest paths and checkpoints; its state file
    and a checkpoint copied to other folders and continued there leave every file of the original
    as it was and make their own beside them."""
    original = folder_with_deck(tmp_path / "original")
    absolute = ["--save-state", str(original / "s.st"), "--netcdf", str(original / "r.nc"), "--manifest",
                str(original / "m.json")]
    simulate(original, "--points", "16", *FREE, "--steps", "6", "--save-every", "2", *absolute)
    kept = {path.name: (path.read_bytes(), path.stat().st_mtime_ns) for path in original.iterdir()}
    for copied in ("s.st", "s.st.4"):
        elsewhere = tmp_path / f"copy of {copied}"
        elsewhere.mkdir()
        shutil.copy(original / copied, elsewhere / "c.st")
        simulate(elsewhere, "--restart", "c.st", "--steps", "4")
        assert {path.name: (path.read_bytes(), path.stat().st_mtime_ns) for path in original.iterdir()} == kept
        assert {"s.st", "s.st.8", "r.nc", "m.json"} <= set(os.listdir(elsewhere))
        listed = json.loads((elsewhere / "m.json").read_text())
        start = 6 if copied == "s.st" else 4
        assert listed["start"]["step"] == start and listed["records"]["steps"] == list(range(start + 1, start + 5))


def test_a_run_replaces_a_manifest_of_the_folder_that_lists_its_files(tmp_path):
    """Run B with --manifest elsewhere in a folder whose twolayer-run.json is run A's: that manifest
    now describes B (its records, none of A's energy records); one that lists none of B's files stays."""
    folder = folder_with_deck(tmp_path / "run")
    (folder / "m").mkdir()
    simulate(folder, "--points", "16", *FREE, "--steps", "6", "--energy")
    simulate(folder, "--points", "16", *FREE, "--steps", "3", "--manifest", "m/run.json")
    assert (folder / "twolayer-run.json").read_bytes() == (folder / "m" / "run.json").read_bytes()
    ds = open_run(folder)
    assert list(ds["step"].values) == [0, 1, 2, 3] and "surface_energy" not in ds

    untouched = (folder / "twolayer-run.json").read_bytes()
    simulate(folder, "--points", "16", *FREE, "--steps", "2", "--text", "off", "--netcdf", "other.nc",
             "--manifest", "m/other.json")
    assert (folder / "twolayer-run.json").read_bytes() == untouched


def manifest_text(**changes):
    text = {"format": 1, "program": "twolayer", "version": "1", "options": {}, "files": [], "status": "finished",
            "deck": {"file": "fort.10", "N": 16, "DT": 0.05}, "schedule": {"every": 1},
            "start": {"step": 0, "time": 0}, "end": {"step": 2, "time": 0.1},
            "records": {"count": 2, "steps": [1, 2], "start_times": [0, 0.05], "times": [0.05, 0.1]}}
    text.update(changes)
    return json.dumps(text)


TAMPERED = {
    "nested deeper than the interpreter's stack": '{"format": 1, "records": ' + "[" * 100000 + "]" * 100000 + "}",
    "a step beyond any integer": manifest_text(end={"step": 10 ** 400, "time": 1.0}),
    "an infinite time": manifest_text(start={"step": 0, "time": 1e999}),
    "NaN among the times": manifest_text(records={"count": 1, "steps": [1], "start_times": [0],
                                                  "times": [float("nan")]}),
    "steps as text": manifest_text(records={"count": 1, "steps": ["1"], "start_times": [0], "times": [0.05]}),
    "a count beyond its lists": manifest_text(records={"count": 10 ** 30, "steps": [], "start_times": [],
                                                       "times": []}),
    "steps going back": manifest_text(records={"count": 2, "steps": [2, 1], "start_times": [0, 0],
                                               "times": [0, 0]}),
    "files as a string": manifest_text(files="fort.16"),
}


@pytest.mark.parametrize("case", sorted(TAMPERED))
def test_a_tampered_manifest_is_refused_in_one_sentence(tmp_path, case):
    folder = folder_with_deck(tmp_path / "run")
    (folder / "twolayer-run.json").write_text(TAMPERED[case])
    with pytest.raises(ValueError) as refused:
        open_run(folder)
    message = str(refused.value)
    assert message.startswith(str(folder / "twolayer-run.json")) and "\n" not in message and len(message) < 300


def test_a_netcdf_file_longer_than_its_manifest_is_named_in_a_sentence(tmp_path):
    """A NetCDF-only folder whose file holds more records than its manifest lists (the file written
    again by another run) is refused naming both, not with xarray's conflicting sizes."""
    short = folder_with_deck(tmp_path / "short")
    long = folder_with_deck(tmp_path / "long")
    for folder, steps in ((short, "2"), (long, "4")):
        simulate(folder, "--points", "16", *FREE, "--steps", steps, "--text", "off", "--netcdf", "r.nc")
    shutil.copy(short / "twolayer-run.json", long)
    with pytest.raises(ValueError, match=r"r.nc holds 5 grid records, and .* lists 3: it is not the file the "
                                         r"manifest describes"):
        open_run(long)
