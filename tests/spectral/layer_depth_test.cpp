#include "spectral/layer_depth.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "spectral/params.hpp"

namespace twolayer {
namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();

Params layers(double hupper, double hlower) { return grid_params(3, 1, hupper, hlower, 0.9); }

TEST(LayerDepth, ZeroArgumentGivesOneAndZero) {
  const Params P = layers(0.7, 1.3);
  EXPECT_EQ(COH(P, 0.0), 1.0);
  EXPECT_EQ(SIH(P, 0.0), 0.0);
  EXPECT_FALSE(std::signbit(SIH(P, 0.0)));
}

// The exponential forms equal the ratios of hyperbolic functions wherever those can be evaluated
// directly. COH is a sum of positive terms, good to a few ulps; SIH is a difference of two
// exponentials no larger than 1, good to a few ulps of 1 (so near x = 0 only absolutely).
TEST(LayerDepth, MatchHyperbolicRatiosAndAreExactlyEvenAndOdd) {
  const Params P = layers(0.7, 1.3);
  for (double x : {1e-8, 0.3, 1.0, 2.5, 7.0, 40.0}) {
    const double coh = std::cosh(0.7 * x) / std::cosh(2.0 * x);
    const double sih = std::sinh(0.7 * x) / std::cosh(2.0 * x);
    EXPECT_NEAR(COH(P, x), coh, 8 * kEps * coh) << "x = " << x;
    EXPECT_NEAR(SIH(P, x), sih, 8 * kEps) << "x = " << x;
    EXPECT_EQ(COH(P, -x), COH(P, x)) << "x = " << x;
    EXPECT_EQ(SIH(P, -x), -SIH(P, x)) << "x = " << x;
  }
}

// At |x| = 700 (HUPPER = HLOWER = 1) the decaying form gives exactly e^(-HLOWER |x|), the other
// exponentials having underflowed to 0; at |x| = 720 a direct evaluation is inf/inf while the
// result is still a (subnormal) e^(-720); far beyond, it is 0.
TEST(LayerDepth, LargeArgumentsStayFiniteAndDecay) {
  const Params P = layers(1.0, 1.0);
  for (double x : {700.0, -700.0, 720.0, -720.0}) {
    EXPECT_TRUE(std::isfinite(COH(P, x)) && std::isfinite(SIH(P, x))) << "x = " << x;
    EXPECT_EQ(COH(P, x), std::exp(-std::abs(x))) << "x = " << x;
    EXPECT_EQ(SIH(P, x), std::copysign(std::exp(-std::abs(x)), x)) << "x = " << x;
    EXPECT_GT(COH(P, x), 0.0);
  }
  EXPECT_TRUE(std::isnan(std::cosh(720.0) / std::cosh(1440.0)));
  for (double x : {1e4, -1e4, std::numeric_limits<double>::max()}) {
    EXPECT_EQ(COH(P, x), 0.0) << "x = " << x;
    EXPECT_EQ(SIH(P, x), 0.0) << "x = " << x;
  }
}

TEST(LayerDepth, NoLowerLayerGivesOneAndTanh) {
  const Params P = layers(0.8, 0.0);
  for (double x : {-30.0, -2.0, -0.1, 0.0, 0.1, 2.0, 30.0, 900.0}) {
    EXPECT_EQ(COH(P, x), 1.0) << "x = " << x;
    EXPECT_NEAR(SIH(P, x), std::tanh(0.8 * x), 4 * kEps) << "x = " << x;
  }
}

}  // namespace
}  // namespace twolayer
