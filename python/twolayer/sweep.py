"""Sweeps: one run per combination of the values along the sweep axes, each a task on a
dask.distributed cluster (a local cluster of threads on this machine by default, or any scheduler).

Every member writes one NetCDF file into the sweep folder, by an atomic rename once its run has
succeeded, so a file there is always a complete result: a sweep run again skips the members whose
file exists, and a member whose worker is lost is run again elsewhere (by the scheduler) in a fresh
work folder, writing the same file once. A member that fails is reported with the simulator's
message and does not stop the others.
"""

import dataclasses
import itertools
import json
import os
import pathlib
import shutil
import sys
import uuid

import xarray as xr

from .combine import combine
from .deck import Deck, Recipes
from .reader import complex_parts
from .simulator import SimulatorError, execute

DECK_PARAMETERS = ("m", "ndiv", "nstep", "tref", "hupper", "hlower", "rhor")


@dataclasses.dataclass
class Member:
    name: str
    values: dict
    status: str = "pending"  # done, skipped (complete from an earlier sweep), failed
    path: str = ""
    message: str = ""


@dataclasses.dataclass
class SweepResult:
    directory: pathlib.Path
    axes: dict
    members: list
    dataset: xr.Dataset = None  # every complete member along the sweep axes (None if they do not align)

    @property
    def failed(self):
        return [m for m in self.members if m.status == "failed"]


def member_name(values):
    """A file name from the member's values, e.g. rhor=0.8_order=2."""
    text = "_".join(f"{k}={v}" for k, v in values.items())
    return "".join(c if c.isalnum() or c in "=._-" else "-" for c in text)


def _members(axes):
    names = list(axes)
    for combination in itertools.product(*(axes[n] for n in names)):
        values = dict(zip(names, combination))
        yield Member(member_name(values), values)


def netcdf_ready(ds):
    """Complex coefficients as real and imaginary parts, as the simulator's files hold them."""
    if "eta_hat" in ds:
        re, im = complex_parts("eta_hat")
        ds = ds.assign({re: ds["eta_hat"].real, im: ds["eta_hat"].imag}).drop_vars("eta_hat")
    return ds


def MEMBER_OPTIONS(result):
    """The output options of a member's run: its results straight into a NetCDF file, no text units."""
    return {"netcdf": str(result), "text": "off"}


def member_environment():
    """The environment of a member's run: this process's without MALLOC_TRIM_THRESHOLD_, which
    dask's nanny sets (64 KiB) for the Python of its worker processes, in their environment and in
    that of the process that started them (where it stays). Inherited by the simulator, it has glibc
    hand freed memory back to the system at once and fault it in again: a run of 4096 points takes
    1.3 times as long."""
    environment = dict(os.environ)
    environment.pop("MALLOC_TRIM_THRESHOLD_", None)
    return environment


def run_member(base, options, values, directory):
    """The task of one member (runs on a worker): builds the member's deck, runs the simulator in a
    fresh work folder, writes the result file by an atomic rename. Returns (status, path, message)."""
    directory = pathlib.Path(directory)
    name = member_name(values)
    result = directory / f"{name}.nc"
    if result.is_file():
        return "skipped", str(result), ""
    deck_changes = {k: v for k, v in values.items() if k in DECK_PARAMETERS}
    run_options = {**options, **{k: v for k, v in values.items() if k not in DECK_PARAMETERS}}
    work = directory / "work" / f"{name}-{uuid.uuid4().hex[:8]}"
    try:
        partial = work / f"{name}.nc"
        if isinstance(base, Recipes):  # the deck tool writes the member's deck in place
            work.mkdir(parents=True, exist_ok=True)
            deck, grid = None, {"points": base.write(work / "fort.10", **deck_changes)}
        else:
            deck, grid = base.replace(**deck_changes), {}
        execute(deck, work, environment=member_environment(), **grid, **run_options, **MEMBER_OPTIONS(partial))
        os.replace(partial, result)
    except (SimulatorError, ValueError) as error:
        return "failed", "", str(error)
    shutil.rmtree(work, ignore_errors=True)
    return "done", str(result), ""


# The housekeeping of the local cluster, made rarer: its tasks only wait on the members' runs, and
# every wake-up of this process takes a core from them. The worker's statistical profiler (every
# 10 ms) and the checks of the event loop (20 ms), of the worker's memory (100 ms), of the system
# (500 ms) and work stealing (100 ms, nothing to steal from one worker) took about 12 ms of CPU a
# member of 4096 points and 200 steps, a quarter of what the sweep's own process spends.
LOCAL_CLUSTER_CONFIG = {
    "distributed.worker.profile.enabled": False,
    "distributed.admin.tick.interval": "1s",
    "distributed.worker.memory.monitor-interval": "1s",
    "distributed.admin.system-monitor.interval": "10s",
    "distributed.scheduler.work-stealing": False,
}


