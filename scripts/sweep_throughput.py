#!/usr/bin/env python3
"""Throughput of a sweep: 8 members (4096 points, 200 steps, an interface mode over the density
ratio, NetCDF results) as a sweep on the sweep's own local cluster, 2 members at once on this
2-core machine, against the same 8 runs one after another as a shell loop runs them (the deck
tool, then the simulator), and where a member's time goes:

    /usr/bin/python3 scripts/sweep_throughput.py [--repeat N] [work folder]

- one after another: the deck tool then the simulator, per member, from this script;
- members in this process: run_member (the task of a member) called 8 times in a row, no
  cluster: what the member's own work (work folder, metadata, rename, clean-up) adds to its run;
- plain pool, 2 at once: the deck tool and the simulator per member from a pool of 2 threads,
  nothing else: what this machine gives for 2 runs at once;
- sweep, 2 at once / 1 at a time: sweep() on local_cluster(2) / local_cluster(1), its combined
  dataset included; 1 at a time shows what a member costs beyond its run;
- sweep on 2 worker processes: the same on a LocalCluster of 2 single-thread worker processes;
- a run alone / two side by side: the simulator only, from its deck;
- combining afterwards: opening and combining the 8 files once all the members are done (the sweep
  opens each file as its member completes).

The measurements are taken in rounds, one of each per round, and every figure is the best of N
rounds (default 3); the medians follow. Clusters are started before the clock runs (their start
is printed apart). Other loads of the machine slow the figures unevenly: run it on a quiet
machine (the load averages are printed before and after).
"""

import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

from distributed import Client, LocalCluster

from twolayer import programs
from twolayer.deck import Recipes
from twolayer.simulator import command_options
from twolayer.sweep import MEMBER_OPTIONS, Member, combine, local_cluster, member_name, run_member, sweep

RATIOS = [0.55, 0.6, 0.65, 0.7, 0.75, 0.8, 0.85, 0.9]
OPTIONS = {"order": 1}
BASE = Recipes([["mode", "--on", "interface", "-k", "4", "-a", "0.01"]], {"m": 11, "nstep": 200})
RUN = [programs.simulator(), *command_options({**OPTIONS, **MEMBER_OPTIONS("r.nc")})]


