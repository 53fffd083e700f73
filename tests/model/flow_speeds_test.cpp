#include "model/flow_speeds.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/time_step_limit.hpp"
#include "spectral/indexing.hpp"
#include "tests/support/spectra.hpp"

namespace twolayer {
namespace {

// phi = a sin(k x) has the surface velocity a k cos(k x); a jump of potentials b cos(m x) the
// velocity jump b m sin(m x). The maxima fall on grid points (k, m divide the grid), so the
// figures are exact but for the rounding of one transform of 64 points.
TEST(FlowSpeeds, LargestSurfaceVelocityAndInterfaceJump) {
  const testing::SmallGrid g(5, 2, 1.0, 2.0, 0.8);  // 64 points
  const Params& P = g.p;
  Workspace ws(P);
  std::vector<cplx> POTFS(64), PUPI(64), PLOI(64);
  const double a = 0.03, b = 0.002;
  const int k = 4, m = 8;
  POTFS[k] = cplx(0.0, -a / 2);  // a sin(kx)
  POTFS[64 - k] = cplx(0.0, a / 2);
  PUPI[m] = PUPI[64 - m] = cplx(b / 2, 0.0);  // upper - lower = b cos(mx)
  const FlowSpeeds s = flow_speeds(P, g.WKTAB, POTFS, PUPI, PLOI, ws);
  EXPECT_NEAR(s.surface, a * k, 1e-15);
  EXPECT_NEAR(s.jump, b * m, 1e-15);
  EXPECT_EQ(flow_speeds(P, g.WKTAB, POTFS, {}, {}, ws).jump, 0.0);
}

// On a plane the speeds are the gradients' lengths: phi = a sin(3x + 4y) (square period) moves the
// surface at 5a where its phase is a multiple of pi; a jump along y alone, b cos(2y), at 2b (both
// maxima on grid points: the rounding of one 32 x 32 transform).
TEST(FlowSpeeds, OnAPlaneTheLengthsOfTheGradients) {
  Params P = grid_params(4, 2, 1.0, 2.0, 0.8);  // 32 x 32
  P.NY = 32;
  const WavenumberTable WKTAB(P);
  Workspace ws(P);
  const auto n = static_cast<std::size_t>(P.points());
  std::vector<cplx> POTFS(n), PUPI(n), PLOI(n);
  const double a = 0.03, b = 0.002;
  const auto at = [&](int kx, int ky) { return static_cast<std::size_t>(((ky + 32) % 32) * 32 + (kx + 32) % 32); };
  POTFS[at(3, 4)] = cplx(0.0, -a / 2);
  POTFS[at(-3, -4)] = cplx(0.0, a / 2);
  PUPI[at(0, 2)] = PUPI[at(0, -2)] = cplx(b / 2, 0.0);
  const FlowSpeeds s = flow_speeds(P, WKTAB, POTFS, PUPI, PLOI, ws);
  EXPECT_NEAR(s.surface, 5.0 * a, 1e-15);
  EXPECT_NEAR(s.jump, 2.0 * b, 1e-16);
}

struct Shear {
  double r, jump, tension;
};

class KelvinHelmholtz : public ::testing::TestWithParam<Shear> {};

// The wavenumber returned is where the shear's drive k^2 r dU^2/(1 + r) meets the restoring
// k (1 - r) + T k^3; without tension it is (1 - r^2)/(r dU^2).
TEST_P(KelvinHelmholtz, OnsetWhereDriveMeetsRestoring) {
  const Shear& s = GetParam();
  const double k = kelvin_helmholtz_wavenumber(s.r, s.jump, s.tension);
  ASSERT_TRUE(std::isfinite(k));
  const double drive = k * k * s.r * s.jump * s.jump / (1.0 + s.r);
  const double restoring = k * (1.0 - s.r) + s.tension * k * k * k;
  EXPECT_NEAR(drive / restoring, 1.0, 1e-12);
  if (s.tension == 0.0) {
    EXPECT_NEAR(k, (1.0 - s.r * s.r) / (s.r * s.jump * s.jump), 1e-12 * k);
  }
  // Just below the onset the interface is stable: the drive is weaker.
  const double below = 0.99 * k;
  EXPECT_LT(below * below * s.r * s.jump * s.jump / (1.0 + s.r), below * (1.0 - s.r) + s.tension * below * below * below);
}

INSTANTIATE_TEST_SUITE_P(FlowSpeeds, KelvinHelmholtz,
                         ::testing::Values(Shear{0.8, 0.037, 0.0}, Shear{0.8, 0.056, 0.0}, Shear{0.6557, 0.1, 0.0},
                                           Shear{0.8, 0.056, 1e-6}, Shear{0.8, 0.056, 2e-6}));

// Stable at every wavenumber: no shear, equal densities, or a tension at or above
// r^2 dU^4/(4 (1 - r)(1 + r)^2).
TEST(FlowSpeeds, StableInterfaces) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(kelvin_helmholtz_wavenumber(0.8, 0.0), inf);
  EXPECT_EQ(kelvin_helmholtz_wavenumber(1.0, 0.05), inf);
  const double r = 0.8, dU = 0.056;
  const double holding = r * r * std::pow(dU, 4) / (4.0 * (1.0 - r) * (1.0 + r) * (1.0 + r));
  EXPECT_EQ(kelvin_helmholtz_wavenumber(r, dU, 1.001 * holding), inf);
  EXPECT_TRUE(std::isfinite(kelvin_helmholtz_wavenumber(r, dU, 0.999 * holding)));
}

// The surface flow adds to the stream in the Doppler shift; kmax <= 0 is the kept band N/4.
TEST(TimeStepLimit, FlowAddsToTheStream) {
  EXPECT_EQ(time_step_limit(4096, 0.035, 0.0), time_step_limit(4096, 0.035));
  EXPECT_EQ(time_step_limit(4096, 0.035, 0.0, 1024.0), time_step_limit(4096, 0.035));
  EXPECT_NEAR(time_step_limit(4096, 0.035, 0.03), time_step_limit(4096, 0.065), 1e-17);
  EXPECT_NEAR(time_step_limit(4096, 0.0, 0.0, 512.0), std::sqrt(8.0 / 512.0), 1e-17);
  EXPECT_LT(time_step_limit(4096, 0.035, 0.03), time_step_limit(4096, 0.035));
}

// Each scheme's own limit for the figures of a run. rk4 at order 1 is the classic limit whatever
// the filter and the flow (kmax = N/4, the largest kept |k| on a plane, u = 0); from order 2 it
// takes both; with a tension it counts the interface's capillary wave where that is the faster. etdrk4 has none at order
// 1 or without flow, and its limit does not see the stream (integrated exactly).
TEST(TimeStepLimit, EachSchemeStatesItsOwn) {
  const double classic = time_step_limit(4096, 0.035);  // kmax = 1024, u = 0
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    Scheme scheme;
    StepFigures figures;
    double limit;
  };
  const Case cases[] = {
      {Scheme::rk4, {4096, 1, 0.035, 458.8, 0.03}, classic},
      {Scheme::rk4, {4096, 2, 0.035, 1024.0, 0.0}, classic},
      {Scheme::rk4, {4096, 2, 0.035, 458.8, 0.03}, time_step_limit(4096, 0.065, 0.0, 458.8)},
      {Scheme::etdrk4, {4096, 1, 0.035, 458.8, 0.03}, inf},
      {Scheme::etdrk4, {4096, 3, 0.035, 458.8, 0.0}, inf},
      {Scheme::etdrk4, {4096, 2, 0.5, 512.0, 0.0625}, std::sqrt(8.0) / 32.0},
      // A plane at order 1: the largest kept |k|, here |(16, 64)| of 64 x 256 points.
      {Scheme::rk4, {64, 1, 0.0, 10.0, 0.0, std::hypot(16.0, 64.0)}, std::sqrt(8.0 / std::hypot(16.0, 64.0))},
      // A tension whose capillary wave at kmax = 16 outruns gravity's sqrt(16) = 4 (T kmax^2 = 12.8 > 2 r):
      // w^2 = 16 (0.2 + 12.8)/1.8 = 115.6; one too weak for it (T kmax^2 = 0.256) leaves sqrt(kmax).
      {Scheme::rk4, {64, 1, 0.0, 10.0, 0.0, 16.0, 0.05, 0.8}, std::sqrt(8.0) / std::sqrt(16.0 * 13.0 / 1.8)},
      {Scheme::rk4, {64, 1, 0.0, 10.0, 0.0, 16.0, 0.001, 0.8}, std::sqrt(8.0 / 16.0)},
      // The exponential scheme carries the capillary waves exactly: no limit at order 1.
      {Scheme::etdrk4, {64, 1, 0.0, 10.0, 0.0, 16.0, 0.05, 0.8}, inf},
  };
  for (const Case& c : cases) {
    const StepLimit limit = step_limit(c.scheme, c.figures);
    const std::string label = std::string(c.scheme == Scheme::rk4 ? "rk4" : "etdrk4") + " order " +
                              std::to_string(c.figures.order) + ", u " + std::to_string(c.figures.surface_speed);
    // A few roundings in a handful of operations.
    if (std::isinf(c.limit))
      EXPECT_EQ(limit.dt, inf) << label;
    else
      EXPECT_NEAR(limit.dt, c.limit, 4 * std::numeric_limits<double>::epsilon() * c.limit) << label;
    EXPECT_EQ(limit.bounded(), !std::isinf(c.limit)) << label;
    EXPECT_TRUE(limit.holds(0.999 * c.limit)) << label;
    EXPECT_EQ(limit.holds(1.001 * c.limit), std::isinf(c.limit)) << label;
  }
}

}  // namespace
}  // namespace twolayer
