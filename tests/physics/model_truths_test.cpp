// Truths of the model that the README states and studies rely on: the bottom has no effect at
// order 1; a source in the lower layer adds no volume (the interface kinematic condition carries
// the upper layer's flow), while one in the upper layer does.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "tests/support/deck_text.hpp"
#include "tests/support/run_dir.hpp"

namespace {

using namespace twolayer::testing;

const std::string& kExe = twolayer_executable();

DeckHeader small_deck() {
  DeckHeader h;
  h.m = 4;  // 32 points
  h.ndiv = 20;
  h.nstep = 6;
  h.tref = 1.0;
  return h;
}

std::array<double, 5> waves(double x) { return {0.01 * std::cos(x), 0.0, 0.005 * std::cos(2.0 * x), 0.0, 0.0}; }
std::array<double, 5> waves_over_a_ridge(double x) {
  auto v = waves(x);
  v[4] = 0.3 * std::exp(-3.0 * (x - 3.0) * (x - 3.0));
  return v;
}
std::array<double, 5> still(double) { return {0, 0, 0, 0, 0}; }

struct Records {
  std::string spectra, grids;
};

Records run(const GridValues& deck, const std::string& options) {
  RunDir dir;
  dir.write("fort.10", deck_text(small_deck(), deck));
  const Outcome o = dir.run("--points 32 --source-strength 0.01 " + options);
  EXPECT_EQ(o.status, 0) << o.err;
  return {slurp(dir / "fort.11"), slurp(dir / "fort.16")};
}

TEST(ModelTruths, TheBottomActsOnlyAboveOrderOne) {
  if (kExe.empty()) GTEST_SKIP() << "built without the twolayer executable";
  const Records flat1 = run(waves, "--order 1"), ridge1 = run(waves_over_a_ridge, "--order 1");
  EXPECT_EQ(flat1.spectra, ridge1.spectra);
  EXPECT_EQ(flat1.grids, ridge1.grids);
  const Records flat3 = run(waves, "--order 3"), ridge3 = run(waves_over_a_ridge, "--order 3");
  EXPECT_NE(flat3.grids, ridge3.grids);
}

// From rest, without stream or window, the surface mass 2 pi <eta> (unit 12, column 2) stays
// exactly 0 with the source in the lower layer and grows with it in the upper layer.
TEST(ModelTruths, ALowerSourceAddsNoVolume) {
  if (kExe.empty()) GTEST_SKIP() << "built without the twolayer executable";
  for (const double z : {-0.5, -1.5}) {
    RunDir dir;
    dir.write("fort.10", deck_text(small_deck(), still));
    const Outcome o = dir.run("--points 32 --source-strength 0.01 --stream 0 --window off --energy --source-z " +
                              shortest(z));
    ASSERT_EQ(o.status, 0) << o.err;
    const auto lines = lines_of(slurp(dir / "fort.12"));
    ASSERT_EQ(lines.size(), 6u);
    for (const std::string& line : lines) {
      const double mass = std::stod(line.substr(15, 15));
      if (z < -1.0) {
        EXPECT_EQ(mass, 0.0) << "source at z = " << z << ": " << line;
      } else {
        EXPECT_GT(mass, 1e-4) << "source at z = " << z << ": " << line;
      }
    }
  }
}

}  // namespace
