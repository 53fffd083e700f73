#!/usr/bin/env python3
"""Throughput of a sweep: 8 members (4096 points, 200 steps, an interface mode over the density
ratio) run on a local dask cluster of 2 worker processes, against the same 8 runs one after
another, and the overhead a member pays (task start, deck, result file) with one worker.

    /usr/bin/python3 scripts/sweep_throughput.py [work folder]

The cluster is started before the clock runs (its start is printed apart). Figures are wall times;
the other loads of the machine slow both sides alike, so run it on a quiet machine.
"""

import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

from distributed import Client, LocalCluster

from twolayer import programs
from twolayer.deck import Recipes
from twolayer.simulator import command_options
from twolayer.sweep import MEMBER_OPTIONS, sweep

RATIOS = [0.55, 0.6, 0.65, 0.7, 0.75, 0.8, 0.85, 0.9]
OPTIONS = {"order": 1}


def main():
    work = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else tempfile.mkdtemp(prefix="sweep-throughput-"))
    work.mkdir(parents=True, exist_ok=True)
    base = Recipes([["mode", "--on", "interface", "-k", "4", "-a", "0.01"]], {"m": 11, "nstep": 200})
    # One after another, as a shell loop would: the deck tool, then the simulator, writing what a
    # member writes.
    start = time.perf_counter()
    for i, r in enumerate(RATIOS):
        folder = work / f"alone-{i}"
        folder.mkdir(exist_ok=True)
        base.write(folder / "fort.10", rhor=r)
        subprocess.run([programs.simulator(), *command_options({**OPTIONS, **MEMBER_OPTIONS("r.nc")})], cwd=folder,
                       check=True, stdout=subprocess.DEVNULL)
    sequential = time.perf_counter() - start

    figures = {}
    for workers in (2, 1):
        t0 = time.perf_counter()
        cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None)
        client = Client(cluster)
        started = time.perf_counter() - t0
        directory = work / f"sweep-{workers}"
        shutil.rmtree(directory, ignore_errors=True)
        t0 = time.perf_counter()
        result = sweep(base, {"rhor": RATIOS}, client=client, directory=directory, options=OPTIONS, progress=False)
        figures[workers] = (time.perf_counter() - t0, started)
        assert not result.failed, [m.message for m in result.failed]
        client.close()
        cluster.close()

    two, start_two = figures[2]
    one, _ = figures[1]
    print(f"8 runs one after another: {sequential:.2f} s")
    print(f"sweep on a local cluster of 2 workers: {two:.2f} s = {two / sequential:.2f} of that "
          f"(the cluster took {start_two:.2f} s to start, not counted)")
    print(f"sweep on 1 worker: {one:.2f} s; overhead per member: {(one - sequential) / len(RATIOS) * 1000:.0f} ms")


if __name__ == "__main__":
    main()
