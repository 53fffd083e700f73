"""run: the simulator on a deck in a folder, its results as a dataset."""

import pathlib
import signal
import subprocess
import tempfile

from . import programs
from .deck import Deck
from .reader import open_run


class SimulatorError(RuntimeError):
    """The simulator refused the run or stopped it; the message is its own, from standard error."""

    def __init__(self, message, status, folder):
        super().__init__(message)
        self.status = status
        self.folder = folder


def command_options(options):
    """Keyword options as the simulator's command line: order=3 -> --order 3, window="off" ->
    --window off, energy=True -> --energy (False leaves a flag out), probe=[1, 2] -> --probe 1,2."""
    arguments = []
    for name, value in options.items():
        flag = "--" + name.replace("_", "-")
        if value is True:
            arguments.append(flag)
        elif value is False or value is None:
            continue
        elif isinstance(value, (list, tuple)):
            arguments += [flag, ",".join(repr(v) if isinstance(v, float) else str(v) for v in value)]
        else:
            arguments += [flag, repr(value) if isinstance(value, float) else str(value)]
    return arguments


def execute(deck, directory=None, *, environment=None, warnings_to=None, **options):
    """Runs the simulator on `deck` in `directory` as run() does, without opening the results;
    returns the folder. `deck` may also be None when the folder holds its fort.10 already (then
    `points` must be among the options). `environment`: the simulator's environment variables
    (default: this process's). The simulator's warnings are passed on as twolayer.SimulatorWarning
    at the user's call, or appended as text to the list `warnings_to` when one is given."""
    folder = pathlib.Path(directory) if directory is not None else pathlib.Path(tempfile.mkdtemp(prefix="twolayer-"))
    folder.mkdir(parents=True, exist_ok=True)
    options = dict(options)
    if deck is not None:
        if not isinstance(deck, Deck):
            deck = Deck.read(deck)
        options.setdefault("points", deck.points)
        deck.write(folder / "fort.10")
    # Standard output (a line a step) goes straight into console.log: through a pipe, Python would
    # wake up for every line. Standard error, the start lines or the message, is read here.
    with open(folder / "console.log", "wb") as console:
        done = subprocess.run([programs.simulator(), *command_options(options)], cwd=folder, stdout=console,
                              stderr=subprocess.PIPE, text=True, env=environment)
    if done.returncode < 0:  # the start lines are all it said: the signal is the message
        raise SimulatorError(f"the simulator was killed by {_signal_name(-done.returncode)}", done.returncode, folder)
    if done.returncode != 0:
        message = done.stderr.strip() or f"the simulator exited with status {done.returncode}"
        raise SimulatorError(message, done.returncode, folder)
    programs.pass_on_warnings(done.stderr, "twolayer", into=warnings_to)
    return folder


def _signal_name(number):
    try:
        return signal.Signals(number).name
    except ValueError:
        return f"signal {number}"


def run(deck, directory=None, **options):
    """Runs the simulator on `deck` (a Deck, or the path of a deck file) in `directory` (made if
    missing; a new temporary folder when None, kept so the dataset can read it) and returns
    open_run(directory). The grid size is passed as --points from the deck. Raises SimulatorError
    with the simulator's message when it exits with a failure. With text="off" the dataset is read
    from the run's NetCDF file (through the run's manifest, as open_run reads any folder)."""
    return open_run(execute(deck, directory, **options))
