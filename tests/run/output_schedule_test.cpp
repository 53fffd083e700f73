// The output schedule (--output-every, --output-interval), --steps and --text off: the records a
// scheduled run writes are, byte for byte, those of the same steps of the every-step run.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "run/output_schedule.hpp"
#include "tests/support/deck_text.hpp"
#include "tests/support/run_dir.hpp"
#include "tests/support/test_names.hpp"

namespace twolayer {
namespace {

using testing::DeckHeader;
using testing::deck_text;
using testing::lines_of;
using testing::Outcome;
using testing::RunDir;
using testing::slurp;
using Files = std::vector<std::string>;

// The steps (from 1) that a schedule records over `steps` steps of DT = 0.04, the clock advanced
// as the stepper does (two half steps a step).
// `from`: the schedule starts from the clock after that step, as a continued run's does.
std::vector<int> recorded_steps(const RunSettings& settings, int steps, int from = 0) {
  Clock clock;
  const auto advance = [&clock] {
    ++clock.step;
    clock.time += 0.02;
    clock.time += 0.02;
  };
  while (clock.step < from) advance();
  OutputSchedule schedule(settings, clock, steps, 1.0, 25);
  std::vector<int> due;
  while (clock.step < steps) {
    advance();
    if (schedule.due(clock)) due.push_back(clock.step);
  }
  return due;
}

struct ScheduleCase {
  const char* name;
  int every;
  double interval;
  std::vector<int> due;
};

TEST(OutputSchedule, RecordsTheScheduledSteps) {
  const ScheduleCase cases[] = {
      {"every step by default", 1, 0.0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"every 3 steps, and the last", 3, 0.0, {3, 6, 9, 10}},
      {"every 5 steps: the last is on the schedule", 5, 0.0, {5, 10}},
      {"every 20 steps: the last only", 20, 0.0, {10}},
      {"interval of 3 steps in model time, and the last", 1, 0.12, {3, 6, 9, 10}},
      {"interval beyond the run: the last only", 1, 1.0, {10}},
      {"interval of 2.5 steps: the first step at or after each multiple", 1, 0.1, {3, 5, 8, 10}},
      {"interval below a step: every step", 1, 0.01, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
  };
  for (const ScheduleCase& c : cases) {
    RunSettings settings;
    settings.output_every = c.every;
    settings.output_interval = c.interval;
    EXPECT_EQ(recorded_steps(settings, 10), c.due) << c.name;
  }
}

// A restarted run's clock starts a million intervals into model time: each first step at or after
// the next multiple records, found at once (no count up from time 0).
TEST(OutputSchedule, StartsFarIntoModelTime) {
  RunSettings settings;
  settings.output_interval = 0.1;
  Clock clock;
  clock.step = 1000000;
  clock.time = 40000.0;
  OutputSchedule schedule(settings, clock, clock.step + 10, 1.0, 25);
  std::vector<int> due;
  for (int s = 1; s <= 10; ++s) {
    ++clock.step;
    clock.time += 0.02;
    clock.time += 0.02;
    if (schedule.due(clock)) due.push_back(s);
  }
  EXPECT_EQ(due, (std::vector<int>{3, 5, 8, 10}));
}

// A schedule started from the clock after any step records exactly the later steps of the one
// that started at time 0: nothing twice, nothing off the schedule.
TEST(OutputSchedule, ContinuesFromASavedClock) {
  for (const auto& [every, interval] : {std::pair{3, 0.0}, {1, 0.12}, {1, 0.1}, {1, 0.13}, {1, 0.01}}) {
    RunSettings settings;
    settings.output_every = every;
    settings.output_interval = interval;
    const std::vector<int> whole = recorded_steps(settings, 40);
    for (int from = 1; from < 40; ++from) {
      std::vector<int> later;
      for (int step : whole)
        if (step > from) later.push_back(step);
      EXPECT_EQ(recorded_steps(settings, 40, from), later) << "every " << every << ", interval " << interval
                                                           << ", from step " << from;
    }
  }
}

// The run's manifest holds a list sized by most_records before step 1: no schedule records more,
// from a clock at 0 or from a restarted one far along (several multiples of the interval behind it).
TEST(OutputSchedule, MostRecordsBoundsEverySchedule) {
  struct Case {
    const char* name;
    int every;
    double interval;
    Clock start;
  };
  const Case cases[] = {
      {"every step", 1, 0.0, {}},
      {"every 7 steps", 7, 0.0, {}},
      {"every 7 steps, restarted at step 5", 7, 0.0, {5, 0.2}},
      {"interval of 2.5 steps", 1, 0.1, {}},
      {"interval below a step", 1, 0.013, {}},
      {"interval of 2.5 steps, restarted at t = 40", 1, 0.1, {1000, 40.0}},
  };
  for (const Case& c : cases) {
    for (const long steps : {1L, 2L, 10L, 97L}) {
      RunSettings settings;
      settings.output_every = c.every;
      settings.output_interval = c.interval;
      OutputSchedule schedule(settings, c.start, c.start.step + steps, 1.0, 25);
      Clock clock = c.start;
      long recorded = 0;
      for (long s = 0; s < steps; ++s) {
        ++clock.step;
        clock.time += 0.02;
        clock.time += 0.02;
        recorded += schedule.due(clock) ? 1 : 0;
      }
      EXPECT_LE(recorded, schedule.most_records(steps, 0.04)) << c.name << ", " << steps << " steps";
      EXPECT_GE(recorded, 1) << c.name << ", " << steps << " steps: the last step at least";
    }
  }
}

const std::string& kExe = testing::twolayer_executable();

class Schedule : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kExe.empty()) GTEST_SKIP() << "built without the twolayer executable";
  }
  // A 32-point deck of 5 steps of DT = 0.04.
  static std::string deck() {
    DeckHeader h;
    h.m = 4;
    h.nstep = 5;
    return deck_text(h, testing::two_waves);
  }
};

