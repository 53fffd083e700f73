"""Sweeps on a real dask scheduler with two worker processes on 127.0.0.1, started by the test."""

import os
import pathlib
import signal
import subprocess
import threading

import numpy as np
import pytest

from dask_cluster import started_cluster, wait_for
from twolayer import Deck, open_run, run, sweep
from twolayer.sweep import member_name

FREE = dict(stream=0.0, source_strength=0.0, window="off")


@pytest.fixture(scope="module")
def cluster(tmp_path_factory):
    """A scheduler and two single-process workers shared by the tests that leave them running,
    gone when the tests end however they end."""
    with started_cluster(tmp_path_factory.mktemp("cluster"), workers=2) as started:
        yield started


@pytest.fixture
def own_cluster(tmp_path):
    """A scheduler and two single-process workers of one test's own (which kills one of them)."""
    with started_cluster(tmp_path, workers=2) as started:
        yield started


def base_deck():
    deck = Deck(m=9, ndiv=40, nstep=240, tref=1.0, hupper=1.0, hlower=2.0)
    deck.zeta = 0.02 * np.cos(3 * deck.x)
    deck.eta = 0.005 * np.cos(5 * deck.x)
    return deck


def test_a_lost_worker_loses_nothing_and_counts_nothing_twice(tmp_path, own_cluster):
    client, workers = own_cluster
    axes = {"rhor": [0.7, 0.8, 0.9], "order": [1, 2]}
    directory = tmp_path / "sweep"
    outcome = {}
    thread = threading.Thread(target=lambda: outcome.setdefault(
        "result", sweep(base_deck(), axes, client=client, directory=directory, options=FREE, progress=False)))
    thread.start()
    # Both workers busy with a member: kill one of them in the middle of its run.
    wait_for(lambda: len(list((directory / "work").glob("*"))) >= 2, 60, "two members running")
    workers[0].send_signal(signal.SIGKILL)
    thread.join(timeout=300)
    result = outcome["result"]
    assert [m.status for m in result.members] == ["done"] * 6, [(m.name, m.message) for m in result.members]
    assert sorted(p.name for p in directory.glob("*.nc")) == sorted(f"{m.name}.nc" for m in result.members)
    # The lost run's work folder went with the others: every member is complete.
    assert not (directory / "work").exists()
    # Every member's result equals the same member run alone.
    for m in result.members:
        alone = run(base_deck().replace(rhor=m.values["rhor"]), tmp_path / "alone" / m.name,
                    order=m.values["order"], **FREE)
        swept = open_run(m.path)
        # The same records to the bit after time 0 (where the NetCDF file holds the model's initial
        # state and the text run the deck's grid values).
        assert swept.sizes["time"] == alone.sizes["time"] == 241
        assert np.array_equal(swept["eta"].values[1:], alone["eta"].values[1:])
        assert np.array_equal(swept["zeta"].values[1:], alone["zeta"].values[1:])
        # The combined dataset holds the member at its values along the axes, whatever order the
        # members completed in.
        at = result.dataset.sel(rhor=m.values["rhor"], order=m.values["order"])
        assert np.array_equal(at["zeta"].values, swept["zeta"].values)
    assert result.dataset.sizes["rhor"] == 3 and result.dataset.sizes["order"] == 2


def test_a_failing_member_is_reported_and_a_rerun_skips_the_complete_ones(tmp_path, cluster):
    client, _ = cluster
    axes = {"ndiv": [40, 1]}  # ndiv = 1: DT = 1, far beyond the time-step limit
    directory = tmp_path / "sweep"
    deck = base_deck().replace(nstep=20)
    first = sweep(deck, axes, client=client, directory=directory, options=FREE, progress=False)
    status = {m.name: m for m in first.members}
    assert status[member_name({"ndiv": 40})].status == "done"
    failed = status[member_name({"ndiv": 1})]
    assert failed.status == "failed" and "TIME STEP TOO LARGE" in failed.message
    complete = pathlib.Path(status[member_name({"ndiv": 40})].path)
    stamp = complete.stat().st_mtime_ns

    again = sweep(deck, axes, client=client, directory=directory, options=FREE, progress=False)
    status = {m.name: m.status for m in again.members}
    assert status == {member_name({"ndiv": 40}): "skipped", member_name({"ndiv": 1}): "failed"}
    assert complete.stat().st_mtime_ns == stamp
    # The skipped member is in the combined dataset, the failed one is not.
    assert again.dataset["ndiv"].values.tolist() == [40]
    assert np.array_equal(again.dataset["zeta"].sel(ndiv=40).values, open_run(complete)["zeta"].values)


