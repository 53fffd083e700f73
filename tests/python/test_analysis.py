"""twolayer.analysis on cases with known answers: one-way waves split wholly to their own side, a
packet moves at the group velocity, a solitary wave at the speed of Korteweg-de Vries theory, and the
energy that crosses a section is the flux through it."""

import re
import subprocess
import warnings

import numpy as np
import pytest

from twolayer import analysis, linear, open_run, programs, recipes
from twolayer.simulator import execute

FREE = dict(stream=0.0, source_strength=0.0, window="off")
LAYERS = dict(hupper=1.0, hlower=2.0, rhor=0.9)


def study(deck, folder, **options):
    """A run with the potentials in its NetCDF file, read whole."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        execute(deck, folder, text="off", netcdf="r.nc", netcdf_fields=["potentials"], **FREE, **options)
    return open_run(folder / "r.nc").load()


def packet_deck(branch, direction, m=5, ndiv=20, nstep=10, **packet):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the packet's tails overlap their images by 1e-6
        return recipes.deck(recipes.packet(on=branch, direction=direction, **packet), m=m, ndiv=ndiv, nstep=nstep,
                            **LAYERS)


@pytest.mark.parametrize("branch, direction", [("surface", 1), ("surface", -1), ("interface", 1), ("interface", -1)])
def test_a_one_way_packet_splits_to_its_own_side(tmp_path, branch, direction):
    # Set up by linear theory and run at order 1 (10 steps on 32 points): it stays one mode of one
    # branch, so the split gives it whole to its own part and nothing to the other three, to the
    # rounding of 32-point transforms of values near the amplitude.
    amplitude = 0.01
    ds = study(packet_deck(branch, direction, carrier=5, width=0.6, amplitude=amplitude), tmp_path)
    parts = analysis.split(ds)
    rounding = 1e-15 * amplitude
    own = parts.sel(branch=branch, direction=direction)
    for name in ("eta", "zeta"):
        assert float(abs(own[name] - (ds[name] - ds[name].mean("x"))).max()) < rounding, name
        for b in analysis.BRANCHES:
            for d in analysis.DIRECTIONS:
                if (b, d) != (branch, direction):
                    assert float(abs(parts[name].sel(branch=b, direction=d)).max()) < rounding, (name, b, d)
    # Turned round (heading pi), the same waves count the other way.
    turned = analysis.split(ds, heading=np.pi)
    for d in analysis.DIRECTIONS:
        assert float(abs(turned.zeta.sel(direction=-d) - parts.zeta.sel(direction=d)).max()) == 0.0
    # Nothing goes back; what went on keeps its energy but for Runge-Kutta's damping, (omega DT)^6 / 72
    # of it a step: 3e-7 over the 10 steps of DT 0.05 at the surface carrier (omega 2.2).
    fractions = analysis.fractions(ds, (1, 8), branch=branch, direction=direction)
    assert fractions["reflected"] < 1e-26
    assert fractions["transmitted"] == pytest.approx(1.0, abs=1e-6)
    # A band that leaves out the carrier leaves out nearly all of the packet (exp(-(0.6 * 3)^2) of its energy).
    energy = analysis.energy(analysis.split(ds, band=(8, 16))).sel(branch=branch, direction=direction)
    whole = analysis.energy(parts).sel(branch=branch, direction=direction)
    assert float((energy / whole).max()) < np.exp(-(0.6 * 3) ** 2)


def test_split_needs_the_potentials_and_still_water(tmp_path):
    ds = study(packet_deck("interface", 1, nstep=1, carrier=5, width=0.6), tmp_path)
    with pytest.raises(ValueError, match="potentials"):
        analysis.split(ds.drop_vars("psi"))
    with pytest.raises(ValueError, match="stream"):
        analysis.split(ds.assign_attrs(USTRM=0.035))


def test_a_packet_moves_at_the_group_velocity(tmp_path):
    # An interface packet (carrier 8, width 0.5) at order 1 over 50 time units. Its peak moves at the
    # group velocity averaged over its energy spectrum exp(-w^2 (k - k0)^2), which is c_g(k0) plus
    # 1.2 % here (the third derivative of omega over the spectral width); the rest is of the fourth
    # power of the width over the carrier, (2/8)^4 / 4, 0.1 %.
    carrier, width = 8, 0.5
    ds = study(packet_deck("interface", 1, m=7, ndiv=4, nstep=200, carrier=carrier, width=width, amplitude=0.001,
                           centre=2.0), tmp_path, output_every=20)
    peak = analysis.track(ds["zeta"], "envelope")
    assert float(peak[0]) == pytest.approx(2.0, abs=1e-9)
    k = np.arange(1.0, 33.0)
    weight = np.exp(-width ** 2 * (k - carrier) ** 2)
    mean_cg = (weight * linear.group_velocity(k, 1.0, 2.0, 0.9, "interface")).sum() / weight.sum()
    assert analysis.speed(peak) == pytest.approx(mean_cg, rel=1e-3)


def test_a_solitary_wave_moves_at_the_kdv_speed(tmp_path):
    # A trough of 0.005 on a 0.05 upper layer (0.1 below): the deck tool's Korteweg-de Vries speed
    # exceeds the long-wave speed c0 by 1.5 %; the run at order 2 keeps that excess to within a
    # fifth of it (the terms of KdV's next order, amplitude/depth = 0.1).
    words = recipes.soliton(amplitude=-0.005, centre=2.0)
    layers = ["-m", "7", "--ndiv", "10", "--nstep", "200", "--hupper", "0.05", "--hlower", "0.1", "--rhor", "0.9"]
    account = subprocess.run([programs.deck_tool(), *layers, *words, "-o", str(tmp_path / "fort.10")],
                             capture_output=True, text=True, check=True).stderr
    c0 = float(re.search(r"c0 (\S+),", account).group(1))
    kdv = float(re.search(r"speed (\S+);", account).group(1))
    ds = study(None, tmp_path, points=256, order=2, output_every=20)
    trough = analysis.track(ds["zeta"], "trough", start=2.0)
    assert abs(analysis.speed(trough) - kdv) < 0.2 * (kdv - c0)


def test_the_energy_that_crosses_a_section_is_the_flux_through_it(tmp_path):
    # A surface packet crossing x = 4 toward +x: the energy of its part between x = 4 and 4 + pi
    # changes by the flux in at 4 less the flux out at 4 + pi, integrated over time (trapezoids over
    # records 0.1 apart, a tenth of the flux's own period; 1 % covers them and c_g's change across
    # the packet's band).
    ds = study(packet_deck("surface", 1, m=6, nstep=300, carrier=6, width=0.4, amplitude=0.001, centre=2.5),
               tmp_path, output_every=2)
    parts = analysis.split(ds)
    own = dict(branch="surface", direction=1)
    gained = analysis.energy(parts, region=(4.0, 4.0 + np.pi)).sel(**own).values
    net = (analysis.energy_flux(parts, 4.0) - analysis.energy_flux(parts, 4.0 + np.pi)).sel(**own).values
    crossed = (0.5 * (net[1:] + net[:-1]) * np.diff(ds["time"].values)).sum()
    assert gained[-1] - gained[0] == pytest.approx(crossed, rel=1e-2)
    # Most of the packet has crossed.
    assert gained[-1] - gained[0] > 0.5 * float(analysis.energy(parts).sel(**own)[0])