struct ScheduledRun {
  const char* options;
  std::vector<int> steps;  // the recorded steps, from 1
};

void PrintTo(const ScheduledRun& r, std::ostream* os) { *os << r.options; }

class ScheduledRuns : public Schedule, public ::testing::WithParamInterface<ScheduledRun> {};

// The scheduled run's unit-11 records after the header and its unit-16 records are those of the
// recorded steps in a 12-step run that records every step; its console counts every step.
TEST_P(ScheduledRuns, WriteTheRecordsOfTheEveryStepRun) {
  const ScheduledRun& r = GetParam();
  RunDir every, scheduled;
  every.write("fort.10", deck());
  scheduled.write("fort.10", deck());
  const Outcome all = every.run("--points 32 --steps 12");
  ASSERT_EQ(all.status, 0) << all.err;
  const Outcome o = scheduled.run(std::string("--points 32 ") + r.options);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");

  const auto spectra = lines_of(slurp(every / "fort.11")), grids = lines_of(slurp(every / "fort.16"));
  ASSERT_EQ(spectra.size(), 13u);
  std::vector<std::string> expected_spectra{spectra[0]}, expected_grids;
  for (int s : r.steps) {
    expected_spectra.push_back(spectra[static_cast<std::size_t>(s)]);
    expected_grids.push_back(grids[static_cast<std::size_t>(s - 1)]);
  }
  EXPECT_EQ(lines_of(slurp(scheduled / "fort.11")), expected_spectra);
  EXPECT_EQ(lines_of(slurp(scheduled / "fort.16")), expected_grids);
  const int steps = std::count(o.out.begin(), o.out.end(), '\n');
  EXPECT_EQ(o.out.substr(o.out.rfind(" TIME STEP")), " TIME STEP " + std::to_string(steps) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Schedule, ScheduledRuns,
    ::testing::Values(ScheduledRun{"--steps 12 --output-every 3", {3, 6, 9, 12}},
                      ScheduledRun{"--steps 12 --output-interval 0.12", {3, 6, 9, 12}},
                      ScheduledRun{"--steps 11 --output-every 4", {4, 8, 11}},
                      ScheduledRun{"--steps 10 --output-interval 0.1", {3, 5, 8, 10}},
                      ScheduledRun{"--steps 2", {1, 2}},
                      ScheduledRun{"--output-every 2", {2, 4, 5}}),  // the deck's NSTEP = 5
    [](const auto& info) { return testing::camel_name(info.param.options); });

// --steps N runs N steps whatever the deck says; 0 runs none and writes nothing.
TEST_F(Schedule, StepsOverrideTheDeck) {
  struct Case {
    const char* options;
    int steps;
  };
  for (const Case& c : {Case{"--steps 7", 7}, Case{"--steps 1", 1}, Case{"--steps 0", 0}, Case{"", 5}}) {
    RunDir dir;
    dir.write("fort.10", deck());
    const Outcome o = dir.run(std::string("--points 32 ") + c.options);
    ASSERT_EQ(o.status, 0) << c.options << o.err;
    EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), c.steps) << c.options;
    if (c.steps == 0) {  // the result files are made afresh, and hold no record
      EXPECT_EQ(dir.files(), (Files{"fort.10", "fort.11", "fort.16", "twolayer-run.json"})) << c.options;
      EXPECT_EQ(slurp(dir / "fort.16"), "") << c.options;
    } else {
      EXPECT_EQ(lines_of(slurp(dir / "fort.16")).size(), static_cast<std::size_t>(c.steps)) << c.options;
    }
  }
}

// --text off writes neither unit 11 nor unit 16: nothing at all, or the NetCDF file, or unit 12.
TEST_F(Schedule, TextOffWritesNoTextUnit) {
  struct Case {
    const char* options;
    Files files;
  };
  for (const Case& c : {Case{"--text off", {"fort.10", "twolayer-run.json"}},
                        Case{"--text off --netcdf run.nc", {"fort.10", "run.nc", "twolayer-run.json"}},
                        Case{"--text off --energy", {"fort.10", "fort.12", "twolayer-run.json"}},
                        Case{"--text on", {"fort.10", "fort.11", "fort.16", "twolayer-run.json"}}}) {
    RunDir dir;
    dir.write("fort.10", deck());
    const Outcome o = dir.run(std::string("--points 32 ") + c.options);
    ASSERT_EQ(o.status, 0) << c.options << o.err;
    EXPECT_EQ(dir.files(), c.files) << c.options;
  }
}