def test_the_command_runs_a_toml_description(tmp_path):
    (tmp_path / "sweep.toml").write_text('''
directory = "out"
[deck]
m = 5
nstep = 10
ndiv = 40
recipes = [["mode", "--on", "interface", "-k", "2", "-a", "0.01"]]
[options]
stream = 0.0
source_strength = 0.0
[axes]
rhor = [0.8, 0.9]
''')
    package = pathlib.Path(__file__).resolve().parents[2] / "python"
    done = subprocess.run(["/usr/bin/python3", "-m", "twolayer.sweep_command", str(tmp_path / "sweep.toml"), "--workers", "2"],
                          env={**os.environ, "PYTHONPATH": str(package)}, capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    assert "2 of 2 members complete" in done.stderr
    assert sorted(p.name for p in (tmp_path / "out").glob("rhor=*.nc")) == ["rhor=0.8.nc", "rhor=0.9.nc"]
    combined = open_run(tmp_path / "out" / "combined.nc")
    assert combined.sizes["rhor"] == 2


def test_members_run_without_the_malloc_setting_of_dask_worker_processes(monkeypatch):
    from twolayer.sweep import member_environment

    monkeypatch.setenv("MALLOC_TRIM_THRESHOLD_", "65536")
    monkeypatch.setenv("OMP_NUM_THREADS", "1")
    environment = member_environment()
    assert "MALLOC_TRIM_THRESHOLD_" not in environment
    assert environment["OMP_NUM_THREADS"] == "1"  # the rest of the environment is kept


def test_two_sweeps_of_the_same_members_at_once_on_one_client_each_run_their_own(tmp_path, cluster):
    client, _ = cluster
    deck = base_deck().replace(nstep=10)
    axes = {"rhor": [0.8, 0.9]}
    results = {}
    threads = [threading.Thread(target=lambda name=name: results.setdefault(name, sweep(
        deck, axes, client=client, directory=tmp_path / name, options=FREE, progress=False))) for name in ("a", "b")]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=300)
    for name in ("a", "b"):
        assert [m.status for m in results[name].members] == ["done"] * 2
        for m in results[name].members:
            assert pathlib.Path(m.path).parent == tmp_path / name and pathlib.Path(m.path).is_file()


def test_a_failing_test_leaves_no_dask_process_behind(tmp_path):
    # A test on a cluster whose process is killed in the middle of it (as by a timeout, or as a
    # session stopped from outside), so that no teardown of its runs.
    (tmp_path / "test_failing.py").write_text('''
import os
import signal

import pytest
from dask_cluster import started_cluster


@pytest.fixture
def cluster(tmp_path):
    with started_cluster(tmp_path, workers=1) as started:
        yield started


def test_dies(cluster):
    assert cluster[0].submit(sum, [1, 2]).result() == 3
    os.kill(os.getpid(), signal.SIGKILL)
''')
    inner = tmp_path / "inner"
    env = {**os.environ, "PYTHONPATH": os.pathsep.join([str(pathlib.Path(__file__).parent),
                                                         str(pathlib.Path(__file__).resolve().parents[2] / "python")])}
    done = subprocess.run(["/usr/bin/python3", "-m", "pytest", str(tmp_path / "test_failing.py"), "-q",
                           "-p", "no:cacheprovider", "--basetemp", str(inner)], env=env, capture_output=True,
                          text=True, timeout=300)
    assert done.returncode == -signal.SIGKILL, done.stdout + done.stderr

    def running():
        """Processes (not zombies) whose command line names the inner session's folder: ps's view."""
        found = []
        for stat in pathlib.Path("/proc").glob("[0-9]*/stat"):
            try:
                command = (stat.parent / "cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace")
                state = stat.read_text().rsplit(")", 1)[1].split()[0]
            except (OSError, IndexError):
                continue
            if str(inner) in command and state not in "ZX":
                found.append(command)
        return found

    wait_for(lambda: not running(), 10, f"the end of {running()}")
