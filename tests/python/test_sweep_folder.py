"""What a sweep may touch: only what it made, one sweep in a folder at a time, a member's file taken
as complete only when it is; and the sweeps it refuses before anything runs."""

import json
import os
import pathlib
import re
import shutil
import struct
import warnings

import netCDF4
import numpy as np
import pytest

from twolayer import Deck, SimulatorError, open_run, programs, recipes, run, sweep
from twolayer.deck import Recipes
from twolayer.reader import open_netcdf
from twolayer.simulator import execute
from twolayer.sweep import member_name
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


def _smashed(path, other):
    # 50 bytes of 3.9e307 written over the interface's third record, in the middle of the file: it
    # still opens, with its dimensions, attributes and last record whole.
    with netCDF4.Dataset(path) as f:
        record = np.asarray(f["zeta"][2], dtype="<f8").tobytes()
    data = bytearray(path.read_bytes())
    at = data.find(record)
    assert at > 0 and data.find(record, at + 1) < 0
    data[at + 8:at + 58] = (struct.pack("<d", 3.9e307) * 7)[:50]
    path.write_bytes(bytes(data))


@pytest.mark.parametrize("damage, reason", [
    (_cut, "its file does not open"),
    (_garbage, "its file does not open"),
    (_another_members_file, "its file holds a run of RHOR = 0.9, the member's is 0.8"),
    (_smashed, "its values are not those its run wrote"),
], ids=["cut", "garbage", "another-member", "smashed"])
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


# A sweep of recipes whose members' results depend on the recipes' words and on options that no
# attribute of the file records (the sponge's width, the filter, the interfacial tension).
PACKET = recipes.packet(on="interface", carrier=3, amplitude=0.01, width=0.6)
PARAMETERS = dict(m=4, ndiv=40, nstep=5, hupper=1.0, hlower=2.0, rhor=0.9)
OPTIONS = dict(order=2, stream=0.0, source_strength=0.0, window="sponge", sponge_width=1.0)


def recipe_sweep(directory, packet, options):
    return sweep(Recipes([packet], PARAMETERS), {"ndiv": [40]}, directory=directory, options=options, workers=1,
                 progress=False)


@pytest.fixture(scope="module")
def first_sweep(tmp_path_factory):
    folder = tmp_path_factory.mktemp("first") / "sweep"
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", programs.SimulatorWarning)
        assert recipe_sweep(folder, PACKET, OPTIONS).members[0].status == "done"
    return folder


@pytest.mark.filterwarnings("ignore::twolayer.SimulatorWarning")
@pytest.mark.parametrize("packet, options, changed", [
    (PACKET, {}, None),
    (recipes.with_option(PACKET, "carrier", 4), {}, "deck.recipes = \\['packet .*--carrier 3 .*--carrier 4"),
    (PACKET, {"filter": "off"}, "options.filter = none, now 'off'"),
], ids=["same", "carrier", "filter"])
def test_a_sweep_run_again_after_its_description_changed_runs_its_members_again(tmp_path, first_sweep, packet,
                                                                               options, changed):
    folder = tmp_path / "sweep"
    shutil.copytree(first_sweep, folder)
    options = {**OPTIONS, **options}
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        member = recipe_sweep(folder, packet, options).members[0]
    said = [str(w.message) for w in caught if not isinstance(w.message, programs.SimulatorWarning)]
    if changed is None:
        assert (member.status, member.message, said) == ("skipped", "", [])
        return
    assert member.status == "done"
    assert re.search(f"^ran again: its run was made of other settings: {changed}", member.message), member.message
    # sweep.json of the first sweep is replaced with a warning that says what changed.
    assert len(said) == 1 and re.search(f"sweep.json described another sweep \\({changed}", said[0]), said
    assert json.loads((folder / "sweep.json").read_text())["options"] == options
    # The member's file now holds the run of the new description: that of the run alone.
    alone = tmp_path / "alone"
    alone.mkdir()
    Deck.write_from_recipes(alone / "fort.10", packet, **PARAMETERS)
    execute(None, alone, points=32, netcdf=str(alone / "r.nc"), text="off", **options)
    with open_netcdf(alone / "r.nc") as expected, open_netcdf(member.path) as swept:
        assert np.array_equal(swept["zeta"].values, expected["zeta"].values)


