#include "tools/decks/linear_modes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace twolayer {
namespace {

Params layers(double hupper, double hlower, double rhor) { return grid_params(4, 1, hupper, hlower, rhor); }

struct Case {
  double k, hupper, hlower, rhor;
};

// The two roots omega^2 of the dispersion relation of the two-layer fluid with a free surface,
//   omega^4 (r + C1 C2) - omega^2 k (C1 + C2) + (1 - r) k^2 = 0,  Ci = coth(k hi),
// in extended precision; the smaller from the product of the roots, free of cancellation.
struct Roots {
  long double surface, interface;
};
Roots quartic_roots(const Case& c) {
  const long double k = c.k, r = c.rhor;
  const long double C1 = 1.0L / std::tanh(k * c.hupper), C2 = 1.0L / std::tanh(k * c.hlower);
  const long double a = r + C1 * C2, b = k * (C1 + C2), q = (1.0L - r) * k * k;
  const long double big = (b + std::sqrt(b * b - 4.0L * a * q)) / (2.0L * a);
  return {big, q / (a * big)};
}

// Shallow and deep layers, thin and thick upper layers, weak and strong stratification; the last
// rows have |k| h far beyond the range of cosh (about 710).
const Case kCases[] = {
    {1, 1.0, 2.0, 0.9},   {3, 0.1, 0.2, 0.5},     {0.05, 1.0, 1.0, 0.99}, {10, 0.2, 3.0, 0.97},
    {10, 3.0, 0.2, 0.97}, {7, 0.5, 1.0, 0.02},    {40, 1.0, 2.0, 0.999},  {-6, 0.8, 1.5, 0.8},
    {512, 2.0, 4.0, 0.9}, {512, 10.0, 0.01, 0.9}, {2048, 1.0, 1.0, 0.5},
};

TEST(LinearModes, FrequenciesAreTheRootsOfTheTwoLayerDispersionRelation) {
  for (const Case& c : kCases) {
    const Params P = layers(c.hupper, c.hlower, c.rhor);
    const Roots roots = quartic_roots(c);
    const double ws = linear_mode(P, c.k, Branch::surface).omega;
    const double wi = linear_mode(P, c.k, Branch::interface).omega;
    EXPECT_NEAR(ws * ws / roots.surface, 1.0, 1e-10)
        << "surface, k = " << c.k << " h = " << c.hupper << ", " << c.hlower;
    EXPECT_NEAR(wi * wi / roots.interface, 1.0, 1e-10)
        << "interface, k = " << c.k << " h = " << c.hupper << ", " << c.hlower;
  }
}

TEST(LinearModes, DeepLayersGiveTheDeepWaterBranchesWithoutOverflow) {
  // Both layers deep: omega^2 = k at the surface and k (1 - r) / (1 + r) at the interface, and
  // neither boundary feels the other's mode (ratio exp(-k h1), zero in double precision here).
  const double k = 512, r = 0.9;
  const Params P = layers(10.0, 20.0, r);
  const LinearMode s = linear_mode(P, k, Branch::surface), i = linear_mode(P, k, Branch::interface);
  EXPECT_NEAR(s.omega, std::sqrt(k), 1e-12 * std::sqrt(k));
  EXPECT_NEAR(i.omega, std::sqrt(k * (1 - r) / (1 + r)), 1e-12 * std::sqrt(k));
  EXPECT_EQ(s.eta, 1.0);
  EXPECT_EQ(i.zeta, 1.0);
  EXPECT_EQ(s.zeta, 0.0);
  EXPECT_EQ(i.eta, 0.0);
}

TEST(LinearModes, EqualDensitiesAreOneFluidWithAMarkedInterface) {
  // r = 1: the surface mode is the single-layer wave of depth H = h1 + h2, omega^2 = k tanh(k H),
  // and a fluid particle at depth h1 rises by sinh(k h2) / sinh(k H) of the surface elevation.
  for (const double k : {0.5, 2.0, 9.0}) {
    const double h1 = 0.7, h2 = 1.3, H = h1 + h2;
    const Params P = layers(h1, h2, 1.0);
    const LinearMode s = linear_mode(P, k, Branch::surface);
    EXPECT_NEAR(s.omega, std::sqrt(k * std::tanh(k * H)), 1e-14 * s.omega) << "k = " << k;
    EXPECT_NEAR(s.zeta, std::sinh(k * h2) / std::sinh(k * H), 1e-14) << "k = " << k;
    EXPECT_THROW(linear_mode(P, k, Branch::interface), std::domain_error);
  }
}

TEST(LinearModes, InterfaceMovesAgainstTheSurfaceInTheInterfaceMode) {
  // Classical two-layer result: in the surface mode both boundaries move in phase, in the
  // interface mode the surface moves in antiphase (and much less for weak stratification).
  const Params P = layers(1.0, 2.0, 0.97);
  for (const double k : {0.3, 1.0, 4.0}) {
    const LinearMode s = linear_mode(P, k, Branch::surface), i = linear_mode(P, k, Branch::interface);
    EXPECT_GT(s.zeta, 0.0);
    EXPECT_LT(s.zeta, 1.0);
    EXPECT_LT(i.eta, 0.0);
    EXPECT_GT(i.eta, -(1 - 0.97));  // |eta / zeta| < 1 - r
  }
}

TEST(LinearModes, GroupVelocityMatchesClosedForms) {
  // Deep layers: omega is proportional to sqrt(k), so the group velocity is omega / (2 k).
  const Params deep = layers(30.0, 60.0, 0.8);
  for (const Branch b : {Branch::surface, Branch::interface}) {
    const double k = 5.0, w = linear_mode(deep, k, b).omega;
    EXPECT_NEAR(group_velocity(deep, k, b), w / (2 * k), 1e-8 * w / k) << branch_name(b);
  }
  // One fluid of depth H: c_g = (omega / 2k) (1 + 2 k H / sinh(2 k H)).
  const Params one = layers(0.4, 0.6, 1.0);
  for (const double k : {0.5, 2.0, 6.0}) {
    const double w = std::sqrt(k * std::tanh(k)), expected = w / (2 * k) * (1 + 2 * k / std::sinh(2 * k));
    EXPECT_NEAR(group_velocity(one, k, Branch::surface), expected, 1e-8 * expected) << "k = " << k;
  }
}

}  // namespace
}  // namespace twolayer
