// The warning when the surface over the source falls to the source or below: at start for the
// initial surface, and once during the run when a step ends with it there.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "model/two_layer_model.hpp"
#include "run/source_check.hpp"
#include "tests/support/deck_text.hpp"
#include "tests/support/run_dir.hpp"

namespace twolayer {
namespace {

using testing::DeckHeader;
using testing::RunDir;

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A standing surface wave of wavenumber 1 and amplitude 0.01 on 32 points, 60 steps of 0.04 (to
// t = 2.4, a third of its period 7.2): with a trough over the source (x = pi) it starts in the air
// and rises out of it; with a crest there it falls below the source (z = -0.001) after a quarter
// period.
TEST(SourceInAir, WarnsAtStartAndOnceWhenTheSurfaceFallsToTheSource) {
  const RunDir dir;
  DeckHeader h;
  h.m = 4;
  h.ndiv = 10;
  h.nstep = 60;
  for (const double sign : {1.0, -1.0}) {
    dir.write("fort.10", testing::deck_text(h, [sign](double x) {
      return std::array<double, 5>{sign * 0.01 * std::cos(x), 0, 0, 0, 0};
    }));
    const auto o = dir.run_loud("--points 32 --stream 0 --text off");
    ASSERT_EQ(o.status, 0) << o.err;
    const int at_start = count(o.err, "warning: the initial surface over the source");
    const int during = count(o.err, "warning: at step ");
    if (sign > 0) {
      EXPECT_EQ(at_start, 1) << o.err;
      EXPECT_EQ(during, 0) << o.err;  // it starts there: no second word until it has risen and fallen again
    } else {
      EXPECT_EQ(at_start, 0) << o.err;
      EXPECT_EQ(during, 1) << o.err;
      EXPECT_NE(o.err.find("at or below the source at z = -0.001"), std::string::npos) << o.err;
    }
    EXPECT_EQ(count(dir.run("--points 32 --stream 0 --text off").err, "warning"), 0);  // --quiet
  }
}

// On a plane the source is a line along y: the surface over it is its lowest point along the line.
// A surface of 0.01 cos(2 pi y / LY) + 0.004 cos(x) is lowest over the source's column x_s half a
// period across, at -0.01 + 0.004 cos(x_s) (tolerance: the rounding of a 32 x 16 sum).
TEST(SourceInAir, OnAPlaneTheLowestSurfaceAlongTheSourceLine) {
  Params P = grid_params(4, 1, 1.0, 2.0, 0.9);
  P.NY = 16;
  P.LY = 3.0;
  const Forcing F;  // the classic source at x = pi, z = -0.001
  GridFields g(static_cast<std::size_t>(P.points()));
  for (int r = 0; r < P.NY; ++r)
    for (int c = 0; c < P.points_x(); ++c)
      g.eta[static_cast<std::size_t>(r * P.points_x() + c)] =
          0.01 * std::cos(2.0 * std::numbers::pi * r / P.NY) + 0.004 * std::cos(2.0 * std::numbers::pi * c / P.points_x());
  TwoLayerModel model(P, F, false, g.bottom);
  const State y = model.analyse(g);
  const SourceInAirCheck check(P, F, stderr);
  ASSERT_TRUE(check.acts());
  const double x = F.XSRC - 2.0 * std::numbers::pi / P.points_x();  // the source's column on the grid
  EXPECT_NEAR(check.surface_at_source(y), -0.01 + 0.004 * std::cos(x), 1e-15);
}

}  // namespace
}  // namespace twolayer