@pytest.mark.parametrize("values, name", [
    ({"packet.carrier": 1e300}, "packet.carrier=1e+300"),
    ({"packet.carrier": 1e-300}, "packet.carrier=1e-300"),
    ({"rhor": 0.8, "order": 2}, "rhor=0.8_order=2"),
    ({"packet[1].amplitude": -0.5}, "packet-1-.amplitude=-0.5"),
    ({"window": "a_b=c", "filter": "d"}, "window=a%5Fb%3Dc_filter=d"),
    ({"window": "a", "filter": "b_filter=c"}, "window=a_filter=b%5Ffilter%3Dc"),
    ({"window": "x/y z"}, "window=x%2Fy%20z"),
])
def test_member_names_keep_every_value_apart(values, name):
    assert member_name(values) == name


@pytest.mark.parametrize("change, words", [
    ({"options": {"sponge_width": 0.5}}, "options.sponge_width = 1.0, now 0.5"),
    ({"options": {"sponge_rate": 2.0}}, "options.sponge_rate = none, now 2.0"),
    ({"options": {"interfacial_tension": 0.001}}, "options.interfacial_tension = none, now 0.001"),
    ({"options": {"scheme": "etdrk4"}}, "options.scheme = none, now 'etdrk4'"),
    ({"programs": {"twolayer": "twolayer 9.0.0"}}, "programs.twolayer = 'twolayer 1.0.0', now 'twolayer 9.0.0'"),
    ({"deck": {"parameters": {"hlower": 2.5}}}, "deck.parameters.hlower = 2.0, now 2.5"),
], ids=["sponge-width", "sponge-rate", "tension", "scheme", "version", "deck"])
def test_a_members_file_is_complete_only_for_what_its_run_was_made_of(first_sweep, change, words):
    from twolayer.netcdf_check import summaries
    from twolayer.sweep import expected_inputs
    from twolayer.sweep_members import describe_base, member_problem, program_versions

    base = Recipes([PACKET], PARAMETERS)
    summary, = summaries([first_sweep / "ndiv=40.nc"], digest=True)
    inputs = expected_inputs(base, describe_base(base), OPTIONS, {"ndiv": 40}, program_versions(True))
    assert member_problem(summary, {}, inputs) is None
    for part, changed in change.items():
        inputs[part] = {**inputs[part], **changed} if part != "deck" else {
            **inputs["deck"], "parameters": {**inputs["deck"]["parameters"], **changed["parameters"]}}
    assert member_problem(summary, {}, inputs) == f"its run was made of other settings: {words}"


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
    ({"source_strength": [0, 1e-7], "source-strength": [1e-6, 1e-5]}, {},
     "axes source_strength and source-strength are one option, --source-strength: sweep it once"),
    ({"rhor": [0.8]}, {"options": {"sponge_width": 1, "sponge-width": 2}},
     "options sponge_width and sponge-width are one option, --sponge-width: give it once"),
    ({"netcdf": ["a.nc", "b.nc"]}, {}, "axis netcdf: the sweep writes each member's NetCDF file itself"),
    ({"text": ["on", "off"]}, {}, "axis text: a member's run writes its NetCDF file alone (text off); it cannot"),
    ({"rhor": [0.8]}, {"options": {"netcdf": "a.nc"}}, "option netcdf: the sweep writes each member's NetCDF"),
    ({"rhor": [0.8]}, {"options": {"version": True}}, "option version: it has the simulator print its version"),
    ({"odrer": [1, 2]}, {}, "axis odrer: the simulator has no option --odrer (did you mean --order?)"),
    ({"rhor": [0.8]}, {"options": {"hupper": 2.0}}, "option hupper: hupper is a deck parameter"),
    ({"rhor": [0.8]}, {"options": {"manifest": "/tmp/run.json"}}, "manifest = '/tmp/run.json' of member rhor=0.8 "
                                                                  "writes outside the sweep folder"),
], ids=["scalar", "empty", "same-float", "same-number", "too-many", "not-a-path", "a-file", "absolute-state",
        "relative-state-outside", "shared-state", "no-workers", "one-option-twice", "one-option-given-twice",
        "netcdf-axis", "text-axis", "netcdf-option", "version-option", "unknown-axis", "deck-option", "manifest-outside"])
def test_sweeps_refused_before_anything_runs(tmp_path, axes, keywords, words):
    (tmp_path / "a-file").write_text("")
    directory = keywords.pop("directory", tmp_path / "sweep")
    if directory == "a-file":
        directory = tmp_path / "a-file"
    options = {k: (str(tmp_path / "sweep" / "state") if v == "SWEEP/state" else v)
               for k, v in keywords.pop("options", {}).items()}
    with pytest.raises(SweepError, match=re.escape(words)):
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
