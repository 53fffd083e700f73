// Restart and checkpoints, end to end: a run continued from a saved state writes the same records,
// byte for byte, as the run that never stopped; damaged state files are refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "io/carried_options.hpp"
#include "run/command_line.hpp"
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
  // The end state has no steps left: the continuation asks for kAfter more, in a folder of its own.
  second.write("s.deck", slurp(first / "s.deck"));
  // No option repeated: the state file carries them.
  const Outcome s = second.run("--restart s.deck --steps " + std::to_string(kAfter));
  ASSERT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(tail(lines_of(slurp(second / "fort.11")), 1), tail(spectra, 1 + kBefore));
  EXPECT_EQ(lines_of(slurp(second / "fort.16")), tail(grids, kBefore));
  EXPECT_EQ(lines_of(slurp(second / "fort.11")).front(), spectra.front());
  // The step count carries on.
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
                                           Case{"order3_lower_source", "--order 3 --source-z -1.5"},
                                           Case{"order1_sponge", "--order 1 --window sponge --sponge-width 1.5 --sponge-rate 0.7"},
                                           Case{"order2_wavemaker", "--order 2 --window sponge --wavemaker surface:4:0.01 "
                                                                    "--wavemaker-x 3 --scheme etdrk4"}),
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

// A state file cut short anywhere, without its checksum or read on another grid is refused with a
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
      {"without its end record", first_lines(lines.size() - 2), "", "not a whole state file"},
      {"without its checksum", first_lines(lines.size() - 1), "", "ends before the checksum"},
      {"inside the checksum", first_lines(lines.size() - 1) + last.substr(0, 9) + "\n", "",
       "the checksum does not match the file's contents"},
      {"on another grid", state, "--points 128", "--points 128 differs from --points 64 of the run saved in"},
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

// The checksum line of a state file made anew after a deliberate edit.
std::string sealed(std::string text) {
  text.erase(text.rfind('\n', text.size() - 2) + 1);
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a, 64 bits, as docs/restart.md gives it
  for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(h));
  return text + digits + "\n";
}

// The saved options come back without being repeated; one given again with another value is
// refused naming both, unless a continuation may change it, which the start lines then name.
TEST_F(StateFiles, OptionsAreCarriedAndCompared) {
  RunDir saving;
  saving.write("fort.10", testing::deck_text(header(2), lively));
  const std::string physics = "--scheme etdrk4 --filter sharp --filter-cut 10 --interfacial-tension 0.001";
  ASSERT_EQ(saving.run("--points 64 --save-state s.deck " + physics).status, 0);
  const std::string saved = slurp(saving / "s.deck");
  const struct {
    const char* args;
    int status;
    const char* message;  // in standard error (the start lines included)
  } cases[] = {
      {"--steps 1", 0, "etdrk4"},
      {"--steps 1", 0, "filter sharp (cut 10)"},
      {"--steps 1", 0, "interfacial tension 0.001"},
      {"--steps 1 --interfacial-tension 0.001", 0, "continues the run saved in s.deck\n"},
      {"--steps 1 --output-every 2", 0, "changed: --output-every 2 (the saved run's: 1)"},
      {"--steps 1 --interfacial-tension 0.002", 1,
       "--interfacial-tension 0.002 differs from --interfacial-tension 0.001 of the run saved in restart file s.deck"},
      {"--steps 1 --scheme rk4", 1, "--scheme rk4 differs from --scheme etdrk4"},
      {"--steps 1 --filter smooth", 1, "--filter smooth differs from --filter sharp"},
      {"--steps 1 --energy", 1, "--energy on differs from --energy off"},
  };
  for (const auto& c : cases) {
    RunDir dir;
    dir.write("s.deck", saved);
    const Outcome o = dir.run_loud(std::string("--restart s.deck ") + c.args);
    EXPECT_EQ(o.status, c.status) << c.args << ": " << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.args << ": " << o.err;
  }
  // A saved option out of its range is refused with its line.
  std::string bad = saved;
  bad.replace(bad.find("--order 1\n"), 9, "--order 17");
  RunDir dir;
  dir.write("s.deck", sealed(bad));
  const Outcome o = dir.run("--restart s.deck");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("restart file s.deck: line "), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("(the option --order): --order: the order must be at most 16"), std::string::npos) << o.err;
}

// The state file is read once: through a named pipe and a pipe on standard input, a restart
// writes the records it writes from the file itself.
TEST_F(StateFiles, ReadOnceFromPipes) {
  RunDir plain;
  plain.write("s.deck", state);
  ASSERT_EQ(plain.run("--restart s.deck --steps 2").status, 0);
  const std::string records = slurp(plain / "fort.16");
  ASSERT_FALSE(records.empty());
  for (const char* how : {"mkfifo p && { cat s.deck > p & } && ", "cat s.deck | "}) {
    RunDir piped;
    piped.write("s.deck", state);
    const std::string file = std::string(how).rfind("cat", 0) == 0 ? "/dev/stdin" : "p";
    const Outcome o = piped.run("--restart " + file + " --steps 2", how);
    EXPECT_EQ(o.status, 0) << how << o.err;
    EXPECT_EQ(slurp(piped / "fort.16"), records) << how;
  }
}

