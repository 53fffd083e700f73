"""Sweeps: one run per combination of the values along the sweep axes, each a task on a
dask.distributed cluster (a local cluster of threads on this machine by default, or any scheduler).

Every member writes one NetCDF file into the sweep folder, by an atomic rename once its run has
succeeded: a sweep run again skips the members whose file is complete (sweep_members.member_problem)
and runs the others again, saying why; a member whose worker is lost is run again elsewhere (by the
scheduler) in a fresh work folder, writing the same file once. A member that fails is reported with
the simulator's message and does not stop the others. The folder is held by one sweep at a time and
the sweep removes only what it made (sweep_folder).
"""

import dataclasses
import itertools
import json
import os
import pathlib
import shutil
import string
import sys
import uuid

import xarray as xr

from . import netcdf_check, programs, sweep_folder
from .combine import combine, quiet_hdf5_in_this_thread
from .deck import Deck, Recipes
from .reader import complex_parts
from .simulator import SimulatorError, execute
from .sweep_folder import SweepError
from .sweep_members import (DECK_PARAMETERS, checked_axes, checked_options, describe_base, differences,
                            distinct_names, member_inputs, member_problem, member_recipes, member_settings,
                            program_versions, recipe_axis, recipe_positions, seal, written_files_problem)

# Members submitted to the cluster at once: more are submitted as these complete, so that the
# client and the scheduler hold a bounded number of tasks however large the sweep.
IN_FLIGHT = 1000


@dataclasses.dataclass
class Member:
    name: str
    values: dict
    status: str = "pending"  # done, skipped (complete from an earlier sweep), failed
    path: str = ""
    message: str = ""
    stale: tuple = None  # (size, mtime) of the member's file found incomplete, to be replaced
    warnings: list = dataclasses.field(default_factory=list)  # the programs' warnings of its run


@dataclasses.dataclass
class SweepResult:
    directory: pathlib.Path
    axes: dict
    members: list
    dataset: xr.Dataset = None  # every complete member along the sweep axes (None if they do not align)

    @property
    def failed(self):
        return [m for m in self.members if m.status == "failed"]


# Characters of a value kept as they are in a member's name; any other is written %XX (each byte of
# its UTF-8), so that distinct values give distinct names: 1e+300 and 1e-300, "a_b=c" and "a-b".
_NAME_SAFE = frozenset(string.ascii_letters + string.digits + ".+-")


def _name_part(value):
    return "".join(c if c in _NAME_SAFE else "".join(f"%{b:02X}" for b in c.encode()) for c in str(value))


def member_name(values):
    """A file name from the member's values, e.g. rhor=0.8_order=2, carrier=1e+300. The axes' names
    are the sweep's own (their brackets as -); the values are written whole (_name_part), so that
    one name is one member."""
    return "_".join("".join(c if c.isalnum() or c in "._-" else "-" for c in k) + "=" + _name_part(v)
                    for k, v in values.items())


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


def file_signature(path):
    """What tells one file at `path` from another written there later."""
    stat = os.stat(path)
    return stat.st_size, stat.st_mtime_ns


def run_options_of(options, values):
    """A member's simulator options: those of every member and its values that are neither deck
    parameters nor recipes' options."""
    return {**options, **{k: v for k, v in values.items() if k not in DECK_PARAMETERS and recipe_axis(k) is None}}


def member_base(base, values):
    """The deck a member starts from: for recipes, with the member's values of recipes' options."""
    if not isinstance(base, Recipes):
        return base
    positions = recipe_positions(base.recipes, values)
    return dataclasses.replace(base, recipes=member_recipes(base.recipes, positions, values)) if positions else base


def expected_inputs(base, described, options, values, versions):
    """What the member of `values` is made of, as its file's record (seal) states it."""
    recipe_list = member_base(base, values).recipes if isinstance(base, Recipes) else None
    return {**member_inputs(described, recipe_list, run_options_of(options, values), values), "programs": versions}


