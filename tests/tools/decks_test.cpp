#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "spectral/fast.hpp"
#include "model/time_step_limit.hpp"
#include "tools/decks/time_step_judgement.hpp"
#include "spectral/indexing.hpp"
#include "tools/decks/deck.hpp"
#include "tools/decks/deck_spectra.hpp"
#include "tools/decks/linear_modes.hpp"
#include "tools/decks/recipes.hpp"

namespace twolayer {
namespace {

constexpr double kPi = std::numbers::pi;

// A deck read back record by record: each line split at blanks and commas, numbers by strtod.
std::vector<std::vector<double>> parse_lines(const std::string& text) {
  std::vector<std::vector<double>> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    for (char& c : line)
      if (c == ',') c = ' ';
    std::istringstream items(line);
    std::string item;
    std::vector<double> values;
    while (items >> item) {
      char* end = nullptr;
      values.push_back(std::strtod(item.c_str(), &end));
      EXPECT_EQ(*end, '\0') << "not a number: " << item;
    }
    lines.push_back(values);
  }
  return lines;
}

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

void expect_reads_back(const Deck& deck, const std::string& label) {
  std::ostringstream out;
  write_deck(out, deck);
  const auto lines = parse_lines(out.str());
  const std::size_t n = static_cast<std::size_t>(deck.run.points());
  ASSERT_EQ(lines.size(), 4 + n) << label;
  ASSERT_EQ(lines[0].size(), 2u);
  EXPECT_EQ(lines[0][1], deck.run.m) << label;
  ASSERT_EQ(lines[1].size(), 2u);
  EXPECT_EQ(lines[1][0], deck.run.NDIV) << label;
  EXPECT_EQ(lines[1][1], deck.run.NSTEP) << label;
  ASSERT_EQ(lines[2].size(), 2u);
  EXPECT_TRUE(same_bits(lines[2][1], deck.run.TREF)) << label;
  ASSERT_EQ(lines[3].size(), 3u);
  EXPECT_TRUE(same_bits(lines[3][0], deck.run.HUPPER)) << label;
  EXPECT_TRUE(same_bits(lines[3][1], deck.run.HLOWER)) << label;
  EXPECT_TRUE(same_bits(lines[3][2], deck.run.RHOR)) << label;
  int mismatches = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& v = lines[4 + i];
    ASSERT_EQ(v.size(), 5u) << label << ", grid point " << i;
    const double expected[5] = {deck.eta[i], deck.phi[i], deck.zeta[i], deck.psi[i], deck.bottom[i]};
    for (int f = 0; f < 5; ++f) mismatches += !same_bits(v[static_cast<std::size_t>(f)], expected[f]);
  }
  EXPECT_EQ(mismatches, 0) << label;
}

DeckParameters small_run(int m = 4) {
  DeckParameters run;
  run.m = m;
  run.NDIV = 7;
  run.NSTEP = 13;
  run.TREF = 0.3;  // DT = 0.3 / 7, not a short decimal
  run.HUPPER = 0.7;
  run.HLOWER = 1.9;
  run.RHOR = 0.93;
  return run;
}

