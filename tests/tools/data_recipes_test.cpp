// The deck tool's recipes from data and for levels, and its use of the simulator's own check.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "tools/decks/data_recipes.hpp"
#include "tools/decks/recipes.hpp"

namespace twolayer {
namespace {

namespace fs = std::filesystem;

DeckParameters run_of(int m) {
  DeckParameters run;
  run.m = m;
  return run;
}

double max_diff(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::abs(a[i] - b[i]));
  return d;
}

// A file of samples in a temporary folder, removed at the end.
class SamplesFile {
 public:
  explicit SamplesFile(const std::string& text) {
    std::string pattern = (fs::temp_directory_path() / "twolayer_samples_XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    std::ofstream(dir_ / "samples.txt") << text;
  }
  ~SamplesFile() { fs::remove_all(dir_); }
  std::string path() const { return (dir_ / "samples.txt").string(); }

 private:
  fs::path dir_;
};

// A bump wide enough for the grid is its Gaussian on the grid (the periodic images and the
// truncated tail are below 1e-12 of it).
TEST(DataRecipes, BumpIsItsGaussian) {
  DeckSpectra s(run_of(7));  // 256 points, kept |k| <= 64
  add_bump(s, {0.3, 2.0, 0.25});
  const Deck deck = synthesise_deck(s);
  std::vector<double> expected;
  for (int i = 0; i < 256; ++i) {
    const double d = 2.0 * std::numbers::pi * i / 256 - 2.0;
    expected.push_back(0.3 * std::exp(-d * d / (2.0 * 0.25 * 0.25)));
  }
  EXPECT_LT(max_diff(deck.bottom, expected), 1e-12);
  EXPECT_EQ(deck.eta, std::vector<double>(256, 0.0));
}

// Samples at the grid points of a band-limited profile give it back; with --travel they give
// exactly the one-way wave that the mode recipe makes of the same elevation.
TEST(DataRecipes, SamplesGiveTheFieldAndItsOneWayWave) {
  const DeckParameters run = run_of(4);  // 32 points
  std::string text = "# x eta\n";
  for (int i = 31; i >= 0; --i) {  // any order
    const double x = 2.0 * std::numbers::pi * i / 32;
    text += shortest(x) + " " + shortest(0.01 * std::cos(3.0 * x)) + "\n";
  }
  const SamplesFile file(text);
  for (const int direction : {0, 1, -1}) {
    DeckSpectra from_samples(run), from_mode(run);
    add_samples(from_samples, {file.path(), DeckField::eta, direction});
    if (direction == 0) {
      from_mode.ETA[3] = from_mode.ETA[29] = 0.005;
    } else {
      add_mode(from_mode, {Branch::surface, 3, 0.01, 0.0, direction});
    }
    const Deck a = synthesise_deck(from_samples), b = synthesise_deck(from_mode);
    for (const auto field : {&Deck::eta, &Deck::phi, &Deck::zeta, &Deck::psi, &Deck::bottom})
      EXPECT_LT(max_diff(a.*field, b.*field), 1e-15) << "direction " << direction;
  }
}

// Between the samples the profile is linear and periodic: two samples of a ramp.
TEST(DataRecipes, SamplesAreInterpolatedPeriodically) {
  DeckSpectra s(run_of(9));  // 1024 points
  const SamplesFile file("1 0.1\n4 0.4\n");
  add_samples(s, {file.path(), DeckField::bottom, 0});
  const Deck deck = synthesise_deck(s);
  // Smooth parts of the triangle are kept to the truncation's accuracy.
  const auto at = [&](double x) { return deck.bottom[static_cast<std::size_t>(std::lround(x / (2 * std::numbers::pi) * 1024))]; };
  EXPECT_NEAR(at(2.5), 0.25, 2e-3);
  const double x = 2.0 * std::numbers::pi * std::lround(5.5 / (2 * std::numbers::pi) * 1024) / 1024;
  EXPECT_NEAR(at(5.5), 0.4 - 0.3 * (x - 4.0) / (2.0 * std::numbers::pi - 3.0), 2e-3);
}

TEST(DataRecipes, BadSamplesAreRefused) {
  const SamplesFile one("1 2\n"), bad("1 2\n3 x\n");
  DeckSpectra s(run_of(4));
  EXPECT_THROW(add_samples(s, {one.path(), DeckField::eta, 0}), std::invalid_argument);
  EXPECT_THROW(add_samples(s, {bad.path(), DeckField::eta, 0}), std::invalid_argument);
  EXPECT_THROW(add_samples(s, {"/nonexistent/samples", DeckField::eta, 0}), std::invalid_argument);
  const SamplesFile good("0 1\n3 2\n");
  EXPECT_THROW(add_samples(s, {good.path(), DeckField::phi, 1}), std::invalid_argument);
}

// A mean level changes the k = 0 coefficient of its elevation and nothing else.
TEST(DataRecipes, LevelIsTheMeanOnly) {
  DeckSpectra s(run_of(4));
  add_level(s, {DeckField::zeta, 0.02});
  const Deck deck = synthesise_deck(s);
  EXPECT_EQ(deck.zeta, std::vector<double>(32, 0.02));
  for (const auto field : {&Deck::eta, &Deck::phi, &Deck::psi, &Deck::bottom})
    EXPECT_EQ(deck.*field, std::vector<double>(32, 0.0));
  EXPECT_THROW(add_level(s, {DeckField::phi, 1.0}), std::invalid_argument);
}

// The tool asks the simulator's own check: a deck it accepts gives no message, one it refuses
// the simulator's message word for word.
TEST(DataRecipes, SimulatorsOwnCheck) {
  DeckParameters run = run_of(4);
  EXPECT_EQ(simulator_refusal(synthesise_deck(DeckSpectra(run))), "");
  run.TREF = 100.0;
  const std::string message = simulator_refusal(synthesise_deck(DeckSpectra(run)));
  EXPECT_EQ(message.substr(0, message.find('\n')), " TIME STEP TOO LARGE ");
}

}  // namespace
}  // namespace twolayer
