"""twolayer.ocean: two layers fitted to a density profile, a bottom from a transect."""

import math

import numpy as np
import pytest

from twolayer import linear, ocean, units


def tanh_profile(thickness, depth=120.0, centre=30.0, jump=2.0, samples=241):
    z = -np.linspace(0.0, depth, samples)
    return z, 1025.0 + 0.5 * jump * np.tanh((-z - centre) / thickness)


def shooting_speed(z, rho, g=9.81, steps=1000):
    """The first mode's long-wave speed of the same profile by another road: w'' = -N^2/c^2 w from
    w(0) = 0, w'(0) = 1 by fourth-order Runge-Kutta down to the bottom (N^2 by central differences
    of the linearly interpolated profile, at the half steps), c bisected until w(bottom) = 0 with
    no zero before it (the first mode)."""
    below = -z
    rho0 = float(np.mean(np.interp(np.linspace(0, below[-1], 801), below, rho)))
    h = below[-1] / steps
    d = np.arange(2 * steps + 1) * 0.5 * h
    n2 = np.maximum(g / rho0 * (np.interp(d + 1e-3, below, rho) - np.interp(d - 1e-3, below, rho)) / 2e-3, 0.0)

    def end(c):
        w, v = 0.0, 1.0
        for i in range(steps):
            a, b, e = -n2[2 * i] / c**2, -n2[2 * i + 1] / c**2, -n2[2 * i + 2] / c**2
            k1w, k1v = v, a * w
            k2w, k2v = v + 0.5 * h * k1v, b * (w + 0.5 * h * k1w)
            k3w, k3v = v + 0.5 * h * k2v, b * (w + 0.5 * h * k2w)
            k4w, k4v = v + h * k3v, e * (w + h * k3w)
            w += h / 6 * (k1w + 2 * k2w + 2 * k3w + k4w)
            v += h / 6 * (k1v + 2 * k2v + 2 * k3v + k4v)
            if w < 0.0:
                return -1.0  # a zero before the bottom: c below the first mode's
        return w

    low, high = 0.05, 5.0  # a slow c turns w over before the bottom, a fast one does not
    for _ in range(24):  # to 3e-7 of the bracket
        c = 0.5 * (low + high)
        low, high = (c, high) if end(c) < 0.0 else (low, c)
    return 0.5 * (low + high)


# The textbook pycnocline (120 m deep, centred at 30 m, 2 kg/m^3 across) thin, as asked (8 m) and
# thick: the model's internal long wave on the fitted layers (its linear theory at k = 1e-4, in
# metres and seconds through units.Setup) has the speed of the profile's first mode, found by
# shooting, within 2 %; the interface lies at the pycnocline's centre within 0.5 m (the sampling).
@pytest.mark.parametrize("thickness", [0.5, 8.0, 20.0])
def test_layers_carry_the_profiles_long_wave_speed(thickness):
    z, rho = tanh_profile(thickness)
    layers = ocean.two_layer(z, rho)
    assert layers.h1 + layers.h2 == pytest.approx(120.0, rel=1e-12)
    assert layers.h1 == pytest.approx(30.0, abs=0.5)
    setup = layers.setup(period=20000.0)
    p = setup.deck_parameters()
    model = float(linear.phase_velocity(1e-4, p["hupper"], p["hlower"], p["rhor"], linear.INTERFACE))
    speed = model * setup.length_scale / setup.time_scale
    reference = shooting_speed(z, rho)
    assert speed == pytest.approx(reference, rel=0.02)
    assert layers.long_wave_speed() == pytest.approx(layers.c1, rel=1e-9)
    # A thin pycnocline is two layers already: the density jump is the step's (within 2 %: the
    # sampling every 0.5 m spreads the step).
    if thickness < 1.0:
        assert 1.0 - layers.rhor == pytest.approx(1.0 - 1024.0 / 1026.0, rel=0.02)


@pytest.mark.parametrize("z, rho, message", [
    ([0.0, -1.0], [1025.0, 1026.0], "at least 3"),
    ([0.0, 1.0, -5.0], [1025.0, 1025.5, 1026.0], "z <= 0"),
    ([0.0, -1.0, -2.0], [1025.0, 1025.0, 1025.0], "no stable stratification"),
    ([0.0, -1.0, -1.0], [1025.0, 1025.5, 1026.0], "twice"),
])
def test_refuses_what_is_no_profile(z, rho, message):
    with pytest.raises(ValueError, match=message):
        ocean.two_layer(z, rho)


# A transect of a shelf (200 m deep falling to 120 m, and a ripple) over one period of 10 km: the
# bottom heights at the grid points are the still depth less the transect's, in model lengths,
# and the period closes (the first sample is the grid's first point).
def test_bottom_from_transect():
    setup = units.Setup(period=10000.0, upper_depth=30.0, lower_depth=90.0)
    x = np.linspace(0.0, 9990.0, 1000)
    depth = 120.0 + 10.0 * np.sin(2 * np.pi * x / 10000.0)
    bottom = ocean.bottom_from_transect(x, depth, setup, points=64)
    grid = setup.length_scale * 2 * np.pi * np.arange(64) / 64
    expected = -10.0 * np.sin(2 * np.pi * grid / 10000.0) / setup.length_scale
    assert np.max(np.abs(bottom - expected)) < 1e-3 * np.max(np.abs(expected))
    with pytest.raises(ValueError, match="upper layer"):
        ocean.bottom_from_transect(x, depth - 100.0, setup, points=64)
    with pytest.raises(ValueError, match="more than the period"):
        ocean.bottom_from_transect(np.array([0.0, 20000.0]), np.array([120.0, 120.0]), setup, points=64)


# TEOS-10 (when python3-gsw is installed): sea water is denser when saltier, colder and deeper, and
# about 1027 kg/m^3 at 35 g/kg and 10 deg C at the surface (within 2 kg/m^3).
def test_density_teos10():
    pytest.importorskip("gsw")
    z = np.array([0.0, -500.0])
    rho = ocean.density_teos10(z, 35.0, 10.0, 45.0)
    assert rho[0] == pytest.approx(1027.0, abs=2.0)
    assert rho[1] > rho[0]
    assert ocean.density_teos10(z, 36.0, 10.0, 45.0)[0] > rho[0]
    assert ocean.density_teos10(z, 35.0, 5.0, 45.0)[0] > rho[0]
