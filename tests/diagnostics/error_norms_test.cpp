#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "diagnostics/diagnostics.hpp"
#include "io/io_error.hpp"
#include "spectral/fast.hpp"
#include "tests/diagnostics/diagnostic_io.hpp"
#include "tests/support/spectra.hpp"

namespace twolayer {
namespace {

using testing::CapturedConsole;

// The field that reference column c (0-based) is compared with, as a 0-based field number.
constexpr std::array<int, 6> kFieldOfColumn{1, 4, 5, 0, 2, 3};

// N records of six reals; ref[c][i] is column c at grid point i.
std::string reference_text(const std::array<std::vector<double>, 6>& ref, std::size_t points) {
  std::string text;
  for (std::size_t i = 0; i < points; ++i) {
    for (int c = 0; c < 6; ++c) {
      testing::append_number(text, ref[c][i]);
      text += c < 5 ? ' ' : '\n';
    }
  }
  return text;
}

void run_errors(const Params& p, std::array<std::vector<cplx>, 6>& f, const std::string& reference,
                std::FILE* console) {
  auto unit20 = ListReader::from_text(reference, "reference fort.20");
  Workspace ws(p);
  ERRORS(p, f[0], f[1], f[2], f[3], f[4], f[5], unit20, console, ws);
}

// Each console line after the asterisks: ERRNRM and ERRMAX of one column.
std::vector<std::vector<double>> norm_lines(const CapturedConsole& console) {
  const auto lines = console.lines();
  EXPECT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines.at(0), "*******************");
  std::vector<std::vector<double>> out;
  for (std::size_t c = 1; c < lines.size(); ++c) {
    out.push_back(testing::numbers(lines[c]));
    EXPECT_EQ(out.back().size(), 2u) << lines[c];
  }
  return out;
}

TEST(Errors, ReferenceEqualToTheSynthesisedFieldsPrintsZerosAndRestoresTheFields) {
  const testing::SmallGrid g(4, 1, 1.0, 1.0, 0.9);
  const auto n = static_cast<std::size_t>(g.n());
  std::mt19937 rng(11);
  std::array<std::vector<cplx>, 6> f;
  std::array<std::vector<double>, 6> ref;
  for (int q = 0; q < 6; ++q) f[q] = testing::random_real_spectrum(g.p, rng, 1.0);
  for (int c = 0; c < 6; ++c) {
    auto grid = f[kFieldOfColumn[c]];
    FourierTransform T(g.p.log2n());
    FAST(T, grid, 1.0);
    for (const cplx& v : grid) ref[c].push_back(v.real());
  }
  const auto original = f;

  CapturedConsole console;
  run_errors(g.p, f, reference_text(ref, n), console.file());
  for (const auto& line : norm_lines(console)) EXPECT_EQ(line, (std::vector<double>{0.0, 0.0}));
  // Synthesis then analysis: rounding of two 32-point transforms of unit-size values.
  for (int q = 0; q < 6; ++q) EXPECT_LT(testing::max_abs_diff(f[q], original[q]), 1e-15) << "FLD" << q + 1;
}

// FLDn = A e^{ikx} has modulus A at every grid point, so its mean modulus is A; a reference offset
// by delta then gives the relative deviation -delta/A at every point:
//   ERRNRM = sqrt(N delta^2 / A^2) / N = |delta| / (A sqrt N),  ERRMAX = |delta| / A.
// FLD3 is zero everywhere: it is normalised by 1, so its figures are the absolute deviations.
TEST(Errors, NormalisesEachColumnByTheMeanModulusOfItsField) {
  const testing::SmallGrid g(4, 1, 1.0, 1.0, 0.9);
  const int n = g.n();
  const std::array<double, 6> amplitude{2.0, 0.5, 0.0, 4.0, 1.0, 0.25};
  const std::array<int, 6> wavenumber{1, 2, 5, 3, -1, 8};
  const std::array<double, 6> offset{1e-3, -2e-3, 3e-3, -4e-3, 5e-3, 6e-3};  // per reference column

  std::array<std::vector<cplx>, 6> f;
  std::array<std::vector<testing::Mode>, 6> modes;
  for (int q = 0; q < 6; ++q) {
    modes[q] = {{wavenumber[q], cplx(amplitude[q], 0.0)}};
    f[q] = testing::spectrum(g.p, modes[q]);
  }
  std::array<std::vector<double>, 6> ref;
  for (int c = 0; c < 6; ++c)
    for (int j = 0; j < n; ++j)
      ref[c].push_back(testing::grid_value(g.p, modes[kFieldOfColumn[c]], j).real() + offset[c]);

  CapturedConsole console;
  run_errors(g.p, f, reference_text(ref, static_cast<std::size_t>(n)), console.file());
  const auto lines = norm_lines(console);
  ASSERT_EQ(lines.size(), 6u);
  for (int c = 0; c < 6; ++c) {
    const double a = amplitude[kFieldOfColumn[c]];
    const double scale = a == 0.0 ? 1.0 : a;
    const double expected_max = std::abs(offset[c]) / scale;
    const double expected_norm = expected_max / std::sqrt(static_cast<double>(n));
    // Transform rounding against offsets of 1e-3: figures good to about 1e-12 relative.
    EXPECT_NEAR(lines[c][0], expected_norm, 1e-12 * expected_norm) << "column " << c + 1;
    EXPECT_NEAR(lines[c][1], expected_max, 1e-12 * expected_max) << "column " << c + 1;
  }
}

TEST(Errors, ShortReferenceEndsTheRunWithTheFieldsRestored) {
  const testing::SmallGrid g(3, 1, 1.0, 1.0, 0.9);
  std::mt19937 rng(3);
  std::array<std::vector<cplx>, 6> f;
  for (auto& field : f) field = testing::random_real_spectrum(g.p, rng, 1.0);
  const auto original = f;
  std::string reference;
  for (int i = 0; i < g.n() - 1; ++i) reference += "1 2 3 4 5 6\n";

  CapturedConsole console;
  EXPECT_THROW(run_errors(g.p, f, reference, console.file()), RunError);
  EXPECT_TRUE(console.lines().empty());
  for (int q = 0; q < 6; ++q) EXPECT_LT(testing::max_abs_diff(f[q], original[q]), 1e-15) << "FLD" << q + 1;
}

}  // namespace
}  // namespace twolayer
