"""What a sweep may touch: only what it made, one sweep in a folder at a time, a member's file taken
as complete only when it is; and the sweeps it refuses before anything runs."""

import os
import pathlib

import numpy as np
import pytest

from twolayer import Deck, SimulatorError, open_run, run, sweep
from twolayer.netcdf_check import UnreadableFile
from twolayer.sweep_folder import LOCK_NAME, SweepError, locked

FREE = dict(stream=0.0, source_strength=0.0, window="off")


def small_deck():
    deck = Deck(m=4, ndiv=40, nstep=5, tref=1.0, hupper=1.0, hlower=2.0)
    deck.zeta = 0.02 * np.cos(deck.x)
    return deck


def quiet_sweep(directory, axes, **keywords):
    return sweep(small_deck(), axes, directory=directory, options=FREE, workers=1, progress=False, **keywords)


def test_a_sweep_removes_only_what_it_made(tmp_path):
    # A folder holding a work/ of someone else's, and a fresh one.
    (tmp_path / "theirs" / "work").mkdir(parents=True)
    (tmp_path / "theirs" / "work" / "precious.txt").write_text("keep")
    for folder, left in (("theirs", {"work", "work/precious.txt"}), ("fresh", set())):
        result = quiet_sweep(tmp_path / folder, {"rhor": [0.8, 0.9]}, combined="combined.nc")
        assert [m.status for m in result.members] == ["done", "done"]
        files = {str(p.relative_to(tmp_path / folder)) for p in (tmp_path / folder).rglob("*")}
        # The results, the description, the lock and the combined dataset; no temporaries.
        assert files == {"rhor=0.8.nc", "rhor=0.9.nc", "sweep.json", LOCK_NAME, "combined.nc"} | left, folder
    assert (tmp_path / "theirs" / "work" / "precious.txt").read_text() == "keep"
    assert open_run(tmp_path / "fresh" / "combined.nc").sizes["rhor"] == 2


def test_a_second_sweep_into_a_held_folder_is_refused(tmp_path):
    folder = tmp_path / "sweep"
    folder.mkdir()
    with locked(folder):
        with pytest.raises(SweepError, match=f"in use by another sweep \\(process {os.getpid()} on "):
            quiet_sweep(folder, {"rhor": [0.8]})
    assert sorted(p.name for p in folder.iterdir()) == [LOCK_NAME]
    # Once the holder is done, the folder is free again.
    assert quiet_sweep(folder, {"rhor": [0.8]}).members[0].status == "done"


