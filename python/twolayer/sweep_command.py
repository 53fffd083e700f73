"""twolayer-sweep: runs a sweep described by a TOML file (docs/python.md) on a local dask cluster or
on the scheduler given with --scheduler."""

import pathlib
import sys

from .deck import Deck, Recipes
from .sweep import netcdf_ready, sweep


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
    deck_part = dict(description.get("deck", {}))
    try:
        if "file" in deck_part:
            base = Deck.read(here / deck_part["file"])
        else:
            recipes = deck_part.pop("recipes", [])
            base = Recipes(recipes, deck_part)
        axes = description["axes"]
    except (KeyError, OSError, ValueError) as error:
        print(f"twolayer-sweep: {args.file}: {error}", file=sys.stderr)
        return 2
    directory = args.directory or here / description.get("directory", "sweep")
    result = sweep(base, axes, directory=directory, options=description.get("options", {}),
                   scheduler=args.scheduler, workers=args.workers)
    if result.dataset is not None:
        combined = pathlib.Path(directory) / "combined.nc"
        netcdf_ready(result.dataset).to_netcdf(combined)
        print(f"twolayer-sweep: combined dataset {combined}", file=sys.stderr)
    return 1 if result.failed else 0


if __name__ == "__main__":
    sys.exit(main())