// A run that stops (here: a state no longer finite after step 1) writes the records of the step
// it stops at, off the schedule, as its message says; its manifest lists that record and says
// how the run ended.
TEST_F(Schedule, StopWritesTheRecordsOfItsStep) {
  RunDir dir;
  DeckHeader h;
  h.m = 4;
  h.nstep = 10;
  dir.write("fort.10", deck_text(h, [](double) { return std::array<double, 5>{1.7e308, 0, 0, 0, 0}; }));
  const Outcome o = dir.run("--points 32 --output-every 5");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("after time step 1 "), std::string::npos) << o.err;
  EXPECT_EQ(lines_of(slurp(dir / "fort.11")).size(), 2u);
  EXPECT_EQ(lines_of(slurp(dir / "fort.16")).size(), 1u);
  const std::string manifest = slurp(dir / "twolayer-run.json");
  EXPECT_NE(manifest.find("\"steps\": [1]"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("\"status\": \"stopped\""), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("no longer finite after time step 1 "), std::string::npos) << manifest;
  EXPECT_FALSE(std::filesystem::exists(dir / "twolayer-run.json.tmp"));
}

// Bad schedule options are usage errors (status 2) before anything is read or written.
TEST_F(Schedule, BadOptionsAreUsageErrors) {
  for (const char* args :
       {"--output-every 0", "--output-every -2", "--output-interval 0", "--output-interval -1", "--output-interval nan",
        "--output-every 2 --output-interval 0.1", "--steps -1", "--steps x", "--text maybe", "--netcdf-fields eta",
        "--netcdf-deflate 10", "--netcdf-sync 0"}) {
    RunDir dir;
    const Outcome o = dir.run(args);
    EXPECT_EQ(o.status, 2) << args;
    EXPECT_NE(o.err, "") << args;
    EXPECT_EQ(dir.files(), Files{}) << args;
  }
}

// A bound is said in words, never as the extreme of a type.
TEST_F(Schedule, BoundsAreSaidInWords) {
  struct Case {
    const char* args;
    const char* line;  // the first line of standard error
  };
  for (const Case& c : {Case{"--output-every 0", "--output-every: must be at least 1, not 0"},
                        Case{"--steps -1", "--steps: must be at least 0, not -1"},
                        Case{"--steps 2147483648", "--steps: must be at most 2147483647, not 2147483648"},
                        Case{"--netcdf-sync 0", "--netcdf-sync: must be at least 1, not 0"},
                        Case{"--save-keep 0", "--save-keep: must be at least 1, not 0"},
                        Case{"--save-every -1", "--save-every: must be at least 0, not -1"},
                        Case{"--output-every 1.5", "--output-every: must be a whole number, not 1.5"},
                        Case{"--output-interval 0", "--output-interval: must be above 0, not 0"}}) {
    RunDir dir;
    const Outcome o = dir.run(c.args);
    EXPECT_EQ(o.status, 2) << c.args;
    EXPECT_EQ(o.err.substr(0, o.err.find('\n')), c.line) << c.args;
  }
}

// An interval shorter than the time step would ask for several records of one step: refused
// once the deck gives DT, before any result file is made.
TEST_F(Schedule, IntervalShorterThanTheStepIsRefused) {
  RunDir dir;
  dir.write("fort.10", deck());
  Outcome o = dir.run("--points 32 --output-interval 1e-12");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "--output-interval 1e-12 is shorter than the time step DT = 0.04: a step can write its records once; give "
            "at least DT, or --output-every 1 for every step\n");
  EXPECT_EQ(dir.files(), Files{"fort.10"});
  o = dir.run("--points 32 --output-interval 0.04");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(lines_of(slurp(dir / "fort.16")).size(), 5u);
}

// A record's time is the step count times TREF/NDIV: step 1500 of DT 0.05 is at 75, where the
// stepper's clock, a sum of 3000 half steps, reaches 75.0000000000033; step 23 of DT 0.1 at 2.3,
// where 23 times 0.1 is 2.3000000000000003.
TEST(OutputSchedule, RecordTimesAreWholeStepsOfDT) {
  RunSettings settings;
  Clock clock;
  OutputSchedule schedule(settings, clock, 1500, 1.0, 20);
  for (int s = 0; s < 1500; ++s) {
    ++clock.step;
    clock.time += 0.025;
    clock.time += 0.025;
  }
  ASSERT_NE(clock.time, 75.0);  // the sum the records no longer carry
  EXPECT_EQ(schedule.record_time(clock), 75.0);
  EXPECT_EQ(schedule.record_clock(clock).step, 1500);
  EXPECT_EQ(schedule.record_clock(clock).time, 75.0);
  const OutputSchedule tenths(settings, Clock{}, 23, 1.0, 10);
  EXPECT_EQ(tenths.record_time(Clock{23, 0.0}), 2.3);
  EXPECT_EQ(tenths.record_time(Clock{5, 0.0}), 0.5);
}

}  // namespace
}  // namespace twolayer
