"""A dask scheduler and worker processes on 127.0.0.1 for the tests, that never outlive the test
process: each is started to receive SIGKILL when the process that started it ends (however it
ends: a failed assertion, an interrupted session, the process killed), and all are killed and
reaped when the block ends, whether it succeeded, failed or never got its workers."""

import contextlib
import ctypes
import os
import pathlib
import signal
import subprocess
import time

PYTHON = "/usr/bin/python3"
# The workers import the package from the repository (on another machine: from its install).
PACKAGE = pathlib.Path(__file__).resolve().parents[2] / "python"
_PR_SET_PDEATHSIG = 1


def _die_with_parent():
    """In the child before it runs its program: SIGKILL when the parent thread ends."""
    ctypes.CDLL(None, use_errno=True).prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise TimeoutError(f"{what} did not happen within {seconds} s")
        time.sleep(0.05)


@contextlib.contextmanager
def started_cluster(folder, workers=2):
    """Yields (client, worker processes): a scheduler and `workers` single-process workers (no
    nanny, so that killing one kills it), one thread each."""
    scheduler_file = pathlib.Path(folder) / "scheduler.json"
    env = {**os.environ, "PYTHONPATH": str(PACKAGE)}

    def start(*arguments):
        processes.append(subprocess.Popen([PYTHON, "-m", *arguments], env=env, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL, preexec_fn=_die_with_parent))
        return processes[-1]

    processes, client = [], None
    try:
        start("distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0", "--no-dashboard",
              "--scheduler-file", str(scheduler_file))
        wait_for(scheduler_file.is_file, 30, "the scheduler's start")
        for _ in range(workers):
            start("distributed.cli.dask_worker", "--no-nanny", "--nthreads", "1", "--no-dashboard", "--host",
                  "127.0.0.1", "--scheduler-file", str(scheduler_file))
        from distributed import Client

        client = Client(scheduler_file=str(scheduler_file), timeout=30)
        client.wait_for_workers(workers, timeout=30)
        yield client, processes[1:]
    finally:
        try:
            if client is not None:
                client.close()
        finally:
            for p in processes:
                p.kill()
                p.wait()
