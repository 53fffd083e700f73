// The warning when the surface over the source falls to the source or below: at start for the
// initial surface, and once during the run when a step ends with it there.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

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

}  // namespace
}  // namespace twolayer