def run_member(base, options, values, directory, stale=None, token="", described=None):
    """The task of one member (runs on a worker): builds the member's deck, runs the simulator in a
    fresh work folder (named by the member, the sweep's `token` and its own), seals into the file what
    the run was made of (`described`: the base as describe_base gives it) and writes it by an atomic
    rename. Returns (status, path, message, warnings), the warnings the programs gave as text. A
    result file there already is the member's (an earlier run of this task, on a worker lost since)
    unless it is the file the sweep found incomplete (`stale`, its signature)."""
    directory = pathlib.Path(directory)
    name = member_name(values)
    result = directory / f"{name}.nc"
    if result.is_file() and file_signature(result) != stale:
        return "skipped", str(result), "", []
    deck_changes = {k: v for k, v in values.items() if k in DECK_PARAMETERS}
    run_options = run_options_of(options, values)
    work = directory / sweep_folder.WORK_NAME / f"{name}-{token}-{uuid.uuid4().hex[:8]}"
    said = []
    try:
        partial = work / f"{name}.nc"
        work.mkdir(parents=True)
        if isinstance(base, Recipes):  # the deck tool writes the member's deck in place
            deck, grid = None, {"points": member_base(base, values).write(work / "fort.10", warnings_to=said,
                                                                          **deck_changes)}
        else:
            deck, grid = base.replace(**deck_changes), {}
        execute(deck, work, environment=member_environment(), warnings_to=said, **grid, **run_options,
                **MEMBER_OPTIONS(partial))
        seal(partial, expected_inputs(base, described or describe_base(base), options, values,
                                      program_versions(isinstance(base, Recipes))))
        os.replace(partial, result)
    except (SimulatorError, ValueError, OSError) as error:
        return "failed", "", str(error), said
    shutil.rmtree(work, ignore_errors=True)
    return "done", str(result), "", said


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
    try:
        created = Client(cluster)
    except BaseException:
        cluster.close()
        raise
    return created, [created, cluster]


def sweep(base, axes, client=None, directory="sweep", options=None, scheduler=None, workers=None, progress=True,
          combined=None):
    """Runs one member per combination of `axes` (name -> list of values; a name is a deck parameter
    m, ndiv, nstep, tref, hupper, hlower, rhor, a simulator option such as order or stream, or a
    recipe's option, RECIPE.OPTION such as packet.amplitude, RECIPE[i].OPTION for the i-th of
    several recipes of one name counting from 0) on a
    dask.distributed cluster: `client` if given, else the scheduler at `scheduler`
    (tcp://host:8786), else a local cluster running `workers` members at once (local_cluster;
    default: one per core). `base` is a Deck, a deck file or a Recipes; `options` the simulator
    options of every member. `combined`: a file name in the folder to write the combined dataset
    to. Returns a SweepResult: the members with their status and message, and the combined dataset.
    Raises SweepError, before anything runs, for axes, options or a folder that give no sweep or a
    wrong one, and when another sweep holds the folder."""
    if not isinstance(directory, (str, os.PathLike)):
        raise SweepError(f"the sweep folder must be a path, not {directory!r}")
    if workers is not None and (isinstance(workers, bool) or not isinstance(workers, int) or workers < 1):
        raise SweepError(f"workers must be a whole number of at least 1, not {workers!r}")
    axes = checked_axes(axes)
    if not isinstance(base, (Deck, Recipes)):
        base = Deck.read(base)
    if isinstance(base, Recipes):
        recipe_positions(base.recipes, axes)  # refuses an axis over a recipe or option the deck lacks
    elif any("." in name for name in axes):
        raise SweepError(f"axis {next(n for n in axes if '.' in n)}: a sweep over a recipe's option needs "
                         "the deck as recipes (deck.Recipes or [deck] recipes), not a deck file")
    options = checked_options(options, axes)
    # The NetCDF library turns HDF5's printing of its expected look-ups off only in the thread where
    # it starts, which may be a worker's (seal): so in this thread, which reads the files after.
    quiet_hdf5_in_this_thread()
    members = list(_members(axes))
    distinct_names(members)
    directory = pathlib.Path(directory).resolve()
    written_files_problem(directory, {m.name: run_options_of(options, m.values) for m in members})
    sweep_folder.prepare(directory)
    report = (lambda text: print(text, file=sys.stderr, flush=True)) if progress else (lambda text: None)
    described = describe_base(base)
    versions = program_versions(isinstance(base, Recipes))
    description = json.loads(json.dumps({"deck": described, "axes": axes, "options": options,
                                         "programs": versions}, default=str))
    with sweep_folder.locked(directory):
        _replace_description(directory / "sweep.json", description, report)
        pending = _pending(members, base, described, options, versions, directory, report)
        report(f"sweep: {len(members)} members, {len(members) - len(pending)} complete already, {len(pending)} to run")
        work = sweep_folder.work_folder(directory)
        if pending:
            _run(pending, base, described, options, directory, client, scheduler, workers, report)
        sweep_folder.remove_if_empty(work)  # failed members' work folders stay, with their console and deck
        failed = [m for m in members if m.status == "failed"]
        report(f"sweep: {len(members) - len(failed)} of {len(members)} members complete" +
               (f"; failed: {', '.join(m.name for m in failed)}" if failed else ""))
        # The results are combined once every member is done: opened while members run, they would
        # take cores from them (twice the CPU time of opening them afterwards on this 2-core machine).
        dataset = combine(members, axes)
        if combined and dataset is not None:
            sweep_folder.write_atomically(directory / combined, lambda path: netcdf_ready(dataset).to_netcdf(path))
    return SweepResult(directory, axes, members, dataset)


