// The vectorisable exponential, logarithm and hyperbolic functions of the forcing loops against
// the library functions, in units in the last place of the library's (correctly rounded or nearly
// so) result.

#include "evolution/grid_math.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace twolayer::evolution::grid_math {
namespace {

double ulps(double got, double want) {
  return std::abs(got - want) / (std::nextafter(std::abs(want), INFINITY) - std::abs(want));
}

// Random arguments spread uniformly over [lo, hi] and over its binades, with the given edges.
std::vector<double> arguments(double lo, double hi, std::vector<double> edges) {
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> linear(lo, hi);
  std::uniform_real_distribution<double> exponent(std::log2(std::max(lo, 1e-300)), std::log2(hi));
  for (int i = 0; i < 20000; ++i) {
    edges.push_back(linear(rng));
    edges.push_back(std::exp2(exponent(rng)));
  }
  return edges;
}

TEST(GridMath, ExponentialWithinOneUlp) {
  const double ln2 = std::log(2.0);
  for (double a : arguments(0.0, 709.78, {0.0, 1e-300, 1e-17, ln2 / 2, ln2, 1.5 * ln2, 0.5, 1.0, 708.4, 709.78})) {
    EXPECT_LE(ulps(exp_nonnegative(a), std::exp(a)), 1.0) << "a = " << a;
  }
  EXPECT_EQ(exp_nonnegative(709.782712893383), std::exp(709.782712893383));  // largest finite result
  EXPECT_EQ(exp_nonnegative(709.8), INFINITY);
}

TEST(GridMath, LogarithmWithinOneUlp) {
  for (double x : arguments(DBL_MIN, 1e300,
                            {DBL_MIN, DBL_MAX, 1.0, std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0), std::sqrt(2.0),
                             std::sqrt(0.5), 2.0, 0.5, 1e-20, 3.0})) {
    EXPECT_LE(ulps(log_normal(x), std::log(x)), 1.0) << "x = " << x;
  }
  EXPECT_EQ(log_normal(1.0), 0.0);
}

// Below 1/2 the sinh comes from its series, above it from the exponential; both within 2 ulp, the
// cosh within 1.
TEST(GridMath, HyperbolicFunctionsOnBothSidesOfOneHalf) {
  for (double a : arguments(0.0, 20.0, {0.0, 1e-300, 1e-8, 0.25, std::nextafter(0.5, 0.0), 0.5, 0.75, 1.0})) {
    const Hyperbolic h = sinh_cosh_nonnegative(a);
    EXPECT_LE(ulps(h.sinh, std::sinh(a)), 2.0) << "a = " << a;
    EXPECT_LE(ulps(h.cosh, std::cosh(a)), 1.0) << "a = " << a;
  }
  EXPECT_EQ(sinh_cosh_nonnegative(0.0).sinh, 0.0);
  EXPECT_EQ(sinh_cosh_nonnegative(0.0).cosh, 1.0);
}

TEST(GridMath, NormalNumbersAreTold) {
  const struct {
    double x;
    std::uint64_t not_normal;
  } cases[] = {{1.0, 0},
               {DBL_MIN, 0},
               {DBL_MAX, 0},
               {-2.5, 0},
               {0.0, 1},
               {-0.0, 1},
               {DBL_MIN / 2, 1},
               {DBL_TRUE_MIN, 1},
               {INFINITY, 1},
               {-INFINITY, 1},
               {std::numeric_limits<double>::quiet_NaN(), 1}};
  for (const auto& c : cases) EXPECT_EQ(not_normal(c.x), c.not_normal) << c.x;
}

}  // namespace
}  // namespace twolayer::evolution::grid_math