// A continuation appends only to the files the saved run left as they were: a checkpoint (saved
// while the files grew on) in the saving run's folder, or a result file of another run, is
// refused and left as it was.
TEST_F(StateFiles, AppendsOnlyToTheContinuedRunsFiles) {
  const std::string spectra = slurp(dir / "fort.11");
  const Outcome c = dir.run("--restart s.deck.2");
  EXPECT_EQ(c.status, 1);
  EXPECT_NE(c.err.find("unit 11 (fort.11) exists, and restart file s.deck.2 does not say where the saved run left it"),
            std::string::npos)
      << c.err;
  EXPECT_EQ(slurp(dir / "fort.11"), spectra);

  RunDir other;
  other.write("s.deck", state);
  other.write("fort.16", "1 2\n");
  const Outcome o = other.run("--restart s.deck --steps 1");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("unit 16 (fort.16) holds 4 bytes, not the "), std::string::npos) << o.err;
  EXPECT_EQ(slurp(other / "fort.16"), "1 2\n");
  EXPECT_FALSE(fs::exists(other / "fort.11"));

  // The end state continues in its own folder, appending: a complete run has no steps left.
  const Outcome e = dir.run_loud("--restart s.deck");
  EXPECT_EQ(e.status, 0) << e.err;
  EXPECT_NE(e.err.find("s.deck has no steps left: --steps N continues it for N more"), std::string::npos) << e.err;
  EXPECT_EQ(slurp(dir / "fort.11"), spectra);
}

// Steps are counted in an int: a state whose continuation would pass step 2147483647 is refused;
// one that reaches it exactly runs.
TEST_F(StateFiles, StepCountStopsAtItsBound) {
  const std::vector<std::string> lines = lines_of(state);
  std::string text;
  for (std::size_t i = 0; i < lines.size() - 1; ++i) {
    std::string line = lines[i];
    if (i == 4 + 64) line = "2 2147483646 " + line.substr(line.find(' ', 2) + 1);
    if (i == lines.size() - 2) line = "2147483646 " + line.substr(line.find(' ') + 1);
    text += line + "\n";
  }
  text += lines.back() + "\n";
  RunDir far;
  far.write("s.deck", sealed(text));
  const Outcome refused = far.run("--restart s.deck --steps 2");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("2 more steps would count past step 2147483647"), std::string::npos) << refused.err;
  const Outcome last = far.run("--restart s.deck --steps 1");
  EXPECT_EQ(last.status, 0) << last.err;
  EXPECT_EQ(last.out, " TIME STEP 2147483647\n");
}

// A plane's state file (32 x 16 points): its deck part is row 0, which a plain run reads; a
// checkpoint continued in another folder ends in the uninterrupted run's state file, byte for
// byte; the plane's grid is kept, its threads may change, and a file cut in its rows is refused.
TEST(PlaneStateFile, ContinuesAndKeepsItsGrid) {
  if (kExe.empty()) GTEST_SKIP() << "built without the twolayer executable";
  DeckHeader h = header(6);
  h.m = 4;  // 32 points along x
  const std::string plane = "--points 32 --points-y 16 --length-y 3 --order 2 --text off";
  RunDir whole;
  whole.write("fort.10", testing::deck_text(h, lively));
  const Outcome w = whole.run(plane + " --save-state w.deck --save-every 3");
  ASSERT_EQ(w.status, 0) << w.err;
  const std::string state = slurp(whole / "w.deck");
  const std::vector<std::string> lines = lines_of(state);
  // The deck's 4 + 32 records, the clock, 23 option records, totals, sizes, 15 rows of 32 points,
  // the 17 x 9 coefficient records, the end and the checksum.
  EXPECT_EQ(lines.size(), 4u + 32 + 1 + 23 + 2 + 15 * 32 + 17 * 9 + 2);
  for (const char* option : {"--points-y 16", "--length-y 3", "--threads 0"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), option), lines.end()) << option;

  RunDir continued;
  continued.write("c.deck", slurp(whole / "w.deck.3"));
  const Outcome c = continued.run("--restart c.deck");
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(c.out, " TIME STEP 4\n TIME STEP 5\n TIME STEP 6\n");
  EXPECT_EQ(slurp(continued / "w.deck"), state);

  std::string cut;
  for (std::size_t i = 0; i < 4 + 32 + 1 + 23 + 2 + 100; ++i) cut += lines[i] + "\n";
  const struct {
    const char* what;
    std::string text;
    const char* args;
    int status;
    const char* message;
  } cases[] = {
      {"other rows", state, "--points-y 32", 1, "--points-y 32 differs from --points-y 16 of the run saved in"},
      {"another period", state, "--length-y 2", 1, "--length-y 2 differs from --length-y 3 of the run saved in"},
      {"a row made a plane", slurp(continued / "c.deck"), "--points-y 16 --restart row.deck", 1,
       "--points-y 16 differs from --points-y 1 of the run saved in"},
      {"cut in the rows", cut, "", 1, "ends before record 163 (grid point 5 of row 4)"},
      {"other threads", state, "--threads 1 --steps 1", 0, "changed: --threads 1 (the saved run's: 0)"},
  };
  RunDir row;
  row.write("fort.10", testing::deck_text(header(1), lively));
  ASSERT_EQ(row.run("--points 64 --save-state s.deck").status, 0);
  for (const auto& c : cases) {
    RunDir dir;
    dir.write("r.deck", c.text);
    dir.write("row.deck", slurp(row / "s.deck"));
    const std::string args = std::string(c.args).find("--restart") == std::string::npos
                                 ? std::string("--restart r.deck ") + c.args
                                 : std::string(c.args);
    const Outcome o = dir.run_loud(args);
    EXPECT_EQ(o.status, c.status) << c.what << ": " << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.what << ": " << o.err;
  }

  // A plain run reads the state file as a deck: row 0, extended across.
  RunDir plain;
  plain.write("fort.10", state);
  const Outcome p = plain.run(plane + " --steps 1");
  EXPECT_EQ(p.status, 0) << p.err;
}