def _replace_description(path, description, report):
    """Writes the sweep's description to `path` (sweep.json); one there of another sweep (other than
    in the axes' values) is replaced with a warning naming what changed: the members' files made
    from it run again (each file records what it was made of)."""
    try:
        earlier = json.loads(path.read_text())
    except (OSError, ValueError):
        earlier = None

    def outline(d):
        return {**{k: d.get(k) for k in ("deck", "options", "programs")}, "axes": list(d.get("axes") or {})}

    if isinstance(earlier, dict) and earlier != description:
        changed = differences(outline(earlier), outline(description))
        if changed:
            text = (f"{path} described another sweep ({'; '.join(changed[:3])}" +
                    (f" and {len(changed) - 3} more" if len(changed) > 3 else "") +
                    "): it now describes this one, and members made from the other run again")
            report(f"sweep: {text}")
            programs.warn(text, UserWarning)
    sweep_folder.write_atomically(path, lambda temporary: temporary.write_text(json.dumps(description, indent=1)))


def _deck_parameters(base):
    """The deck parameters every member starts from (those the Recipes give, or the whole deck's)."""
    return base.parameters() if isinstance(base, Deck) else dict(base.parameters)


def _pending(members, base, described, options, versions, directory, report):
    """The members to run: those without a complete file (the others marked skipped). A file that is
    not the member's complete result is named with the reason, and replaced when the member runs."""
    found = [m for m in members if (directory / f"{m.name}.nc").is_file()]
    paths = [directory / f"{m.name}.nc" for m in found]
    parameters = _deck_parameters(base)
    for m, path, summary in zip(found, paths, netcdf_check.summaries(paths, digest=True) if found else []):
        problem = member_problem(summary, member_settings(parameters, options, m.values),
                                 expected_inputs(base, described, options, m.values, versions))
        if problem is None:
            m.status, m.path = "skipped", str(path)
        else:
            m.stale, m.message = file_signature(path), f"ran again: {problem}"
            report(f"sweep: {m.name} runs again: {problem}")
    return [m for m in members if m.status != "skipped"]


def _run(pending, base, described, options, directory, client, scheduler, workers, report):
    """Runs the pending members on the cluster, at most IN_FLIGHT submitted at once. The programs'
    warnings of a member's run are given here, as SimulatorWarnings naming the member, at the user's
    call of sweep."""
    from distributed import as_completed

    made = []
    try:
        active, made = _client(client, scheduler, workers)
        # Keys of this sweep's own: the scheduler takes a key it still holds for the same task, and
        # would hand this sweep the result of an earlier or concurrent one (its file in another
        # folder, or one since removed).
        token = uuid.uuid4().hex[:8]
        queue = iter(pending)
        futures = {}

        def submit(count):
            # A batch in one call: one graph and one message to the scheduler (8 tasks submitted one
            # by one cost the client and the scheduler about 40 ms of CPU, in one call 25).
            batch = list(itertools.islice(queue, count))
            n = len(batch)
            submitted = active.map(run_member, [base] * n, [options] * n, [m.values for m in batch],
                                   [str(directory)] * n, [m.stale for m in batch], [token] * n, [described] * n,
                                   key=[f"member-{m.name}-{token}" for m in batch], pure=False) if n else []
            futures.update(zip(submitted, batch))
            return submitted

        completed = as_completed(submit(IN_FLIGHT))
        for count, future in enumerate(completed, start=1):
            m = futures.pop(future)
            reason = m.message
            try:
                m.status, m.path, m.message, m.warnings = future.result()
            except Exception as error:  # a task the cluster could not finish (e.g. its workers kept dying)
                m.status, m.message = "failed", f"{type(error).__name__}: {error}"
            future.release()
            if m.status == "skipped":
                # The file was not there (or was the incomplete one) when the sweep began: the
                # member's task ran before, on a worker lost after it had renamed the file into
                # place and before the scheduler heard of it. The member is complete, once.
                m.status = "done"
            if m.status == "done" and reason:
                m.message = reason
            report(f"sweep: {count}/{len(pending)} {m.name}: {m.status}" + (f" ({m.message})" if m.message else ""))
            for text in m.warnings:
                programs.warn(f"sweep member {m.name}: {text}")
            if len(futures) <= IN_FLIGHT // 2:
                completed.update(submit(IN_FLIGHT - len(futures)))
            if m.status == "done":  # what runs of it on workers lost meanwhile left behind
                for left in (directory / sweep_folder.WORK_NAME).glob(f"{m.name}-{token}-*"):
                    shutil.rmtree(left, ignore_errors=True)
    finally:
        for thing in made:
            thing.close()