def deck_and_run(folder, r):
    """A member as a shell command line runs it: the deck tool, then the simulator."""
    folder.mkdir(parents=True, exist_ok=True)
    BASE.write(folder / "fort.10", rhor=r)
    subprocess.run(RUN, cwd=folder, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def runs(folders):
    """The simulator on each folder's deck at once."""
    started = [subprocess.Popen(RUN, cwd=f, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) for f in folders]
    for p in started:
        if p.wait() != 0:
            raise RuntimeError(f"the simulator failed in {p.args}")


def swept(client, directory):
    result = sweep(BASE, {"rhor": RATIOS}, client=client, directory=directory, options=OPTIONS, progress=False)
    assert not result.failed, [m.message for m in result.failed]
    assert result.dataset is not None and result.dataset.sizes["rhor"] == len(RATIOS)


def in_process(directory):
    directory.mkdir(parents=True)
    for r in RATIOS:
        status, _, message = run_member(BASE, OPTIONS, {"rhor": r}, str(directory))
        assert status == "done", message


def clear(*folders):
    for folder in folders:
        shutil.rmtree(folder, ignore_errors=True)


def started(make):
    """A client on the cluster make() returns, and the seconds the cluster took to start."""
    start = time.perf_counter()
    cluster = make()
    return Client(cluster), cluster, time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("work", nargs="?", help="work folder (default: a new temporary folder)")
    parser.add_argument("--repeat", type=int, default=3, help="rounds of measurements; the best of each is kept")
    args = parser.parse_args()
    work = pathlib.Path(args.work or tempfile.mkdtemp(prefix="sweep-throughput-"))
    work.mkdir(parents=True, exist_ok=True)
    n = len(RATIOS)
    print("load averages before: " + " ".join(f"{v:.2f}" for v in os.getloadavg()), flush=True)

    alone = [work / f"alone-{r}" for r in RATIOS]
    pool = ThreadPoolExecutor(2)
    two_client, two_cluster, two_start = started(lambda: local_cluster(2))
    one_client, one_cluster, one_start = started(lambda: local_cluster(1))
    pooled = [work / f"pool-{r}" for r in RATIOS]
    members = [Member(member_name({"rhor": r}), {"rhor": r}, "done", str(work / "in-process" / f"{member_name({'rhor': r})}.nc"))
               for r in RATIOS]
    # name: (what is measured, what clears the last round's results first, off the clock: every
    # measurement writes into folders without result files, as a new sweep does)
    measures = {
        "sequential": (lambda: [deck_and_run(f, r) for f, r in zip(alone, RATIOS)], lambda: clear(*alone)),
        "in process": (lambda: in_process(work / "in-process"), lambda: clear(work / "in-process")),
        "pool": (lambda: list(pool.map(deck_and_run, pooled, RATIOS)), lambda: clear(*pooled)),
        "sweep 2": (lambda: swept(two_client, work / "sweep-2"), lambda: clear(work / "sweep-2")),
        "sweep 1": (lambda: swept(one_client, work / "sweep-1"), lambda: clear(work / "sweep-1")),
        "alone": (lambda: runs(alone[:1]), lambda: [(f / "r.nc").unlink(missing_ok=True) for f in alone[:1]]),
        "pair": (lambda: runs(alone[:2]), lambda: [(f / "r.nc").unlink(missing_ok=True) for f in alone[:2]]),
        "combine": (lambda: combine(members, {"rhor": RATIOS}), lambda: None),
    }
    times = {name: [] for name in measures}
    for round_ in range(args.repeat + 1):  # a first round, not counted: executables and modules into memory
        for name, (measure, prepare) in measures.items():
            prepare()
            start = time.perf_counter()
            measure()
            if round_:
                times[name].append(time.perf_counter() - start)
    for client, cluster in ((two_client, two_cluster), (one_client, one_cluster)):
        client.close()
        cluster.close()
    # The worker processes run alone: their own processes would load the other measurements.
    client, cluster, processes_start = started(lambda: LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                                                    dashboard_address=None))
    times["processes"] = []
    for round_ in range(args.repeat + 1):
        clear(work / "sweep-processes")
        start = time.perf_counter()
        swept(client, work / "sweep-processes")
        if round_:
            times["processes"].append(time.perf_counter() - start)
    client.close()
    cluster.close()

    best = {name: min(t) for name, t in times.items()}
    median = {name: statistics.median(t) for name, t in times.items()}
    sequential = best["sequential"]

    def line(text, name, ratio=True):
        share = f" = {best[name] / sequential:.2f} of one after another" if ratio else ""
        print(f"{text}: {best[name]:.2f} s{share} (median {median[name]:.2f} s)")

    print(f"best of {args.repeat} rounds, wall times")
    line(f"{n} runs one after another (deck tool, simulator)", "sequential", ratio=False)
    line(f"sweep, 2 members at once (local cluster of 2 threads; its start {two_start:.2f} s not counted)", "sweep 2")
    line(f"sweep on 2 worker processes (their start {processes_start:.2f} s not counted)", "processes")
    line("plain pool of 2 threads, deck tool and simulator, nothing else", "pool")
    line("sweep, 1 member at a time", "sweep 1")
    line(f"{n} members in this process, no cluster", "in process")
    print(f"overhead per member, 1 at a time: {(best['sweep 1'] - sequential) / n * 1000:.0f} ms, of which "
          f"{(best['in process'] - sequential) / n * 1000:.0f} ms the member's own work (work folder, metadata, "
          f"rename, clean-up) and {(best['sweep 1'] - best['in process']) / n * 1000:.0f} ms the cluster's and the "
          f"client's (task start, result, opening the member's file)")
    print(f"a run alone: {best['alone']:.3f} s; two side by side: {best['pair']:.3f} s "
          f"({best['pair'] / best['alone']:.2f} times one)")
    print(f"opening and combining the {n} files after the members: {best['combine']:.2f} s "
          f"(the sweep opens each file as its member completes)")
    print("load averages after: " + " ".join(f"{v:.2f}" for v in os.getloadavg()))


if __name__ == "__main__":
    main()
