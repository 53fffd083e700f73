#include "diagnostics/bottom_expansion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "spectral/fast.hpp"

namespace twolayer {
namespace {

// Grid values of a mean level plus waves a cos(k x + phase) on N points.
struct Wave {
  int k;
  double a, phase;
};
std::vector<double> bottom_on_grid(int n, double mean, const std::vector<Wave>& waves) {
  std::vector<double> b(static_cast<std::size_t>(n), mean);
  for (int j = 0; j < n; ++j)
    for (const Wave& w : waves) b[j] += w.a * std::cos(w.k * 2.0 * std::numbers::pi * j / n + w.phase);
  return b;
}

// A sinusoid of amplitude b and wavenumber k has S = k b, whatever its mean level and phase;
// waves add; a wave beyond the kept band N/4 (which the simulator never carries) adds nothing.
// Tolerances: the rounding of a 64-point transform of values of order 1.
TEST(BottomExpansion, SteepnessOfSinusoids) {
  EXPECT_NEAR(bottom_steepness_of_grid(bottom_on_grid(64, -0.3, {{16, 0.2, 0.4}})), 3.2, 1e-13);
  EXPECT_NEAR(bottom_steepness_of_grid(bottom_on_grid(64, 0.5, {})), 0.0, 1e-14);
  EXPECT_NEAR(bottom_steepness_of_grid(bottom_on_grid(64, 0.0, {{3, 0.1, 0.0}, {5, -0.04, 1.0}, {24, 0.3, 0.0}})),
              0.5, 1e-13);
}

// The warning names the figure beyond 1 and is silent within it; the run's writer speaks only at
// order >= 2, where the bottom acts.
TEST(BottomExpansion, WarnsBeyondOne) {
  EXPECT_EQ(bottom_expansion_warning(0.8), "");
  EXPECT_EQ(bottom_expansion_warning(1.0), "");
  EXPECT_NE(bottom_expansion_warning(3.2).find("3.2"), std::string::npos);

  const std::vector<double> ripple = bottom_on_grid(64, 0.0, {{12, 0.2, 0.0}});  // S = 2.4
  std::vector<cplx> spectrum(ripple.begin(), ripple.end());
  FourierTransform T(6);
  FAST(T, spectrum, -1.0);
  for (int order : {1, 2}) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    warn_if_bottom_beyond_expansion(grid_params(5, order, 1.0, 2.0, 0.8), spectrum, out);
    std::rewind(out);
    char line[512] = {};
    const bool wrote = std::fgets(line, sizeof line, out) != nullptr;
    std::fclose(out);
    EXPECT_EQ(wrote, order >= 2) << "order " << order;
    if (wrote) {
      EXPECT_NE(std::string(line).find("2.4"), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace twolayer
