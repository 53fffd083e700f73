import numpy as np
import pytest

from twolayer import linear


@pytest.mark.parametrize("h1,h2,r", [(1.0, 2.0, 0.9), (0.2, 0.8, 0.998), (0.3, 0.1, 0.6557), (1.0, 10.0, 0.5)])
def test_both_branches_solve_the_quartic_dispersion_relation(h1, h2, r):
    k = np.array([1.0, 3.0, 8.0, 40.0])
    for branch in (linear.SURFACE, linear.INTERFACE):
        omega = linear.frequency(k, h1, h2, r, branch)
        # The residual is a sum of terms of order one; rounding leaves about 1e-15 of them.
        assert np.all(np.abs(linear.dispersion_residual(k, omega, h1, h2, r)) < 1e-9)


def test_limits_of_one_layer_and_of_deep_water():
    k = np.array([1.0, 2.0, 5.0])
    # r = 1: the interface is no boundary; the surface wave is that of the total depth.
    assert np.allclose(linear.frequency(k, 0.4, 0.6, 1.0), np.sqrt(k * np.tanh(k)), rtol=1e-14)
    assert np.allclose(linear.frequency(k, 0.4, 0.6, 1.0, linear.INTERFACE), 0.0)
    # Deep layers: omega^2 = k at the surface, and (1 - r) k / (1 + r) at the interface.
    r = 0.8
    assert np.allclose(linear.frequency(k, 800.0, 900.0, r), np.sqrt(k), rtol=1e-14)
    assert np.allclose(linear.frequency(k, 800.0, 900.0, r, linear.INTERFACE), np.sqrt((1 - r) * k / (1 + r)),
                       rtol=1e-12)


def test_group_velocity_of_deep_water_is_half_the_phase_velocity():
    k = np.array([2.0, 10.0])
    cg = linear.group_velocity(k, 500.0, 500.0, 0.9)
    assert np.allclose(cg, 0.5 * linear.phase_velocity(k, 500.0, 500.0, 0.9), rtol=1e-8)
