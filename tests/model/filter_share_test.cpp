// What the filter damps of the initial state and of the bottom, said at the start: a warning above
// 1 % of the energy (or of the bottom's mean square) in the damped band, naming a cut or a grid
// that keeps 99 % of it below that band.

#include "model/filter_share.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "spectral/indexing.hpp"

namespace twolayer {
namespace {

// A standing surface wave of two modes, k = low and k = high, with the share `share` of the energy
// at k = high: the elevation alone, so that the energy is r |eta|^2/2 per mode, exactly.
State two_modes(const Params& P, int low, int high, double share) {
  State y(static_cast<std::size_t>(P.points()));
  const double a = 0.01, b = a * std::sqrt(share / (1.0 - share));
  for (auto [k, amplitude] : {std::pair{low, a}, std::pair{high, b}}) {
    y.ETA[static_cast<std::size_t>(k)] = 0.5 * amplitude;
    y.ETA[static_cast<std::size_t>(P.points() - k)] = 0.5 * amplitude;
  }
  return y;
}

struct ShareCase {
  const char* what;
  double share;
  double cut;      // the rate filter's
  int high;        // the mode in the damped band
  bool warned;
  std::string remedy;  // in the warning
};

// N = 64 (kept |k| <= 16); the rate filter damps above half its cut.
TEST(FilteredShare, WarnsAboveOnePercentAndItsRemedyKeepsTheEnergy) {
  const Params P = grid_params(5, 2, 1.0, 2.0, 0.8);
  const std::vector<cplx> flat(64);
  for (const ShareCase& c : {
           ShareCase{"0.8 %: said nothing", 0.008, 12.0, 7, false, ""},
           ShareCase{"1.2 %: a cut in the band keeps it", 0.012, 12.0, 7, true, "--filter-cut 14 keeps 99 %"},
           ShareCase{"1.2 % near the band's top: a finer grid", 0.012, 16.0, 12, true,
                     "a grid of 128 points with --filter-cut 24 keeps 99 %"},
       }) {
    const State y = two_modes(P, 4, c.high, c.share);
    const SpectralFilter filter(P, {FilterShape::rate, c.cut});
    const FilteredShare share = filtered_energy_share(P, filter, y, 0.0);
    EXPECT_NEAR(share.share, c.share, 1e-14) << c.what;
    const std::vector<std::string> warnings = filtered_share_warnings(P, filter, y, flat, 0.0);
    ASSERT_EQ(warnings.size(), c.warned ? 1u : 0u) << c.what;
    if (!c.warned) continue;
    EXPECT_NE(warnings[0].find("the initial energy"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(c.remedy), std::string::npos) << warnings[0];
    // The remedy holds: with the cut it names (on the grid it names) nothing is said.
    const bool finer = c.remedy.find("grid") != std::string::npos;
    const Params Q = finer ? grid_params(6, 2, 1.0, 2.0, 0.8) : P;
    const SpectralFilter remedied(Q, {FilterShape::rate, finer ? 24.0 : 14.0});
    const State z = finer ? two_modes(Q, 4, c.high, c.share) : y;
    EXPECT_TRUE(filtered_share_warnings(Q, remedied, z, std::vector<cplx>(static_cast<std::size_t>(Q.points())), 0.0)
                    .empty())
        << c.what;
  }
}

// The bottom's spectrum is judged alike (its mean square), and so is a per-step filter's band (the
// smooth factor falls below 0.99 from 0.8 of its cut). No filter, nothing said.
TEST(FilteredShare, JudgesTheBottomAndEveryFilter) {
  const Params P = grid_params(5, 2, 1.0, 2.0, 0.8);
  const State still(static_cast<std::size_t>(P.points()));
  std::vector<cplx> bottom(64);
  bottom[2] = bottom[62] = 0.05;
  bottom[11] = bottom[53] = 0.01;  // 3.8 % of the mean square
  const SpectralFilter smooth(P, {FilterShape::smooth, 12.0});
  EXPECT_NEAR(smooth.damped_from(), 0.8 * 12.0, 0.01 * 12.0);
  const std::vector<std::string> warnings = filtered_share_warnings(P, smooth, still, bottom, 0.0);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("3.85 % of the bottom's spectrum"), std::string::npos) << warnings[0];
  EXPECT_TRUE(filtered_share_warnings(P, SpectralFilter(P, {FilterShape::off, 0.0}), still, bottom, 0.0).empty());
}

}  // namespace
}  // namespace twolayer
