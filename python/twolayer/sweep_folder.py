"""The sweep folder: held by one sweep at a time, and touched only where the sweep writes.

- A lock (flock on LOCK_NAME in the folder) held for the whole sweep: a second sweep into the same
  folder is refused with the holder's process and host, so that it can neither remove nor replace
  what the first is writing. The lock file stays (removing it would let a third sweep lock another
  file of the same name while the second still holds the first).
- Every file the sweep writes appears whole, by a rename from a temporary file beside it.
- The work folders of the members live in WORK_NAME; the sweep removes a member's own folder once
  the member is complete, and WORK_NAME itself only when a sweep made it (WORK_MARK) and nothing
  else is left in it: nothing it did not make is ever removed.
"""

import contextlib
import fcntl
import os
import pathlib
import socket
import uuid

LOCK_NAME = ".twolayer-sweep.lock"
WORK_NAME = "work"


class SweepError(ValueError):
    """A sweep refused before any member runs; the message says why."""


def prepare(directory):
    """The sweep folder, made if missing; refused (SweepError) when the path is a file or cannot
    be made."""
    directory = pathlib.Path(directory)
    if directory.exists() and not directory.is_dir():
        raise SweepError(f"the sweep folder {directory} is a file, not a folder")
    try:
        directory.mkdir(parents=True, exist_ok=True)
    except OSError as error:
        raise SweepError(f"cannot make the sweep folder {directory}: {error.strerror}") from None
    return directory


@contextlib.contextmanager
def locked(directory):
    """Holds the sweep folder's lock while the block runs; SweepError when another sweep holds it."""
    path = pathlib.Path(directory) / LOCK_NAME
    try:
        fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o644)
    except OSError as error:
        raise SweepError(f"cannot open the lock {path}: {error.strerror}") from None
    try:
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            holder = os.pread(fd, 200, 0).decode(errors="replace").strip() or "another process"
            raise SweepError(f"the sweep folder {directory} is in use by another sweep ({holder}); "
                             "wait for it to end or give another folder") from None
        os.ftruncate(fd, 0)
        os.pwrite(fd, f"process {os.getpid()} on {socket.gethostname()}\n".encode(), 0)
        yield
    finally:
        os.close(fd)  # releases the lock


def write_atomically(path, write):
    """Has write(temporary) write the file, then renames it to `path`: a reader sees the old file
    or the whole new one, never a part. The temporary is removed if writing fails."""
    path = pathlib.Path(path)
    temporary = path.with_name(f".{path.name}.{uuid.uuid4().hex[:8]}.tmp")
    try:
        write(temporary)
        os.replace(temporary, path)
    except BaseException:
        temporary.unlink(missing_ok=True)
        raise


# In a work folder a sweep made: what says that it may remove the folder once it is empty.
WORK_MARK = ".made-by-twolayer-sweep"


def work_folder(directory):
    """The members' work folder, made (and marked as a sweep's) if missing."""
    work = pathlib.Path(directory) / WORK_NAME
    if work.exists() and not work.is_dir():
        raise SweepError(f"{work} is a file: the sweep keeps its members' work folders there")
    try:
        work.mkdir()
        (work / WORK_MARK).touch()
    except FileExistsError:
        pass
    return work


def remove_if_empty(work):
    """Removes the work folder if a sweep made it and nothing but its mark is left in it."""
    mark = work / WORK_MARK
    with contextlib.suppress(OSError):
        if mark.is_file() and [p.name for p in work.iterdir()] == [WORK_MARK]:
            mark.unlink()
            work.rmdir()
