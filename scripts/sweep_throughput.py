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
- combining: the 8 files as one dataset, once all the members are done (what the sweep does at its
  end).

The measurements are taken in rounds, one of each per round (default 5 rounds), and each figure
is given as the best and the median of the rounds; a share of the runs one after another is the
median over the rounds of the ratio within a round, whose measurements are seconds apart, so that
slower and faster spells of the machine (a virtual one) cancel. A cluster is started before the
clock runs and closed after it stops, for each measurement on it (its start is printed apart), so
that no idle cluster loads the others; the CPU time of this process is printed too. Other loads of
the machine slow the figures unevenly: run it on a quiet machine (the load averages are printed
before and after).
"""

import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

from distributed import Client, LocalCluster

# The package of this source tree (an installed one needs no path).
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "python"))
from twolayer import programs
from twolayer.combine import combine
from twolayer.deck import Recipes
from twolayer.simulator import command_options
from twolayer.sweep import (MEMBER_OPTIONS, Member, local_cluster, member_environment, member_name, run_member,
                            sweep)

RATIOS = [0.55, 0.6, 0.65, 0.7, 0.75, 0.8, 0.85, 0.9]
OPTIONS = {"order": 1}
BASE = Recipes([["mode", "--on", "interface", "-k", "4", "-a", "0.01"]], {"m": 11, "nstep": 200})
RUN = [programs.simulator(), *command_options({**OPTIONS, **MEMBER_OPTIONS("r.nc")})]


def deck_and_run(folder, r):
    """A member as a shell command line runs it: the deck tool, then the simulator (in the
    environment a sweep's member runs it in)."""
    folder.mkdir(parents=True, exist_ok=True)
    BASE.write(folder / "fort.10", rhor=r)
    subprocess.run(RUN, cwd=folder, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env=member_environment())


def runs(folders):
    """The simulator on each folder's deck at once."""
    started = [subprocess.Popen(RUN, cwd=f, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=member_environment())
               for f in folders]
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


class OnCluster:
    """The sweep on a cluster that is started before the clock runs and closed after it stops, so
    that no idle cluster loads the other measurements. This process's environment is put back as it
    was once the cluster is closed: dask's nanny sets MALLOC_TRIM_THRESHOLD_ in it when it starts a
    worker process, and the programs of the other measurements would inherit it (the simulator then
    takes 1.3 times as long)."""

    def __init__(self, make, directory):
        self.make, self.directory, self.starts = make, directory, []

    def prepare(self):
        clear(self.directory)
        self.environment = dict(os.environ)
        start = time.perf_counter()
        self.cluster = self.make()
        self.client = Client(self.cluster)
        self.starts.append(time.perf_counter() - start)

    def measure(self):
        swept(self.client, self.directory)

    def finish(self):
        self.client.close()
        self.cluster.close()
        os.environ.clear()
        os.environ.update(self.environment)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("work", nargs="?", help="work folder (default: a new temporary folder)")
    parser.add_argument("--repeat", type=int, default=5, help="rounds of measurements")
    args = parser.parse_args()
    work = pathlib.Path(args.work or tempfile.mkdtemp(prefix="sweep-throughput-"))
    work.mkdir(parents=True, exist_ok=True)
    n = len(RATIOS)
    print("load averages before: " + " ".join(f"{v:.2f}" for v in os.getloadavg()), flush=True)

    alone = [work / f"alone-{r}" for r in RATIOS]
    pooled = [work / f"pool-{r}" for r in RATIOS]
    pool = ThreadPoolExecutor(2)
    members = [Member(member_name({"rhor": r}), {"rhor": r}, "done", str(work / "in-process" / f"{member_name({'rhor': r})}.nc"))
               for r in RATIOS]
    two = OnCluster(lambda: local_cluster(2), work / "sweep-2")
    one = OnCluster(lambda: local_cluster(1), work / "sweep-1")
    processes = OnCluster(lambda: LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None),
                          work / "sweep-processes")
    nothing = lambda: None  # noqa: E731
    # name: (what is measured; what comes first, off the clock: clearing the last round's results,
    # so that every measurement writes into folders without result files as a new sweep does, and
    # starting a cluster; what comes after, off the clock)
    measures = {
        "sequential": (lambda: [deck_and_run(f, r) for f, r in zip(alone, RATIOS)], lambda: clear(*alone), nothing),
        "sweep 2": (two.measure, two.prepare, two.finish),
        "sweep 1": (one.measure, one.prepare, one.finish),
        "processes": (processes.measure, processes.prepare, processes.finish),
        "in process": (lambda: in_process(work / "in-process"), lambda: clear(work / "in-process"), nothing),
        "pool": (lambda: list(pool.map(deck_and_run, pooled, RATIOS)), lambda: clear(*pooled), nothing),
        "alone": (lambda: runs(alone[:1]), lambda: [(f / "r.nc").unlink(missing_ok=True) for f in alone[:1]], nothing),
        "pair": (lambda: runs(alone[:2]), lambda: [(f / "r.nc").unlink(missing_ok=True) for f in alone[:2]], nothing),
        "combine": (lambda: combine(members, {"rhor": RATIOS}), nothing, nothing),
    }
    times = {name: [] for name in measures}
    cpu = {name: [] for name in measures}  # CPU time of this process (its threads, not the programs it starts)
    for round_ in range(args.repeat + 1):  # a first round, not counted: executables and modules into memory
        for name, (measure, prepare, finish) in measures.items():
            prepare()
            start, start_cpu = time.perf_counter(), time.process_time()
            measure()
            if round_:
                times[name].append(time.perf_counter() - start)
                cpu[name].append(time.process_time() - start_cpu)
            finish()

    best = {name: min(t) for name, t in times.items()}
    median = {name: statistics.median(t) for name, t in times.items()}

    def ratio(name, to="sequential"):
        """The median over the rounds of name's time over the time of `to` in the same round
        (measured a few seconds apart, so that slower and faster spells of the machine cancel)."""
        return statistics.median(a / b for a, b in zip(times[name], times[to]))

    def per_member(name, to):
        return statistics.median(a - b for a, b in zip(times[name], times[to])) / n * 1000

    def line(text, name, share=True):
        of = f", {ratio(name):.2f} of one after another" if share else ""
        print(f"{text}: best {best[name]:.2f} s, median {median[name]:.2f} s{of}")

    print(f"{args.repeat} rounds, wall times; a share is the median over the rounds of the figure over the runs "
          f"one after another in the same round")
    line(f"{n} runs one after another (deck tool, simulator)", "sequential", share=False)
    line(f"sweep, 2 members at once (local cluster of 2 threads; its start, {statistics.median(two.starts):.2f} s, "
         f"not counted)", "sweep 2")
    line(f"sweep on 2 worker processes (their start, {statistics.median(processes.starts):.2f} s, not counted)",
         "processes")
    line("plain pool of 2 threads, deck tool and simulator, nothing else", "pool")
    line("sweep, 1 member at a time", "sweep 1")
    line(f"{n} members in this process, no cluster", "in process")
    overhead, own = per_member("sweep 1", "sequential"), per_member("in process", "sequential")
    print(f"overhead per member, 1 at a time (median of the rounds' differences): {overhead:.0f} ms, of which "
          f"{own:.0f} ms the member's own work (work folder, metadata, rename, clean-up; median likewise) and the "
          f"rest, {overhead - own:.0f} ms, the cluster's and the client's (task start, result, combining the "
          f"member's file)")
    print(f"this process's CPU time a member (median): sweep 2 at once {statistics.median(cpu['sweep 2']) / n * 1000:.0f} ms, "
          f"1 at a time {statistics.median(cpu['sweep 1']) / n * 1000:.0f} ms, members in this process "
          f"{statistics.median(cpu['in process']) / n * 1000:.0f} ms, plain pool {statistics.median(cpu['pool']) / n * 1000:.0f} ms, "
          f"combining the files afterwards {statistics.median(cpu['combine']) / n * 1000:.0f} ms")
    print(f"a run alone: best {best['alone']:.3f} s; two side by side: best {best['pair']:.3f} s "
          f"({ratio('pair', 'alone'):.2f} times one)")
    print(f"combining the {n} files after the members (the end of a sweep): {best['combine']:.3f} s")
    print("load averages after: " + " ".join(f"{v:.2f}" for v in os.getloadavg()))


if __name__ == "__main__":
    main()