// Every carried option at a value other than its default reads back from the words a state file
// keeps to the same text: a restart gives the saved run's options again, whatever they were. A
// row's words leave out the plane's options; a plane's carry them.
TEST(CarriedOptions, EveryOptionReadsBackFromItsWords) {
  const std::vector<std::string> common{
      "twolayer", "--points", "128", "--order", "3", "--scheme", "etdrk4", "--filter", "sharp", "--filter-cut",
      "10.5", "--interfacial-tension", "0.1", "--stream", "0.3", "--omega", "2.5", "--source-strength", "0.25",
      "--source-x", "1.1", "--source-z", "-0.7", "--window", "sponge", "--sponge-width", "0.7",
      "--sponge-rate", "1.5", "--energy", "--budget",
      "--output-interval", "0.3", "--text", "off", "--netcdf", "r.nc", "--netcdf-fields", "potentials",
      "--netcdf-sync", "7", "--netcdf-deflate", "4", "--save-state", "s.deck", "--save-every", "9", "--save-keep",
      "2", "--manifest", "m.json"};
  const auto parse = [](const std::vector<std::string>& words) {
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    std::ostringstream out, err;
    CommandLine line = parse_command_line(static_cast<int>(argv.size()), argv.data(), out, err);
    EXPECT_EQ(line.exit_status, -1) << err.str();
    return line.settings;
  };
  const auto with = [&](std::vector<std::string> words) {
    words.insert(words.begin(), common.begin(), common.end());
    return words;
  };
  const RunSettings defaults = parse({"twolayer"});
  std::vector<std::string> shown;  // the options some case sets away from their defaults
  const std::vector<std::string> row{"--probe", "0.1,2", "--wavemaker", "surface:5:0.01", "--wavemaker-x", "2.5",
                                     "--wavemaker-width", "1.2", "--wavemaker-spectrum", "sea.txt"};
  // A heading of 30 degrees puts one wave across the period 2.5 for K = 4 pi/2.5.
  const std::vector<std::string> plane{"--points-y", "32", "--length-y", "2.5", "--threads", "3", "--sponge-y",
                                       "--probe", "0.1,2", "--probe-y", "0.5,1", "--wavemaker",
                                       "interface:5.026548245743669:0.01", "--wavemaker-heading", "30"};
  for (const auto& given : {with(row), with(plane)}) {
    const RunSettings first = parse(given);
    std::vector<std::string> words{"twolayer"};
    for (const std::string& w : option_words(first)) words.push_back(w);
    const RunSettings again = parse(words);
    for (const CarriedOption& o : carried_options()) {
      if (o.text(first) != o.text(defaults)) shown.emplace_back(o.name);
      EXPECT_EQ(o.text(again), o.text(first)) << o.name;
      if (o.plane_only && first.points_y == 1) {
        EXPECT_EQ(std::count(words.begin(), words.end(), o.name), 0) << o.name << " in a row's words";
      }
    }
  }
  for (const CarriedOption& o : carried_options())
    EXPECT_NE(std::find(shown.begin(), shown.end(), o.name), shown.end())
        << o.name << " is at its default in every case: the test does not show it";
}

}  // namespace
}  // namespace twolayer
