"""twolayer-plot's pictures: every colour bar names its field, signed fields have scales symmetric
about zero, the spectrum's range follows the data, the slope and roughness maps of a plane, and
physical units on the axes."""

import warnings

import matplotlib
import numpy as np
import pytest

matplotlib.use("Agg")

from twolayer import plane, plot_run, recipes, twins  # noqa: E402
from twolayer.simulator import execute  # noqa: E402

FREE = dict(stream=0.0, source_strength=0.0, window="off", filter="off")  # the small grids measure the waves, not the filter
SETUP = "period=20,upper_depth=0.1,lower_depth=0.2,upper_density=1000,lower_density=1030"


@pytest.fixture(scope="module")
def plane_run(tmp_path_factory):
    grid = plane.Grid(32, 16)
    layers = plane.Layers(0.5, 1.0, 0.9)
    state = (plane.oblique_mode(grid, layers, 3, 1, 0.01) + plane.oblique_mode(grid, layers, 6, 2, 0.004)
             + plane.oblique_ripples(grid, 2, 1, -0.05))
    folder = tmp_path_factory.mktemp("plane")
    twins.run_plane_state(state, grid, layers, folder, ndiv=20, nstep=4, order=3, **FREE)
    return folder


@pytest.fixture(scope="module")
def row_run(tmp_path_factory):
    folder = tmp_path_factory.mktemp("row")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        deck = recipes.deck(recipes.mode(wavenumber=5, amplitude=0.01), recipes.ripple(wavenumber=2, amplitude=0.05),
                            m=5, ndiv=20, nstep=6, hupper=0.5, hlower=1.0, rhor=0.9)
        execute(deck, folder, order=3, netcdf="r.nc", **FREE)
    return folder


@pytest.fixture
def figures(monkeypatch):
    """The figures the command saves, kept open for inspection."""
    saved = {}

    def keep(fig, out, filename):
        saved[filename] = fig
        return filename

    monkeypatch.setattr(plot_run, "save", keep)
    monkeypatch.setattr(plot_run, "UNITS", dict(plot_run.UNITS))
    yield saved
    matplotlib.pyplot.close("all")


def colour_bars(fig):
    """(label, norm, colour map name) of each colour bar of a figure."""
    bars = []
    for ax in fig.axes:
        for mappable in ax.collections:
            if getattr(mappable, "colorbar", None) is not None:
                bars.append((mappable.colorbar.ax.get_ylabel(), mappable.norm, mappable.get_cmap().name))
    return bars


@pytest.mark.parametrize("which, arguments, pictures", [
    ("plane", ["--slope", "2,8", "--scale", "0.8"], {"plan_views.png", "bottom.png", "slope.png", "roughness.png"}),
    ("row", ["--slope", "2,8"], {"surface_xt.png", "interface_xt.png", "roughness_xt.png"}),
])
def test_every_colour_bar_is_labelled_and_signed_fields_are_symmetric(which, arguments, pictures, figures, plane_run,
                                                                       row_run):
    folder = plane_run if which == "plane" else row_run
    assert plot_run.main([str(folder), *arguments]) == 0
    assert pictures <= set(figures)
    for name in pictures:
        bars = colour_bars(figures[name])
        assert bars, name
        for label, norm, cmap in bars:
            assert label.strip(), name
            if cmap != "viridis":  # elevations, the bottom, the contrast: signed
                assert norm.vmin == -norm.vmax != 0, (name, label)
            else:  # the mean-square slope, not negative
                assert norm.vmin == 0 < norm.vmax, (name, label)


def test_units_go_on_the_axes_and_bars(figures, plane_run):
    assert plot_run.main([str(plane_run), "--units", SETUP]) == 0
    fig = figures["plan_views.png"]
    assert all(label.endswith("(m)") for label, _, _ in colour_bars(fig))
    assert fig.axes[0].get_xlabel() == "x (m)"
    assert "s" in fig.axes[0].get_title().split()[-1]
    # x spans the period of 20 m.
    assert fig.axes[0].get_xlim()[1] == pytest.approx(20.0, rel=0.05)


def test_units_that_are_not_a_set_up_are_refused(figures, plane_run, capsys):
    assert plot_run.main([str(plane_run), "--units", "period=20,depth=3"]) == 1
    assert "--units" in capsys.readouterr().err


@pytest.mark.parametrize("values, expected", [
    (np.array([[1e-3, 1e-8, 1e-20, 0.0]]), (1e-19, 1e-3)),      # 16 decades at most
    (np.array([[2e-2, 1e-5, 3e-7, 0.0]]), (3e-7, 2e-2)),        # the data's own range
    (np.array([[0.0, np.nan]]), (1.0, 1.0)),                    # nothing to draw
])
def test_the_spectrum_range_follows_the_data(values, expected):
    assert plot_run.spectrum_range(values) == pytest.approx(expected, rel=1e-12)
