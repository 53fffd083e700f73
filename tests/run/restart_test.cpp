// Restart and checkpoints, end to end: a run continued from a saved state writes the same records,
// byte for byte, as the run that never stopped; damaged state files are refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/deck_text.hpp"
#include "tests/support/run_dir.hpp"

namespace twolayer {
namespace {

namespace fs = std::filesystem;
using testing::DeckHeader;
using testing::lines_of;
using testing::Outcome;
using testing::RunDir;
using testing::slurp;

const std::string& kExe = testing::twolayer_executable();

// Waves on both boundaries, potentials too, and a ridge on the bottom (felt at order 3).
std::array<double, 5> lively(double x) {
  return {0.01 * std::cos(x) + 0.004 * std::sin(3.0 * x), 0.003 * std::sin(x), 0.02 * std::cos(2.0 * x + 0.3),
          0.001 * std::cos(2.0 * x), 0.05 * std::exp(-4.0 * (x - 2.0) * (x - 2.0))};
}

constexpr int kBefore = 3, kAfter = 4;

DeckHeader header(int nstep) {
  DeckHeader h;
  h.m = 5;  // 64 points
  h.ndiv = 20;
  h.nstep = nstep;
  h.tref = 1.0;  // DT = 0.05
  return h;
}

std::vector<std::string> tail(const std::vector<std::string>& lines, std::size_t from) {
  return {lines.begin() + static_cast<long>(std::min(from, lines.size())), lines.end()};
}

// Sets NSTEP (record 2, line 2) of a state file.
void set_steps(const fs::path& file, int nstep) {
  std::vector<std::string> lines = lines_of(slurp(file));
  lines[1] = lines[1].substr(0, lines[1].find(' ')) + " " + std::to_string(nstep);
  std::ofstream out(file);
  for (const std::string& line : lines) out << line << '\n';
}

struct Case {
  const char* name;
  const char* options;  // the window is on by default; the source is made strong enough to matter
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Restart : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (kExe.empty()) GTEST_SKIP() << "built without the twolayer executable";
  }
};

// n + m steps in one run, against n steps saved and m restarted: the restarted run's unit-11
// records after its header and its unit-16 records are the last m of the long run's. The state
// file written at the end and a checkpoint of the long run itself both continue exactly.
TEST_P(Restart, ContinuesByteForByte) {
  const std::string options = std::string(GetParam().options) + " --points 64 --source-strength 0.002 --omega 3";
  RunDir whole, first, second, checkpoint;
  whole.write("fort.10", testing::deck_text(header(kBefore + kAfter), lively));
  const Outcome w = whole.run(options + " --save-state w.deck --save-every " + std::to_string(kBefore));
  ASSERT_EQ(w.status, 0) << w.err;
  const auto spectra = lines_of(slurp(whole / "fort.11"));
  const auto grids = lines_of(slurp(whole / "fort.16"));
  ASSERT_EQ(spectra.size(), 1u + kBefore + kAfter);
  ASSERT_EQ(grids.size(), 0u + kBefore + kAfter);

  first.write("fort.10", testing::deck_text(header(kBefore), lively));
  const Outcome f = first.run(options + " --save-state s.deck");
  ASSERT_EQ(f.status, 0) << f.err;
  // The end state has no steps left: the continuation asks for kAfter more.
  set_steps(first / "s.deck", kAfter);
  second.write("s.deck", slurp(first / "s.deck"));
  // No option repeated: the state file carries them.
  const Outcome s = second.run("--restart s.deck --energy");
  ASSERT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(tail(lines_of(slurp(second / "fort.11")), 1), tail(spectra, 1 + kBefore));
  EXPECT_EQ(lines_of(slurp(second / "fort.16")), tail(grids, kBefore));
  EXPECT_EQ(lines_of(slurp(second / "fort.11")).front(), spectra.front());
  // The step count carries on; the energy check takes its reference at the restarted run's first
  // step, so that step raises no alarm.
  EXPECT_EQ(s.out.substr(0, 26), " TIME STEP 4\n TIME STEP 5\n") << s.out;

  // The long run's checkpoint after step kBefore holds the kAfter steps it had left.
  checkpoint.write("c.deck", slurp(whole / ("w.deck." + std::to_string(kBefore))));
  const Outcome c = checkpoint.run("--restart c.deck");
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(lines_of(slurp(checkpoint / "fort.16")), tail(grids, kBefore));
  EXPECT_EQ(tail(lines_of(slurp(checkpoint / "fort.11")), 1), tail(spectra, 1 + kBefore));
}

INSTANTIATE_TEST_SUITE_P(OrdersWindowSource, Restart,
                         ::testing::Values(Case{"order1", "--order 1"}, Case{"order3", "--order 3"},
                                           Case{"order3_lower_source", "--order 3 --source-z -1.5"}),
                         [](const auto& info) { return std::string(info.param.name); });

class StateFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kExe.empty()) GTEST_SKIP() << "built without the twolayer executable";
    dir.write("fort.10", testing::deck_text(header(5), lively));
    const Outcome o = dir.run("--points 64 --save-state s.deck --save-every 2 --save-keep 2");
    ASSERT_EQ(o.status, 0) << o.err;
    state = slurp(dir / "s.deck");
  }
  RunDir dir;
  std::string state;
};

// Checkpoints after steps 2 and 4 (the last two kept), the end state, and no temporary file.
TEST_F(StateFiles, CheckpointsKeepTheLastFew) {
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"fort.10", "fort.11", "fort.16", "s.deck", "s.deck.2", "s.deck.4",
                                                      "twolayer-run.json"}));
  // The state file is a deck: a plain run reads it (and has no steps left to run).
  RunDir plain;
  plain.write("fort.10", state);
  const Outcome o = plain.run("--points 64");
  EXPECT_EQ(o.status, 0) << o.err;
}

// A state file cut short anywhere, altered at its end or read on another grid is refused with a
// message naming the file, and nothing is run.
TEST_F(StateFiles, DamagedOrForeignFilesAreRefused) {
  const std::vector<std::string> lines = lines_of(state);
  auto first_lines = [&](std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += lines[i] + "\n";
    return text;
  };
  const std::string last = lines.back();
  const struct {
    const char* what;
    std::string text;
    const char* args;
    const char* message;
  } cases[] = {
      {"in the grid records", first_lines(40), "", "not a whole state file"},
      {"a deck without the state", first_lines(4 + 64), "", "not a whole state file"},
      {"in the coefficients", first_lines(lines.size() - 10), "", "not a whole state file"},
      {"without its end record", first_lines(lines.size() - 1), "", "not a whole state file"},
      {"inside the last number", first_lines(lines.size() - 1) + last.substr(0, last.find(' ') + 2) + "\n", "",
       "does not match its start"},
      {"on another grid", state, "--points 128", "holds a state on 64 grid points; --points 128 cannot continue it"},
  };
  for (const auto& c : cases) {
    RunDir bad;
    bad.write("r.deck", c.text);
    const Outcome o = bad.run(std::string("--restart r.deck ") + c.args);
    EXPECT_EQ(o.status, 1) << c.what;
    EXPECT_NE(o.err.find("r.deck"), std::string::npos) << c.what << ": " << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.what << ": " << o.err;
    EXPECT_EQ(o.out, "") << c.what;
    EXPECT_EQ(bad.files(), std::vector<std::string>{"r.deck"}) << c.what;
  }
}

}  // namespace
}  // namespace twolayer
