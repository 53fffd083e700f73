"""The deck tool's recipes as Python calls.

Each function returns the recipe as the deck tool's words, so the tool (tools/decks, C++) stays the
one place where a recipe is made: `packet(on="interface", carrier=8, amplitude=0.02)` is
["packet", "--on", "interface", "--carrier", "8", "--amplitude", "0.02"]. A keyword left out (None)
is left to the tool's default, shown in each signature as the tool's value. Recipes superpose:

    from twolayer import recipes
    deck = recipes.deck(recipes.packet(on="interface", carrier=12, amplitude=0.01, width=0.4, centre=1.3),
                        recipes.ripple(wavenumber=24, amplitude=0.02, patch_width=0.35),
                        m=11, ndiv=17, nstep=1275, hupper=0.1, hlower=0.15, rhor=0.9)

The words work wherever a recipe's word list does: Deck.from_recipes, deck.Recipes (sweeps).
"""

import inspect

from .deck import Deck


class Recipe(list):
    """A recipe as the deck tool's words (a list of strings)."""

    def __repr__(self):
        return f"Recipe({list.__repr__(self)})"


def _word(value):
    # repr gives the shortest text that reads back to the same double.
    return repr(float(value)) if isinstance(value, float) else str(value)


def _recipe(name, *positional, **options):
    words = Recipe([name, *(_word(p) for p in positional)])
    for key, value in options.items():
        if value is not None:
            words += ["--" + key.replace("_", "-"), _word(value)]
    return words


def flat():
    """A flat still state: nothing added (every other recipe starts from it)."""
    return _recipe("flat")


def mode(*, on=None, wavenumber=None, amplitude=None, crest=None, direction=None):
    """One Fourier mode of a branch, travelling one way by linear theory.

    on: "surface" or "interface" (default "surface"), the boundary carrying the wave;
    wavenumber: whole waves per period (4); amplitude: elevation amplitude of that boundary (0.01);
    crest: x of a crest (0); direction: 1 toward +x, -1 toward -x (1)."""
    return _recipe("mode", on=on, wavenumber=wavenumber, amplitude=amplitude, crest=crest, direction=direction)


def packet(*, on=None, centre=None, width=None, carrier=None, amplitude=None, direction=None):
    """A Gaussian wave packet, travelling one way by linear theory: the carrying boundary's
    elevation is amplitude exp(-(x - centre)^2 / (2 width^2)) cos(carrier (x - centre)), periodised.

    on: "surface" or "interface" ("interface"); centre (pi); width: standard deviation of the
    envelope (0.4); carrier: wavenumber (10); amplitude: peak elevation (0.02); direction (1)."""
    return _recipe("packet", on=on, centre=centre, width=width, carrier=carrier, amplitude=amplitude,
                   direction=direction)


def soliton(*, amplitude=None, centre=None, direction=None):
    """An interfacial solitary wave of Korteweg-de Vries theory, travelling one way.

    amplitude: interface elevation at the crest, of the sign of the nonlinear coefficient (-0.005:
    a depression, when the upper layer is the thinner); centre: x of the crest (pi); direction (1)."""
    return _recipe("soliton", amplitude=amplitude, centre=centre, direction=direction)


def random(*, seed=None, kcut=None, surface_rms=None, interface_rms=None):
    """A smooth random band-limited state of waves of both branches travelling both ways.

    seed (1); kcut: highest wavenumber (32); surface_rms, interface_rms: rms elevation of each
    branch's own boundary (0.005, 0.01; 0 leaves the branch out). The same seed gives the same deck."""
    return _recipe("random", seed=seed, kcut=kcut, surface_rms=surface_rms, interface_rms=interface_rms)


def ripple(*, wavenumber=None, amplitude=None, centre=None, patch_width=None):
    """A bottom ripple amplitude cos(wavenumber (x - centre)), over the whole period or, with
    patch_width > 0, confined to a Gaussian patch of that width about centre.

    wavenumber (8; whole over the whole period); amplitude: crest height above the mean bottom
    (0.1); centre (pi); patch_width (0: everywhere)."""
    return _recipe("ripple", wavenumber=wavenumber, amplitude=amplitude, centre=centre, patch_width=patch_width)


def bump(*, amplitude=None, centre=None, width=None):
    """A Gaussian bump of the bottom, amplitude exp(-(x - centre)^2 / (2 width^2)), periodised.

    amplitude: height above the mean bottom (0.2; negative: a trench); centre (pi); width (0.3)."""
    return _recipe("bump", amplitude=amplitude, centre=centre, width=width)


def ridge(*, amplitude=None, centre=None, width=None):
    """A ridge across the channel: the bump recipe (same keywords)."""
    return _recipe("ridge", amplitude=amplitude, centre=centre, width=width)


def samples(file, *, field=None, travel=None):
    """A field from a file of "x value" lines over one period, interpolated onto the grid and
    truncated to the kept band.

    field: "eta", "phi", "zeta", "psi" or "bottom" ("eta"); travel: 1 or -1 makes an elevation
    (eta or zeta) a wave of its boundary travelling that way by linear theory (None: as it is)."""
    return _recipe("samples", file, field=field, travel=travel)


def level(*, value, of=None):
    """A mean level `value` added to one elevation ("eta", "zeta" or "bottom"; "eta"), nothing
    else changed."""
    return _recipe("level", of=of, value=value)


def deck(*recipes, **parameters):
    """The deck of these recipes, made by the deck tool, with its run parameters (m, ndiv, nstep,
    tref, hupper, hlower, rhor): Deck.from_recipes."""
    return Deck.from_recipes(*recipes, **parameters)


def options_of(name):
    """The options (the tool's words without "--", e.g. "patch-width") of the recipe `name`, or None
    when there is no such recipe. Read from the keyword functions above, the one list of them."""
    function = _BY_NAME.get(name)
    if function is None:
        return None
    return tuple(p.name.replace("_", "-") for p in inspect.signature(function).parameters.values()
                 if p.kind is inspect.Parameter.KEYWORD_ONLY)


# The deck tool's one-letter names of recipe options (e.g. "mode -k 2 -a 0.002").
SHORT_NAMES = {"amplitude": "-a", "centre": "-x", "width": "-w", "wavenumber": "-k", "carrier": "-k"}


def with_option(words, option, value):
    """The recipe's words with `option` (e.g. "amplitude" or "patch-width") set to `value`: its
    value replaced where the words give it (as --option V, --option=V or its one-letter name),
    added otherwise."""
    words = words.split() if isinstance(words, str) else [str(w) for w in words]
    option = option.replace("_", "-")
    flag, short = "--" + option, SHORT_NAMES.get(option)
    changed = Recipe(words)
    for i, word in enumerate(words):
        if word.startswith(flag + "="):
            changed[i] = f"{flag}={_word(value)}"
            return changed
        if word in (flag, short) and i + 1 < len(words):
            changed[i + 1] = _word(value)
            return changed
    return Recipe(changed + [flag, _word(value)])


_BY_NAME = {"flat": flat, "mode": mode, "packet": packet, "soliton": soliton, "random": random, "ripple": ripple,
            "bump": bump, "ridge": ridge, "samples": samples, "level": level}
