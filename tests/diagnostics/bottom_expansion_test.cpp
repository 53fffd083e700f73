#include "diagnostics/bottom_expansion.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "spectral/fast.hpp"

namespace twolayer {
namespace {

// Grid values on N points of a mean level plus Gaussian features a exp(-(x - pi)^2 / (2 w^2)),
// carrying cos(k (x - pi)) when k > 0 (a ripple patch; a ripple over the whole period when w = 0),
// periodised.
struct Feature {
  double a, w;
  int k;
};
std::vector<double> bottom_on_grid(int n, double mean, const std::vector<Feature>& features) {
  std::vector<double> b(static_cast<std::size_t>(n), mean);
  for (int j = 0; j < n; ++j)
    for (const Feature& f : features)
      for (int period = -2; period <= 2; ++period) {
        const double x = 2.0 * std::numbers::pi * (static_cast<double>(j) / n + period) - std::numbers::pi;
        const double envelope = f.w > 0.0 ? std::exp(-x * x / (2.0 * f.w * f.w)) : (period == 0 ? 1.0 : 0.0);
        b[static_cast<std::size_t>(j)] += f.a * envelope * (f.k > 0 ? std::cos(f.k * x) : 1.0);
      }
  return b;
}

// A sinusoid of amplitude b and wavenumber k has S = k b, whatever its mean level; waves add; a
// wave beyond the kept band N/4 (which the simulator never carries) adds nothing. Tolerances: the
// rounding of a 64-point transform of values of order 1.
TEST(BottomExpansion, SteepnessOfSinusoids) {
  const auto S = [](const std::vector<double>& b) { return bottom_reach_of_grid(b, 1.0, 2.0, 0.8).steepness; };
  EXPECT_NEAR(S(bottom_on_grid(64, -0.3, {{0.2, 0.0, 16}})), 3.2, 1e-13);
  EXPECT_NEAR(S(bottom_on_grid(64, 0.5, {})), 0.0, 1e-14);
  EXPECT_NEAR(S(bottom_on_grid(64, 0.0, {{0.1, 0.0, 3}, {-0.04, 0.0, 5}, {0.3, 0.0, 24}})), 0.5, 1e-13);
}

// The judgement on bottoms whose runs were measured (validation/bottom_reach.py, docs/nonlinear.md),
// from the bottom alone on 1024 points. Under h1 = 0.1, h2 = 0.15, r = 0.9: a Gaussian ridge of half
// the lower layer's depth and steepness 0.6, whose reflection of an interface packet still changes
// by 13 % of its energy from order 4 to 5, and a ripple patch of steepness 0.48 (k 24, a 0.02) whose
// reflection changes by 4e-4 from order 4 to 5; under the example's layers (h1 1, h2 2, r 0.8) its
// ripple patch (k 16) at k a = 3.2, whose effect grows with the order, and at 0.8, where it
// converges; and a uniform raise to 0.9 of the lower layer's depth, whose expansion converges
// like an exponential series (every term of the series is a Taylor term of the deeper flow).
TEST(BottomExpansion, NamedBottoms) {
  struct Case {
    const char* name;
    double h1, h2, r;
    std::vector<double> bottom;
    bool diverges;
    int warned_at, silent_at;  // an order with and an order without a warning (0: none)
  };
  const std::vector<Case> cases = {
      {"ridge", 0.1, 0.15, 0.9, bottom_on_grid(1024, 0.0, {{0.075, 0.1, 0}}), false, 5, 8},
      {"ripple patch k 24", 0.1, 0.15, 0.9, bottom_on_grid(1024, 0.0, {{0.02, 0.3, 24}}), false, 2, 4},
      {"example ripple", 1.0, 2.0, 0.8, bottom_on_grid(1024, 0.0, {{0.2, 0.4, 16}}), true, 9, 0},
      {"gentle ripple", 1.0, 2.0, 0.8, bottom_on_grid(1024, 0.0, {{0.05, 0.4, 16}}), false, 3, 5},
      {"raised", 0.1, 0.15, 0.9, bottom_on_grid(1024, 0.135, {}), false, 0, 10},
  };
  for (const Case& c : cases) {
    const BottomReach reach = bottom_reach_of_grid(c.bottom, c.h1, c.h2, c.r);
    EXPECT_EQ(reach.diverges(), c.diverges) << c.name << ": rate " << reach.rate;
    if (c.warned_at > 0) {
      EXPECT_NE(bottom_reach_warning(reach, c.warned_at), "") << c.name;
    }
    if (c.silent_at > 0) {
      EXPECT_EQ(bottom_reach_warning(reach, c.silent_at), "") << c.name;
    }
  }
}

// The order from which the bottom's effect converges: the first after which every measured change
// is within 2 %, or, when the last measured one is not, where the rate brings it within (change[M]
// is what order M + 1 adds at order M, measured for M = 2 .. 11).
TEST(BottomExpansion, ConvergedOrder) {
  struct Case {
    std::vector<double> late;  // changes at the last orders measured, ending at M = 11
    double rate;
    int expected;
  };
  const std::vector<Case> cases = {
      {{0.01}, 0.5, 2},               // every change within the limit
      {{0.03, 0.01, 0.01}, 0.5, 10},  // M = 9 is the last above it
      {{0.05}, 0.5, 13},              // predicted 0.025 at M = 12, 0.0125 at 13
      {{0.5}, 0.9, 0},                // 0.5 * 0.9^5 at order 16 is still above 2 %
      {{0.0}, 1.0, 0},                // the series diverges
  };
  for (const Case& c : cases) {
    BottomReach reach;
    reach.rate = c.rate;
    reach.change.assign(12, 0.001);
    std::copy(c.late.begin(), c.late.end(), reach.change.end() - static_cast<std::ptrdiff_t>(c.late.size()));
    EXPECT_EQ(reach.converged_order(), c.expected) << c.late.front() << ", rate " << c.rate;
  }
}

// The measurement runs on the run's grid held between 1024 and 4096 points: a ridge sampled on 512
// or 8192 points (whose coefficients above the coarser band are below rounding) is judged as on
// 1024 or 4096, its coefficients carried to that grid with their signed wavenumbers. Tolerance: the
// rounding of the transforms, grown through a dozen orders.
TEST(BottomExpansion, JudgedOnTheCheckGrid) {
  const auto judged = [](int n) {
    return bottom_reach_of_grid(bottom_on_grid(n, 0.0, {{0.075, 0.1, 0}}), 0.1, 0.15, 0.9);
  };
  for (const auto& [n, reference] : {std::pair{512, 1024}, std::pair{8192, 4096}}) {
    const BottomReach a = judged(n), b = judged(reference);
    EXPECT_NEAR(a.rate, b.rate, 1e-6 * b.rate) << n;
    ASSERT_EQ(a.change.size(), b.change.size());
    for (std::size_t M = 2; M < a.change.size(); ++M) EXPECT_NEAR(a.change[M], b.change[M], 1e-6 * b.change[M]) << n;
  }
}

// On a plane the bottom is judged by its steepest sections along x and along y: the named ridge laid
// along y (a profile in x, uniform in y) and across (a profile in y of period LY = pi, so the ridge's
// width and the layers halve in the scaled section) is judged as the row's ridge of the same shape.
TEST(BottomExpansion, PlaneBottomJudgedByItsSections) {
  const int n = 512;
  const std::vector<double> row = bottom_on_grid(n, 0.0, {{0.075, 0.1, 0}});
  const BottomReach reference = bottom_reach_of_grid(row, 0.1, 0.15, 0.9);
  for (const bool along_x : {true, false}) {
    Params P = grid_params(along_x ? 8 : 3, 1, 0.1, 0.15, 0.9);  // 512 x 64, or 32 x 512 across
    P.NY = along_x ? 64 : n;
    P.LY = along_x ? 2.0 * std::numbers::pi : std::numbers::pi;
    const double scale = along_x ? 1.0 : 0.5;  // a section of period pi has the heights of the ridge halved
    std::vector<cplx> bottom(static_cast<std::size_t>(P.points()));
    for (int r = 0; r < P.points_y(); ++r)
      for (int c = 0; c < P.points_x(); ++c)
        bottom[static_cast<std::size_t>(r * P.points_x() + c)] = scale * row[static_cast<std::size_t>(along_x ? c : r)];
    P.HUPPER *= scale;
    P.HLOWER *= scale;
    FourierTransform T(P);
    FAST(T, bottom, -1.0);
    const BottomReach reach = bottom_reach(P, bottom, 2);
    EXPECT_NEAR(reach.rate, reference.rate, 1e-6 * reference.rate) << along_x;
    ASSERT_EQ(reach.change.size(), reference.change.size());
    for (std::size_t M = 2; M < reach.change.size(); ++M)
      EXPECT_NEAR(reach.change[M], reference.change[M], 1e-6 * reference.change[M]) << along_x << " M = " << M;
  }
}

// The warning names the figures and the order that converges the bottom's effect; the run's writer
// speaks only at order >= 2, where the bottom acts.
TEST(BottomExpansion, WarningNamesFigures) {
  const BottomReach ridge = bottom_reach_of_grid(bottom_on_grid(1024, 0.0, {{0.075, 0.1, 0}}), 0.1, 0.15, 0.9);
  const std::string w = bottom_reach_warning(ridge, 5);
  const int from = ridge.converged_order();
  EXPECT_GT(from, 5);
  EXPECT_NE(w.find("order " + std::to_string(from) + " or more"), std::string::npos) << w;
  EXPECT_NE(w.find("0.5 of the lower layer's depth"), std::string::npos) << w;

  const std::vector<double> ripple = bottom_on_grid(64, 0.0, {{0.2, 0.0, 12}});  // S = 2.4
  std::vector<cplx> spectrum(ripple.begin(), ripple.end());
  FourierTransform T(6);
  FAST(T, spectrum, -1.0);
  for (int order : {1, 2}) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    warn_if_bottom_beyond_expansion(grid_params(5, order, 1.0, 2.0, 0.8), spectrum, out);
    std::rewind(out);
    char line[1024] = {};
    const bool wrote = std::fgets(line, sizeof line, out) != nullptr;
    std::fclose(out);
    EXPECT_EQ(wrote, order >= 2) << "order " << order;
    if (wrote) {
      EXPECT_NE(std::string(line).find("diverges"), std::string::npos) << line;
      EXPECT_NE(std::string(line).find("2.4"), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace twolayer
