"""twolayer-sweep: runs a sweep described by a TOML file (docs/python.md) on a local dask cluster or
on the scheduler given with --scheduler."""

import pathlib
import sys

from .deck import Deck, Recipes
from .sweep import sweep
from .sweep_folder import SweepError


def _load_toml(path):
    import tomllib

    with open(path, "rb") as f:
        return tomllib.load(f)


def main(argv=None):
    """twolayer-sweep FILE [--scheduler ADDRESS] [--workers N] [--directory DIR]"""
    import argparse

    parser = argparse.ArgumentParser(prog="twolayer-sweep", description="Runs a sweep described by a TOML file.")
    parser.add_argument("file", help="the sweep's TOML description (docs/python.md)")
    parser.add_argument("--scheduler", help="address of a dask scheduler, e.g. tcp://host:8786 (default: a local cluster)")
    parser.add_argument("--workers", type=int, help="members run at once on the local cluster (default: one per core)")
    parser.add_argument("--directory", help="the sweep folder (default: the file's `directory`, else sweep)")
    args = parser.parse_args(argv)
    try:
        description = _load_toml(args.file)
    except (OSError, ValueError) as error:
        print(f"twolayer-sweep: cannot read {args.file}: {error}", file=sys.stderr)
        return 2
    here = pathlib.Path(args.file).resolve().parent
    try:
        base, axes, options, directory = _description_parts(description, here)
        if args.directory:
            directory = args.directory
        result = sweep(base, axes, directory=directory, options=options, scheduler=args.scheduler,
                       workers=args.workers, combined="combined.nc")
    except (OSError, ValueError) as error:  # a refusal (SweepError), a deck or a file that does not read
        print(f"twolayer-sweep: {args.file}: {error}", file=sys.stderr)
        return 2
    if result.dataset is not None:
        print(f"twolayer-sweep: combined dataset {result.directory / 'combined.nc'}", file=sys.stderr)
    return 1 if result.failed else 0


def _table(description, key):
    value = description.get(key, {})
    if not isinstance(value, dict):
        raise SweepError(f"[{key}] must be a table, not {value!r}")
    return dict(value)


def _description_parts(description, here):
    """The base deck, the axes, the options and the folder a description gives."""
    deck_part = _table(description, "deck")
    if "file" in deck_part:
        if not isinstance(deck_part["file"], str):
            raise SweepError(f"[deck] file must be a path, not {deck_part['file']!r}")
        base = Deck.read(here / deck_part["file"])
    else:
        recipes = deck_part.pop("recipes", [])
        if not isinstance(recipes, list) or not all(isinstance(r, (list, str)) for r in recipes):
            raise SweepError(f"[deck] recipes must be a list of recipes (each a list of words), not {recipes!r}")
        base = Recipes(recipes, deck_part)
    if "axes" not in description:
        raise SweepError("no [axes]: the sweep needs at least one axis")
    directory = description.get("directory", "sweep")
    if not isinstance(directory, str):
        raise SweepError(f"directory must be a path (a string), not {directory!r}")
    return base, _axes(_table(description, "axes")), _table(description, "options"), here / directory


def _axes(table, prefix=""):
    """The axes with a recipe's options as RECIPE.OPTION: TOML reads `packet.amplitude = [...]` as a
    table `packet` holding `amplitude` (and `"packet[1]".amplitude` as one named "packet[1]")."""
    axes = {}
    for key, value in table.items():
        if isinstance(value, dict):
            axes.update(_axes(value, f"{prefix}{key}."))
        else:
            axes[prefix + key] = value
    return axes


if __name__ == "__main__":
    sys.exit(main())
