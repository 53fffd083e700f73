// Golden runs: the twolayer executable on a fixed two-layer deck (random surface and interface
// waves of both branches over a bottom ripple, N = 256, 4 steps, default forcing and window), at
// orders 1 and 3, must reproduce every number of fort.11 and fort.16 that the reference runs
// wrote (tests/physics/golden/). They guard rewrites of the chain that must leave the results
// equal up to rounding.
//
// Tolerance, at both orders: each number within 1e-12 of the largest magnitude of its record.
// One transform of N = 256 points rounds at about log2(N) eps ~ 2e-15 of the field's size; a step
// passes each field through a few dozen transforms, whose roundings add up over the 4 steps to a
// few 1e-14 at most, and the dynamics over 0.16 time units amplify nothing.
// At order 3 the nonlinear terms are quadratic and cubic in amplitudes of 0.01 to 0.1, so they
// carry relative roundings of the same size. A genuine change of the physics moves the records by
// the size of the term it touches: leaving out the smallest term here, the source (strength 1e-7),
// moves them by 2.6e-7 (fort.11) and 1.8e-6 (fort.16) of their largest value.
//
// The golden files are rewritten from the current executable by running this test with
// TWOLAYER_WRITE_GOLDEN=1 (only when a change of the results is intended).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_dir.hpp"

namespace {

namespace fs = std::filesystem;
using twolayer::testing::lines_of;
using twolayer::testing::RunDir;
using twolayer::testing::slurp;

constexpr double kTolerance = 1e-12;

fs::path golden_dir() { return fs::path(TWOLAYER_TEST_SOURCE_DIR) / "golden"; }

// Every number of a record in order; a complex item (re,im) gives two.
std::vector<double> numbers_of(const std::string& record) {
  std::string text = record;
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '(' || c == ')' || c == ','; }, ' ');
  std::vector<double> values;
  std::istringstream in(text);
  for (std::string token; in >> token;) {
    char* end = nullptr;
    values.push_back(std::strtod(token.c_str(), &end));
    EXPECT_EQ(*end, '\0') << "not a number: " << token;
  }
  return values;
}

// Record by record: the same count of numbers, each within kTolerance of the record's largest
// golden magnitude. Returns the largest relative difference seen.
double compare_records(const std::string& what, const std::string& run, const std::string& golden) {
  const auto run_lines = lines_of(run);
  const auto golden_lines = lines_of(golden);
  EXPECT_EQ(run_lines.size(), golden_lines.size()) << what;
  double worst = 0.0;
  for (std::size_t r = 0; r < std::min(run_lines.size(), golden_lines.size()); ++r) {
    const auto got = numbers_of(run_lines[r]);
    const auto want = numbers_of(golden_lines[r]);
    EXPECT_EQ(got.size(), want.size()) << what << " record " << r + 1;
    if (got.size() != want.size()) continue;
    double largest = 0.0;
    for (double v : want) largest = std::max(largest, std::abs(v));
    double diff = 0.0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
      if (std::abs(got[i] - want[i]) > diff) {
        diff = std::abs(got[i] - want[i]);
        at = i;
      }
    }
    const double relative = largest > 0.0 ? diff / largest : diff;
    worst = std::max(worst, relative);
    EXPECT_LE(relative, kTolerance) << what << " record " << r + 1 << ", number " << at + 1 << ": " << got[at]
                                    << " against " << want[at] << " (largest " << largest << ")";
  }
  return worst;
}

class GoldenRun : public ::testing::TestWithParam<int> {};

TEST_P(GoldenRun, RecordsMatchWithinRounding) {
  const int order = GetParam();
  const std::string& exe = twolayer::testing::twolayer_executable();
  ASSERT_TRUE(fs::exists(exe)) << exe << " is missing: build the twolayer target";

  const RunDir dir;
  // The reference runs have no low-pass filter: --filter off is the scheme they ran.
  const auto o = dir.run("--points 256 --filter off --order " + std::to_string(order),
                         "FORT10='" + (golden_dir() / "deck.fort10").string() + "'");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, " TIME STEP 1\n TIME STEP 2\n TIME STEP 3\n TIME STEP 4\n");
  const fs::path work = dir.work();

  const std::string prefix = "order" + std::to_string(order);
  if (const char* write = std::getenv("TWOLAYER_WRITE_GOLDEN"); write != nullptr && *write == '1') {
    fs::copy_file(work / "fort.11", golden_dir() / (prefix + ".fort11"), fs::copy_options::overwrite_existing);
    fs::copy_file(work / "fort.16", golden_dir() / (prefix + ".fort16"), fs::copy_options::overwrite_existing);
  }
  const double spectra = compare_records(prefix + " fort.11", slurp(work / "fort.11"),
                                         slurp(golden_dir() / (prefix + ".fort11")));
  const double grids = compare_records(prefix + " fort.16", slurp(work / "fort.16"),
                                       slurp(golden_dir() / (prefix + ".fort16")));
  std::printf("order %d: largest difference %.3g (fort.11) and %.3g (fort.16) of the record's largest value\n",
              order, spectra, grids);
}

INSTANTIATE_TEST_SUITE_P(Orders, GoldenRun, ::testing::Values(1, 3),
                         [](const auto& info) { return "Order" + std::to_string(info.param); });

}  // namespace
