// The state file as input: every field is checked with its file, line and reason, and any changed
// byte is caught by the checksum.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "io/carried_options.hpp"
#include "io/io_error.hpp"
#include "io/run_settings.hpp"
#include "io/state_file.hpp"
#include "tests/support/run_dir.hpp"

namespace twolayer {
namespace {

using testing::lines_of;
using testing::slurp;

constexpr int kPoints = 16;

// A state file of a 16-point run at step 7, with a few options and coefficients that are not zero.
std::string state_text() {
  Params P = grid_params(3, 2, 1.0, 2.0, 0.9);
  P.NDIV = 20;
  P.NSTEP = 5;
  P.DT = 0.05;
  RunSettings settings;
  settings.points = kPoints;
  settings.order = 2;
  settings.energy = true;
  settings.interfacial_tension = 1e-3;
  State y(kPoints);
  for (std::size_t i = 0; i < 5; ++i) {
    y.ETA[i] = cplx(0.01 / (i + 1), -0.002 * i);
    y.PSI[i] = cplx(0.0, 0.003 * i);
  }
  const std::vector<double> bottom(kPoints, 0.0);
  StateFileWriter writer(P, 1.0, bottom, settings);
  FourierTransform T(P.log2n());
  testing::RunDir dir;
  const std::string path = (dir / "s.deck").string();
  writer.save(path.c_str(), Clock{7, 0.35000000000000003}, y, 3, RunningTotals{1e-9, 2e-9, 3e-9, 4e-9, 0.5, 0.6, true}, kSizesUnknown, T);
  return slurp(path);
}

std::string refusal(const std::string& text) {
  try {
    read_saved_options(text, "restart file r.deck");
  } catch (const RunError& e) {
    return e.what();
  }
  return "";
}

// `text` with line `line` (from 1) replaced.
std::string with_line(const std::string& text, std::size_t line, const std::string& replacement) {
  std::vector<std::string> lines = lines_of(text);
  lines.at(line - 1) = replacement;
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST(StateFile, ReadsBackWhatWasSaved) {
  const SavedState saved = read_saved_options(state_text(), "restart file r.deck");
  EXPECT_EQ(saved.format, 2);
  EXPECT_EQ(saved.clock.step, 7);
  EXPECT_EQ(saved.clock.time, 0.35000000000000003);  // the shortest text reads back bit for bit
  EXPECT_EQ(saved.steps_left, 3);
  EXPECT_EQ(saved.totals.removed_total, 1e-9);
  EXPECT_TRUE(saved.totals.have_reference);
  const std::vector<std::string>& w = saved.option_words;
  EXPECT_NE(std::find(w.begin(), w.end(), "--energy"), w.end());
  const auto tension = std::find(w.begin(), w.end(), "--interfacial-tension");
  ASSERT_NE(tension, w.end());
  EXPECT_EQ(*(tension + 1), "0.001");
}

// The filter is carried as the shape in force; a `--filter auto` of a file from before the rate
// filter became the default at order >= 2 keeps the per-step smooth filter it meant then.
TEST(StateFile, FilterIsCarriedAsTheShapeInForce) {
  const std::vector<std::string> w = read_saved_options(state_text(), "r.deck").option_words;  // order 2
  const auto filter = std::find(w.begin(), w.end(), "--filter");
  ASSERT_NE(filter, w.end());
  EXPECT_EQ(*(filter + 1), "rate");
  const struct {
    std::vector<std::string> saved;
    const char* meant;
  } cases[] = {
      {{"--order", "3", "--filter", "auto", "--filter-cut", "0"}, "smooth"},
      {{"--points", "16", "--filter", "auto"}, "off"},  // order 1
      {{"--order", "1", "--filter", "auto"}, "off"},
      {{"--order", "3", "--filter", "rate"}, "rate"},
      {{"--order", "3", "--filter", "sharp"}, "sharp"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = c.saved;
    read_earlier_meanings(words);
    EXPECT_EQ(*(std::find(words.begin(), words.end(), "--filter") + 1), c.meant) << c.saved[1];
  }
}

// Fields out of their range, each refused with the file, the line and the reason. Line 4 + 16 + 1
// is the clock's record; the options follow.
TEST(StateFile, FieldsOutOfRangeAreRefusedWithTheirLine) {
  const std::string text = state_text();
  constexpr std::size_t clock = 4 + kPoints + 1;
  const struct {
    std::size_t line;
    const char* replacement;
    const char* reason;
  } cases[] = {
      {clock, "2 2147483647 0.35", "step 2147483647 is outside 0 .. 2147483646"},
      {clock, "2 -1 0.35", "step -1 is outside"},
      {clock, "2 7 1e300", "not one a run reaches"},
      {clock, "2 7 -0.5", "not one a run reaches"},
      {clock, "2 7 nan", "is not a finite number"},
      {clock, "3 7 0.35", "state format 3"},
      {clock, "2 7.5 0.35", "is not an integer"},
      {clock + 2, "--colour red", "'--colour' is not an option a state file carries"},
      {clock + 2, "--energy yes", "--energy is a flag and takes no value"},
      {clock + 2, "--points-y 24", "(the option --points-y): 24 rows of 16 points is not a grid a run takes"},
      {clock + 2, "--points-y 2097152", "(the option --points-y): 2097152 rows of 16 points is not a grid"},
  };
  for (const auto& c : cases) {
    const std::string message = refusal(with_line(text, c.line, c.replacement));
    EXPECT_NE(message.find("restart file r.deck: line " + std::to_string(c.line)), std::string::npos)
        << c.replacement << ": " << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << c.replacement << ": " << message;
  }
}

// A file of format 1 (no options records, no checksum) is still read, and its fields are checked.
TEST(StateFile, OlderFormatIsReadAndChecked) {
  const std::vector<std::string> lines = lines_of(state_text());
  constexpr std::size_t deck = 4 + kPoints;
  std::string old;
  for (std::size_t i = 0; i < deck; ++i) old += lines[i] + "\n";
  old += "1 7 0.35\n";
  // The 9 coefficient records of a 16-point grid and the end record, before the checksum.
  std::string tail;
  for (std::size_t i = lines.size() - 2 - 9; i < lines.size() - 1; ++i) tail += lines[i] + "\n";
  const SavedState saved = read_saved_options(old + "2 0 0 0 3.141592653589793 -0.5 1\n" + tail, "r.deck");
  EXPECT_EQ(saved.format, 1);
  EXPECT_EQ(saved.clock.step, 7);
  const struct {
    const char* options;
    const char* reason;
  } cases[] = {
      {"2 0 0 0 3.1 -0.5 2", "window 2 is neither 1 (on) nor 0 (off)"},
      {"2 0 0 0 3.1 -0.5 -1", "window -1 is neither"},
      {"0 0 0 0 3.1 -0.5 1", "order 0 is outside 1 .. 16"},
      {"17 0 0 0 3.1 -0.5 1", "order 17 is outside"},
      {"99999 0 0 0 3.1 -0.5 1", "order 99999 is outside"},
  };
  for (const auto& c : cases) {
    const std::string message = refusal(old + c.options + "\n" + tail);
    EXPECT_NE(message.find("restart file r.deck: line " + std::to_string(deck + 2)), std::string::npos) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << c.options << ": " << message;
  }
}

// 150 single-bit flips anywhere before the checksum's own comment: every one is refused.
TEST(StateFile, EveryFlippedBitIsRefused) {
  const std::string text = state_text();
  const std::size_t last = text.rfind('\n', text.size() - 2) + 1;  // the checksum line
  const std::size_t covered = last + 16;                            // its comment is not covered
  std::mt19937 random(20261214);
  std::uniform_int_distribution<std::size_t> byte(0, covered - 1);
  std::uniform_int_distribution<int> bit(0, 7);
  for (int flip = 0; flip < 150; ++flip) {
    std::string damaged = text;
    const std::size_t at = byte(random);
    damaged[at] = static_cast<char>(damaged[at] ^ (1 << bit(random)));
    const std::string message = refusal(damaged);
    EXPECT_NE(message.find("r.deck"), std::string::npos) << "byte " << at << " flipped was accepted";
  }
  EXPECT_EQ(refusal(text), "");
  EXPECT_NE(refusal(text.substr(0, last)).find("ends before the checksum"), std::string::npos);
}

}  // namespace
}  // namespace twolayer
