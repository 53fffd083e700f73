#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "diagnostics/diagnostics.hpp"
#include "tests/diagnostics/diagnostic_io.hpp"
#include "tests/support/spectra.hpp"

namespace twolayer {
namespace {

using testing::CapturedConsole;
using testing::Mode;
using testing::trig;

// F1..F4 by their modes, and the seven reference columns as functions of the grid point.
struct Comparison {
  std::array<std::vector<Mode>, 4> fields;
  std::vector<std::array<double, 7>> reference;
};

struct Outcome {
  std::vector<std::string> console;
  std::vector<std::string> unit500;
  std::array<std::vector<cplx>, 4> fields;
};

Outcome run_newton(const testing::SmallGrid& g, const Comparison& c) {
  Outcome out;
  for (int q = 0; q < 4; ++q) out.fields[q] = testing::spectrum(g.p, c.fields[q]);
  std::string text;
  for (const auto& record : c.reference) {
    for (double r : record) {
      testing::append_number(text, r);
      text += ' ';
    }
    text += '\n';
  }
  auto unit15 = ListReader::from_text(text, "reference fort.15");
  const std::string path = testing::temp_path("fort.500");
  Workspace scratch(g.p, 2);
  CapturedConsole console;
  {
    RecordWriter unit500(path, "comparison fort.500");
    NEWTON(g.p, out.fields[0], out.fields[1], out.fields[2], out.fields[3], g.WKTAB.k, unit15, unit500,
           console.file(), scratch);
    unit500.close();
  }
  out.console = console.lines();
  out.unit500 = testing::file_lines(path);
  return out;
}

// Constant fields synthesise exactly and have zero slopes: a reference holding those constants
// gives exact zeros everywhere.
TEST(Newton, FieldsEqualToTheReferenceGiveZeros) {
  const testing::SmallGrid g(3, 1, 1.0, 1.0, 0.9);
  Comparison c;
  c.fields = {trig(0.5, 0, 0.0, 0.0), trig(-1.25, 0, 0.0, 0.0), trig(2.0, 0, 0.0, 0.0), trig(0.75, 0, 0.0, 0.0)};
  // r1 (amplitude only), F2, slope F2, F4, F1, slope F1, F3.
  c.reference.assign(static_cast<std::size_t>(g.n()), {0.0, -1.25, 0.0, 0.75, 0.5, 0.0, 2.0});
  const Outcome out = run_newton(g, c);

  ASSERT_EQ(out.console.size(), 7u);
  for (int q = 0; q < 6; ++q) EXPECT_EQ(testing::numbers(out.console[q]), (std::vector<double>{0.0, 0.0}));
  EXPECT_EQ(out.console[6], "AMP= 0");
  ASSERT_EQ(out.unit500.size(), 7u);
  EXPECT_EQ(out.unit500[0], "  0.00D+00");
  for (int q = 1; q < 7; ++q) EXPECT_EQ(out.unit500[q], "  0.00D+00  0.00D+00");
}

// Fields of a few modes and their slopes in closed form, with a different constant offset in each
// compared column: each quantity's RMS and MAX equal |offset|, which shows the pairing of columns
// and quantities and the sign of the slopes. The fields come back as grid values.
TEST(Newton, ConstantDeviationGivesRmsAndMaxOfItsSize) {
  const testing::SmallGrid g(4, 1, 1.0, 1.0, 0.9);
  const int n = g.n();
  const std::array<std::vector<Mode>, 4> field{trig(0.1, 1, 0.4, 0.0), trig(0.0, 2, 0.3, -0.2),
                                               trig(-0.3, 3, 0.0, 0.5), trig(0.2, 8, 0.1, 0.0)};
  // d/dx (a0 + a cos kx + b sin kx) = b k cos kx - a k sin kx.
  const auto slope = [](int k, double a, double b) { return trig(0.0, k, b * k, -a * k); };
  const std::vector<Mode> slope1 = slope(1, 0.4, 0.0), slope2 = slope(2, 0.3, -0.2);
  // Quantities in output order: F1, slope F1, F3, F2, slope F2, F4.
  const std::array<double, 6> offset{0.00123, -0.5, 0.25, 2e-3, 1.5, -0.75};

  Comparison c;
  c.fields = field;
  for (int j = 0; j < n; ++j) {
    auto at = [&](const std::vector<Mode>& m) { return testing::grid_value(g.p, m, j).real(); };
    const double r1 = at(trig(0.1, 1, 0.3, 0.0));  // crest 0.4, trough -0.2: AMP = 0.3
    c.reference.push_back({r1, at(field[1]) + offset[3], at(slope2) + offset[4], at(field[3]) + offset[5],
                           at(field[0]) + offset[0], at(slope1) + offset[1], at(field[2]) + offset[2]});
  }
  const Outcome out = run_newton(g, c);

  ASSERT_EQ(out.console.size(), 7u);
  for (int q = 0; q < 6; ++q) {
    const auto v = testing::numbers(out.console[q]);
    ASSERT_EQ(v.size(), 2u) << out.console[q];
    // Transform rounding (about 1e-15) against offsets of 1e-3 and more.
    EXPECT_NEAR(v[0], std::abs(offset[q]), 1e-12) << "quantity " << q + 1 << " RMS";
    EXPECT_NEAR(v[1], std::abs(offset[q]), 1e-12) << "quantity " << q + 1 << " MAX";
  }
  EXPECT_EQ(out.console[6].substr(0, 5), "AMP= ");
  EXPECT_NEAR(std::stod(out.console[6].substr(5)), 0.3, 1e-15);

  const std::vector<std::string> expected{"  0.30D+00",           "  0.12D-02  0.12D-02", "  0.50D+00  0.50D+00",
                                          "  0.25D+00  0.25D+00", "  0.20D-02  0.20D-02", "  0.15D+01  0.15D+01",
                                          "  0.75D+00  0.75D+00"};
  EXPECT_EQ(out.unit500, expected);

  for (int q = 0; q < 4; ++q)
    for (int j = 0; j < n; ++j)
      EXPECT_LT(std::abs(out.fields[q][static_cast<std::size_t>(j)] - testing::grid_value(g.p, field[q], j)), 1e-14)
          << "F" << q + 1 << " at grid point " << j;
}

// AMP = (MAX - MIN) / 2 with MIN and MAX starting at 0: a reference that never goes below 0 gives
// half its maximum, one that never goes above 0 minus half its minimum.
TEST(Newton, AmplitudeOfTheReferenceWave) {
  const testing::SmallGrid g(3, 1, 1.0, 1.0, 0.9);
  const struct {
    const char* name;
    std::vector<Mode> r1;
    double amp;
  } cases[] = {
      {"zero", {}, 0.0},
      {"crest and trough", trig(0.1, 1, 0.3, 0.0), 0.3},
      {"never below 0", trig(0.2, 1, 0.1, 0.0), 0.15},
      {"never above 0", trig(-0.2, 1, 0.1, 0.0), 0.15},
  };
  for (const auto& c : cases) {
    Comparison cmp;
    for (int j = 0; j < g.n(); ++j)
      cmp.reference.push_back({testing::grid_value(g.p, c.r1, j).real(), 0, 0, 0, 0, 0, 0});
    const Outcome out = run_newton(g, cmp);
    ASSERT_EQ(out.console.size(), 7u) << c.name;
    EXPECT_NEAR(std::stod(out.console[6].substr(5)), c.amp, 1e-15) << c.name;
  }
}

}  // namespace
}  // namespace twolayer