def _cut(path, other):
    os.truncate(path, path.stat().st_size // 2)


def _garbage(path, other):
    path.write_bytes(b"\x89HDF\r\n\x1a\n" + b"\xff" * 4000)


def _another_members_file(path, other):
    path.write_bytes(other.read_bytes())


@pytest.mark.parametrize("damage, reason", [
    (_cut, "its file does not open"),
    (_garbage, "its file does not open"),
    (_another_members_file, "its file holds a run of RHOR = 0.9, the member's is 0.8"),
], ids=["cut", "garbage", "another-member"])
def test_a_member_whose_file_is_not_its_complete_result_runs_again(tmp_path, monkeypatch, damage, reason):
    import importlib

    monkeypatch.setattr(importlib.import_module("twolayer.sweep"), "IN_FLIGHT", 1)  # members submitted one by one as others complete
    axes = {"rhor": [0.8, 0.9]}
    first = quiet_sweep(tmp_path, axes)
    damaged, other = (pathlib.Path(m.path) for m in first.members)
    expected = open_run(damaged)["zeta"].values
    damage(damaged, other)
    again = quiet_sweep(tmp_path, axes)
    status = {m.name: (m.status, m.message) for m in again.members}
    assert status["rhor=0.9"] == ("skipped", "")
    assert status["rhor=0.8"][0] == "done" and status["rhor=0.8"][1].startswith(f"ran again: {reason}")
    assert np.array_equal(again.dataset["zeta"].sel(rhor=0.8).values, expected)


def test_the_combine_names_a_file_it_cannot_read(tmp_path):
    from twolayer.combine import combine

    result = quiet_sweep(tmp_path, {"rhor": [0.8, 0.9]})
    _garbage(pathlib.Path(result.members[1].path), None)
    with pytest.raises(UnreadableFile, match=f"{result.members[1].path}: not a readable NetCDF file"):
        combine(result.members, result.axes)


@pytest.mark.parametrize("axes, keywords, words", [
    ({"rhor": 0.8}, {}, "axis rhor: give a list of values, e.g. rhor = [0.8]"),
    ({"rhor": []}, {}, "axis rhor has no values"),
    ({"tref": [1e-5, 0.00001]}, {}, "axis tref gives the value 1e-05 twice"),
    ({"order": [1, 1.0]}, {}, "axis order gives the value 1.0 twice"),
    ({"rhor": list(range(400)), "order": list(range(251))}, {}, "the axes give 100400 members, more than the 100000"),
    ({"rhor": [0.8]}, {"directory": 5}, "the sweep folder must be a path, not 5"),
    ({"rhor": [0.8]}, {"directory": "a-file"}, "is a file, not a folder"),
    ({"rhor": [0.8]}, {"options": {"save_state": "/tmp/state"}}, "save_state = '/tmp/state' of member rhor=0.8 "
                                                                  "writes outside the sweep folder"),
    ({"rhor": [0.8]}, {"options": {"save_state": "../../../state"}}, "writes outside the sweep folder"),
    ({"rhor": [0.8, 0.9]}, {"options": {"save_state": "SWEEP/state"}}, "members rhor=0.8 and rhor=0.9 would write "
                                                                        "the same file"),
    ({"rhor": [0.8]}, {"workers": 0}, "workers must be a whole number of at least 1"),
], ids=["scalar", "empty", "same-float", "same-number", "too-many", "not-a-path", "a-file", "absolute-state",
        "relative-state-outside", "shared-state", "no-workers"])
def test_sweeps_refused_before_anything_runs(tmp_path, axes, keywords, words):
    (tmp_path / "a-file").write_text("")
    directory = keywords.pop("directory", tmp_path / "sweep")
    if directory == "a-file":
        directory = tmp_path / "a-file"
    options = {k: (str(tmp_path / "sweep" / "state") if v == "SWEEP/state" else v)
               for k, v in keywords.pop("options", {}).items()}
    with pytest.raises(SweepError, match=words.replace("[", "\\[").replace("(", "\\(")):
        sweep(small_deck(), axes, directory=directory, options=options, progress=False, **keywords)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["a-file"]  # nothing made


@pytest.mark.parametrize("description, words", [
    ('directory = 5\n[axes]\nrhor = [0.8]\n', "directory must be a path (a string), not 5"),
    ('[axes]\nrhor = 0.8\n', "axis rhor: give a list of values"),
    ('axes = 3\n', "[axes] must be a table"),
    ('[deck]\nfile = "/dev/zero"\n[axes]\nrhor = [0.8]\n', "deck /dev/zero: line 1 is longer than"),
])
def test_the_command_says_what_is_wrong_in_one_line(tmp_path, capsys, description, words):
    from twolayer.sweep_command import main

    (tmp_path / "study.toml").write_text(description)
    assert main([str(tmp_path / "study.toml")]) == 2
    err = capsys.readouterr().err
    assert err.count("\n") == 1 and words in err and err.startswith("twolayer-sweep: "), err


def test_a_simulator_killed_by_a_signal_is_reported_by_the_signal(tmp_path, monkeypatch):
    # A stand-in for the simulator that says its start line and is killed.
    fake = tmp_path / "bin" / "twolayer"
    fake.parent.mkdir()
    fake.write_text("#!/bin/sh\necho 'twolayer: 32 points (m = 4)' >&2\nkill -KILL $$\n")
    fake.chmod(0o755)
    monkeypatch.setenv("TWOLAYER_BIN", str(fake.parent))
    with pytest.raises(SimulatorError, match="^the simulator was killed by SIGKILL$") as raised:
        run(small_deck(), tmp_path / "run")
    assert raised.value.status == -9


def test_an_adaptive_members_records_are_not_counted_by_its_steps():
    """A member whose step adapts writes a record per step it takes, not per deck step: its file is
    complete with more times than NSTEP + 1; a fixed-step member's is not."""
    from twolayer.sweep_members import member_problem
    summary = {"dimensions": {"time": 12, "x": 32}, "attributes": {"NSTEP": 4}}
    assert member_problem(summary, {"nstep": 4, "adaptive": 0.25}) is None
    assert "writes 5" in member_problem(summary, {"nstep": 4})
