#include "io/result_records.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>

#include "spectral/fast.hpp"
#include "tests/support/spectra.hpp"

namespace twolayer {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_in(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class Output : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "twolayer_output_XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  Params P = grid_params(3, 1, 1.0, 1.0, 0.5);
};

// The header "m N" precedes the first coefficient record only; the coefficients read back as
// the same doubles, in index order.
TEST_F(Output, CoefficientRecords) {
  std::mt19937 rng(9);
  const auto eta = testing::random_real_spectrum(P, rng, 1.0);
  RecordWriter unit11((dir_ / "fort.11").string(), "unit 11");
  for (int step = 1; step <= 3; ++step) WRIT(P, step, eta, unit11);
  unit11.close();
  const auto lines = lines_in(dir_ / "fort.11");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "3 16");
  for (std::size_t r = 1; r <= 3; ++r) {
    std::istringstream in(lines[r]);
    std::string item;
    for (int i = 0; i < 16; ++i) {
      ASSERT_TRUE(in >> item);
      double re = 0, im = 0;
      ASSERT_EQ(std::sscanf(item.c_str(), "(%lf,%lf)", &re, &im), 2) << item;
      EXPECT_EQ(cplx(re, im), eta[i]) << i;
    }
    EXPECT_FALSE(in >> item);
  }
}

// The grid record interleaves eta and zeta at each point; a zero interface gives zeros in every
// second place; the state stays in coefficients.
TEST_F(Output, GridRecord) {
  std::vector<cplx> eta(16), zeta(16), outeta(16), outzeta(16);
  eta[1] = eta[15] = 0.25;  // 0.5 cos x
  eta[0] = 0.1;
  const auto eta0 = eta;
  RecordWriter unit16((dir_ / "fort.16").string(), "unit 16");
  FourierTransform T(P.log2n());
  write_grid_record(P, T, eta, zeta, outeta, outzeta, unit16);
  unit16.close();
  EXPECT_EQ(eta, eta0);
  const auto lines = lines_in(dir_ / "fort.16");
  ASSERT_EQ(lines.size(), 1u);
  std::istringstream in(lines[0]);
  for (int j = 0; j < 16; ++j) {
    double e = 0, z = 0;
    ASSERT_TRUE(in >> e >> z);
    EXPECT_NEAR(e, 0.1 + 0.5 * std::cos(2.0 * std::numbers::pi * j / 16), 1e-15) << j;
    EXPECT_EQ(z, 0.0) << j;
  }
  double extra;
  EXPECT_FALSE(in >> extra);
}

}  // namespace
}  // namespace twolayer