std::vector<double> grid_x(int n) {
  std::vector<double> x(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = 2 * kPi * i / n;
  return x;
}

double max_diff(const std::vector<double>& a, const std::vector<double>& b) {
  double m = 0;
  for (std::size_t i = 0; i < a.size(); ++i) m = std::max(m, std::abs(a[i] - b[i]));
  return m;
}

TEST(Decks, EveryRecipeReadsBackExactly) {
  const DeckParameters run = small_run();
  struct Recipe {
    const char* name;
    void (*add)(DeckSpectra&);
  };
  const Recipe recipes[] = {
      {"flat", [](DeckSpectra&) {}},
      {"mode", [](DeckSpectra& s) { add_mode(s, {Branch::interface, 3, 0.02, 0.4, -1}); }},
      {"packet", [](DeckSpectra& s) { add_packet(s, {Branch::surface, 2.0, 0.6, 3.0, 0.01, 1}); }},
      {"random", [](DeckSpectra& s) { add_random(s, {42, 6, 0.003, 0.01}); }},
      {"ripple", [](DeckSpectra& s) { add_ripple(s, {2.0, 0.15, 1.0, 0.0}); }},
      {"ripple patch with a surface mode", [](DeckSpectra& s) {
         add_ripple(s, {5.0, 0.1, 3.0, 0.8});
         add_mode(s, {Branch::surface, 1, 0.01, 0.0, 1});
       }},
  };
  for (const Recipe& recipe : recipes) {
    DeckSpectra s(run);
    recipe.add(s);
    expect_reads_back(synthesise_deck(s), recipe.name);
  }
}

TEST(Decks, ShortestFormReadsBackExactly) {
  const double values[] = {0.1, 1.0 / 3.0, -2.5e-300, 6.02214076e23, std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::max(), -0.0, 0.04};
  for (const double v : values) {
    const std::string text = shortest(v);
    EXPECT_TRUE(same_bits(std::strtod(text.c_str(), nullptr), v)) << text;
  }
}

TEST(Decks, FlatDeckIsStillAndZero) {
  const Deck deck = synthesise_deck(DeckSpectra(small_run()));
  for (const auto* field : {&deck.eta, &deck.phi, &deck.zeta, &deck.psi, &deck.bottom})
    for (const double v : *field) EXPECT_EQ(v, 0.0);
}

// A free wave eta = A cos(kx - omega t) has, from phi_t = -eta, the surface potential
// (A / omega) sin(kx - omega t); travelling toward -x, omega changes sign. The interface follows
// with the mode's elevation ratio, and psi_t = -(1 - r) zeta.
TEST(Decks, ModeIsAFreeWaveTravellingTheChosenWay) {
  const DeckParameters run = small_run(4);
  const double A = 0.02;
  const int k = 3;
  for (const Branch branch : {Branch::surface, Branch::interface}) {
    for (const int direction : {1, -1}) {
      DeckSpectra s(run);
      add_mode(s, {branch, k, A, 0.0, direction});
      const Deck deck = synthesise_deck(s);
      const LinearMode mode = linear_mode(s.P, k, branch);
      const double w = direction * mode.omega;
      const auto x = grid_x(run.points());
      std::vector<double> eta, phi, zeta, psi;
      for (const double xi : x) {
        eta.push_back(A * mode.eta * std::cos(k * xi));
        zeta.push_back(A * mode.zeta * std::cos(k * xi));
        phi.push_back(A * mode.eta / w * std::sin(k * xi));
        psi.push_back((1 - run.RHOR) * A * mode.zeta / w * std::sin(k * xi));
      }
      // Rounding of a 32-point synthesis of values of size A / omega.
      const double tol = 1e-15 * 32 * A / std::min(1.0, mode.omega);
      const std::string label = std::string(branch_name(branch)) + (direction > 0 ? " toward +x" : " toward -x");
      EXPECT_LT(max_diff(deck.eta, eta), tol) << label;
      EXPECT_LT(max_diff(deck.zeta, zeta), tol) << label;
      EXPECT_LT(max_diff(deck.phi, phi), tol) << label;
      EXPECT_LT(max_diff(deck.psi, psi), tol) << label;
    }
  }
}

TEST(Decks, PacketHasTheGaussianEnvelopeOnItsBoundary) {
  // 64 points (kept |k| <= 16): a packet of width 1 and carrier 5 loses exp(-60) of its spectrum
  // to the band limit, so the grid values are the periodic sum of the Gaussian packet to rounding.
  const DeckParameters run = small_run(5);
  const double A = 0.03, x0 = 2.5, w = 1.0, k0 = 5.0;
  for (const Branch branch : {Branch::surface, Branch::interface}) {
    DeckSpectra s(run);
    add_packet(s, {branch, x0, w, k0, A, 1});
    const Deck deck = synthesise_deck(s);
    std::vector<double> expected;
    for (const double xi : grid_x(run.points())) {
      double sum = 0;
      for (int image = -3; image <= 3; ++image) {
        const double d = xi - x0 + 2 * kPi * image;
        sum += A * std::exp(-d * d / (2 * w * w)) * std::cos(k0 * d);
      }
      expected.push_back(sum);
    }
    EXPECT_LT(max_diff(branch == Branch::surface ? deck.eta : deck.zeta, expected), 1e-15 * 64 * A)
        << branch_name(branch);
  }
}

TEST(Decks, RippleFollowsItsClosedForm) {
  const DeckParameters run = small_run(4);
  DeckSpectra s(run);
  add_ripple(s, {3.0, 0.2, 0.5, 0.0});
  const Deck deck = synthesise_deck(s);
  std::vector<double> expected;
  for (const double xi : grid_x(run.points())) expected.push_back(0.2 * std::cos(3.0 * (xi - 0.5)));
  EXPECT_LT(max_diff(deck.bottom, expected), 1e-15 * 32 * 0.2);
  for (const double v : deck.eta) EXPECT_EQ(v, 0.0);

  DeckSpectra deep(run);
  EXPECT_THROW(add_ripple(deep, {3.0, run.HLOWER, 0.5, 0.0}), std::invalid_argument);  // reaches the interface
  EXPECT_THROW(add_ripple(deep, {2.5, 0.1, 0.5, 0.0}), std::invalid_argument);          // not periodic
}

TEST(Decks, RandomStateIsReproducibleBandLimitedAndHasTheAskedRms) {
  const DeckParameters run = small_run(5);
  const int kcut = 6;
  auto make = [&](unsigned seed, double surface_rms, double interface_rms) {
    DeckSpectra s(run);
    add_random(s, {seed, kcut, surface_rms, interface_rms});
    return synthesise_deck(s);
  };
  const Deck a = make(7, 0.004, 0.0), b = make(7, 0.004, 0.0), c = make(8, 0.004, 0.0);
  EXPECT_EQ(a.eta, b.eta);
  EXPECT_EQ(a.psi, b.psi);
  EXPECT_GT(max_diff(a.eta, c.eta), 1e-4);

  double mean_square = 0;
  for (const double v : a.eta) mean_square += v * v / run.points();
  EXPECT_NEAR(std::sqrt(mean_square), 0.004, 1e-15);

  // Nothing above the cut-off: analyse the grid values.
  const Params P = deck_params(run);
  for (const auto* field : {&a.eta, &a.phi, &a.zeta, &a.psi}) {
    std::vector<cplx> coefficients(field->begin(), field->end());
    FourierTransform T(P.log2n());
    FAST(T, coefficients, -1.0);
    for (int i = 0; i < P.points(); ++i) {
      const int k = i <= P.points() / 2 ? i : i - P.points();
      if (std::abs(k) > kcut) {
        EXPECT_LT(std::abs(coefficients[static_cast<std::size_t>(i)]), 1e-17) << "k = " << k;
      }
    }
  }
}

// The simulator refuses DT > time_step_limit(N, stream); the deck tool must warn on exactly those
// decks. Each case sets DT to the limit (no warning) and to the next double above it (warning).
// The limits are 2 sqrt(2) / (sqrt(kmax) + |U| kmax), kmax = N/4, worked out to 30 digits: kmax = 8
// makes the still-water limit exactly 1. A stream of -0.2 flows toward +x and shifts the same.
TEST(Decks, TimeStepWarningExactlyAboveTheSimulatorsLimit) {
  struct Case {
    int m;
    double stream;
    double limit;
  };
  const Case cases[] = {
      {4, 0.0, 1.0},
      {4, kDefaultStream, 0.9099222890667373728},
      {4, -0.2, 0.6386979044864146772},
      {11, 0.0, 0.08838834764831844055},
      {11, kDefaultStream, 0.04169261681524454743},
      {11, -0.2, 0.01194437130382681629},
  };
  for (const Case& c : cases) {
    DeckParameters run;
    run.m = c.m;
    const std::string label = "N = " + std::to_string(run.points()) + ", stream " + shortest(c.stream);
    const double limit = time_step_limit(run.points(), c.stream);
    // A few roundings in a handful of operations.
    EXPECT_NEAR(limit, c.limit, 4 * std::numeric_limits<double>::epsilon() * c.limit) << label;

    auto warnings = [&](double dt) {
      run.NDIV = 4;
      run.TREF = 4 * dt;  // exact: DT = TREF / NDIV is dt to the bit
      EXPECT_EQ(run.dt(), dt) << label;
      const Deck deck = synthesise_deck(DeckSpectra(run));
      if (c.stream == kDefaultStream) return time_step_warnings(deck);
      DeckRunOptions options;
      options.stream = c.stream;
      return time_step_warnings(deck, options);
    };
    EXPECT_EQ(warnings(limit), "") << label;
    const double above = std::nextafter(limit, 2 * limit);
    const std::string text = warnings(above);
    EXPECT_NE(text.find("\" TIME STEP TOO LARGE \""), std::string::npos) << label << ": " << text;
    EXPECT_NE(text.find("DT = " + shortest(above)), std::string::npos) << label << ": " << text;
    EXPECT_NE(text.find("limit " + shortest(limit)), std::string::npos) << label << ": " << text;
    EXPECT_NE(text.find("kmax = N/4 = " + std::to_string(run.points() / 4)), std::string::npos) << label;
    // Without a stream there is nothing to switch off; with one, the still-water limit is offered.
    EXPECT_EQ(text.find("--stream 0") != std::string::npos, c.stream != 0.0) << label << ": " << text;
    EXPECT_EQ(text.find("default stream 0.035") != std::string::npos, c.stream == kDefaultStream) << label;
  }
}

// Between the limit of the default stream (0.0417 on 4096 points) and the still-water limit
// sqrt(8/1024) = 0.0884 the simulator refuses the deck as it stands, and accepts it with
// --stream 0; above both, switching the stream off does not help.
TEST(Decks, TimeStepWarningSaysWhetherStillWaterWouldDo) {
  struct Case {
    int NDIV;
    const char* verdict;  // empty: no warning
  };
  const Case cases[] = {{25, ""}, {20, "enough for this DT"}, {10, "still below this DT"}};
  for (const Case& c : cases) {
    DeckParameters run;  // N = 4096, TREF = 1
    run.NDIV = c.NDIV;
    const std::string text = time_step_warnings(synthesise_deck(DeckSpectra(run)));
    if (*c.verdict == '\0') {
      EXPECT_EQ(text, "") << "DT = " << run.dt();
    } else {
      EXPECT_NE(text.find("\" TIME STEP TOO LARGE \""), std::string::npos) << text;
      EXPECT_NE(text.find(c.verdict), std::string::npos) << text;
    }
  }
}

TEST(Decks, NonsensicalSettingsAreRejected) {
  DeckParameters run = small_run();
  run.NDIV = 0;
  EXPECT_THROW(DeckSpectra{run}, std::invalid_argument);
  run = small_run();
  run.RHOR = 1.2;
  EXPECT_THROW(DeckSpectra{run}, std::invalid_argument);
  run = small_run();
  run.HLOWER = 0.0;
  EXPECT_THROW(DeckSpectra{run}, std::invalid_argument);
  DeckSpectra s(small_run(3));
  EXPECT_THROW(add_mode(s, {Branch::surface, 5, 0.01, 0.0, 1}), std::invalid_argument);  // beyond N/4 = 4
}

}  // namespace
}  // namespace twolayer