def local_cluster(workers=None):
    """The sweep's local cluster: one worker of `workers` threads (default: one per core), in this
    process. A member is the simulator's process; the thread that runs it waits on it without the
    GIL, so threads run members side by side as well as processes would, without the cost of worker
    processes (their start, and their event loops and heartbeats competing with the runs for the
    cores)."""
    import logging

    import dask
    from distributed import LocalCluster

    with dask.config.set(LOCAL_CLUSTER_CONFIG):
        return LocalCluster(n_workers=1, threads_per_worker=workers or os.cpu_count(), processes=False,
                            dashboard_address=None, silence_logs=logging.ERROR)


def _client(client, scheduler, workers):
    """The client to submit to, and what to close afterwards (what this sweep made)."""
    from distributed import Client

    if client is not None:
        return client, []
    if scheduler:
        created = Client(scheduler)
        return created, [created]
    cluster = local_cluster(workers)
    created = Client(cluster)
    return created, [created, cluster]


def sweep(base, axes, client=None, directory="sweep", options=None, scheduler=None, workers=None, progress=True):
    """Runs one member per combination of `axes` (name -> list of values; a name is a deck parameter
    m, ndiv, nstep, tref, hupper, hlower, rhor, or a simulator option such as order or stream) on a
    dask.distributed cluster: `client` if given, else the scheduler at `scheduler`
    (tcp://host:8786), else a local cluster running `workers` members at once (local_cluster;
    default: one per core). `base` is a Deck, a deck file or a Recipes; `options` the simulator
    options of every member. Returns a SweepResult: the members with their status and message, and
    the combined dataset."""
    from distributed import as_completed

    if not isinstance(base, (Deck, Recipes)):
        base = Deck.read(base)
    directory = pathlib.Path(directory).resolve()
    directory.mkdir(parents=True, exist_ok=True)
    options = dict(options or {})
    members = list(_members(axes))
    (directory / "sweep.json").write_text(json.dumps(
        {"axes": {k: list(v) for k, v in axes.items()}, "options": options}, indent=1, default=str))

    pending = []
    for m in members:
        result = directory / f"{m.name}.nc"
        if result.is_file():
            m.status, m.path = "skipped", str(result)
        else:
            pending.append(m)
    report = (lambda text: print(text, file=sys.stderr, flush=True)) if progress else (lambda text: None)
    report(f"sweep: {len(members)} members, {len(members) - len(pending)} complete already, {len(pending)} to run")

    if pending:
        active, made = _client(client, scheduler, workers)
        try:
            # Keys of this sweep's own: the scheduler takes a key it still holds for the same task,
            # and would hand this sweep the result of an earlier or concurrent one (its file in
            # another folder, or one since removed).
            token = uuid.uuid4().hex[:8]
            # All members in one call: one graph and one message to the scheduler (8 tasks submitted
            # one by one cost the client and the scheduler about 40 ms of CPU, in one call 25).
            n = len(pending)
            submitted = active.map(run_member, [base] * n, [options] * n, [m.values for m in pending],
                                   [str(directory)] * n, key=[f"member-{m.name}-{token}" for m in pending],
                                   pure=False)
            futures = dict(zip(submitted, pending))
            for count, future in enumerate(as_completed(futures), start=1):
                m = futures[future]
                try:
                    m.status, m.path, m.message = future.result()
                except Exception as error:  # a task the cluster could not finish (e.g. its workers kept dying)
                    m.status, m.message = "failed", f"{type(error).__name__}: {error}"
                if m.status == "skipped":
                    # The file was not there when the sweep began: the member's task ran before, on a
                    # worker lost after it had renamed the file into place and before the scheduler
                    # heard of it, and its run again found the file complete (or another sweep into
                    # this folder wrote it meanwhile). Either way the member is complete, once.
                    m.status = "done"
                report(f"sweep: {count}/{len(pending)} {m.name}: {m.status}" + (f" ({m.message})" if m.message else ""))
        finally:
            for thing in made:
                thing.close()
    failed = [m for m in members if m.status == "failed"]
    if not failed:  # the work folders of failed members stay, with their console and deck
        shutil.rmtree(directory / "work", ignore_errors=True)
    report(f"sweep: {len(members) - len(failed)} of {len(members)} members complete" +
           (f"; failed: {', '.join(m.name for m in failed)}" if failed else ""))
    # The results are combined once every member is done: opened while members run, they would take
    # cores from them (twice the CPU time of opening them afterwards on this 2-core machine).
    return SweepResult(directory, axes, members, combine(members, axes))
