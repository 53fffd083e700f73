// A time step that adapts (--adaptive F): each step at most F of the stepper's limit for the state
// it starts from and at most the deck's DT, steps landing exactly on the records of an interval
// schedule and on the run's end NSTEP DT; on a stepper that only keeps a clock, then on the built
// program (a 16-point deck at order 2, both schemes, a continuation from a checkpoint).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "io/io_error.hpp"
#include "run/adaptive_step.hpp"
#include "run/output_schedule.hpp"
#include "tests/support/deck_text.hpp"
#include "tests/support/run_dir.hpp"

namespace twolayer {
namespace {

using testing::DeckHeader;
using testing::deck_text;
using testing::Outcome;
using testing::RunDir;
using testing::slurp;

// A stepper that advances its clock as the schemes do (two half steps, then the landing) and
// counts how often its step length changed.
class ClockStepper final : public Stepper {
 public:
  explicit ClockStepper(double tolerance) : tolerance_(tolerance) {}
  void step(TwoLayerModel&, State&) override {}
  void advance() {
    clock_.time += 0.5 * h_;
    clock_.time += 0.5 * h_;
    land(clock_);
    ++clock_.step;
  }
  const Clock& clock() const override { return clock_; }
  const State& start_of_step() const override { return none_; }
  StepLimit limit(const StepFigures&) const override { return {}; }
  void resize(double h) override {
    if (h != h_) ++changes;
    h_ = h;
  }
  double resize_tolerance() const override { return tolerance_; }
  int changes = 0;

 private:
  double tolerance_;
  Clock clock_;
  State none_;
};

// The limit of a flow whose speed pulsates in time, as a standing wave's does, and grows.
StepLimit pulsating_limit(double t) {
  StepLimit limit;
  limit.dt = 0.3 / ((1.0 + 0.5 * std::sin(4.0 * t)) * (1.0 + 0.1 * t));
  return limit;
}

// Runs the clock to `end` with records every `interval` (0: none): each step within F of the limit
// at its start and within DT, every record time and the end met exactly.
struct Case {
  const char* name;
  double fraction, DT, interval, tolerance;
};

TEST(AdaptiveStep, StaysWithinTheLimitAndLandsOnRecordsAndEnd) {
  const Case cases[] = {
      {"rk4's step follows the limit", 0.25, 0.2, 0.0, 0.0},
      {"etdrk4's step changes only past its tolerance", 0.25, 0.05, 0.0, 0.1},
      {"records every 0.35", 0.5, 0.2, 0.35, 0.1},
      {"records closer than the steps", 0.5, 0.2, 0.01, 0.1},
      {"DT below the limit: DT caps every step", 0.25, 0.01, 0.1, 0.1},
  };
  for (const Case& c : cases) {
    const int NSTEP = 37;
    RunSettings settings;
    settings.output_interval = c.interval;
    const double end = adaptive_end_time(Clock{}, NSTEP, c.DT);
    EXPECT_EQ(end, NSTEP * c.DT) << c.name;
    OutputSchedule schedule = OutputSchedule::ending_at(settings, Clock{}, end);
    ClockStepper stepper(c.tolerance);
    AdaptiveStep adapt(c.fraction, c.DT, c.tolerance);
    std::vector<double> recorded;
    int steps = 0;
    while (stepper.clock().time < end) {
      ASSERT_LT(++steps, 100000) << c.name;
      const double t = stepper.clock().time;
      const StepLimit limit = pulsating_limit(t);
      adapt.prepare(stepper, limit, t, std::min(schedule.next_time(), end));
      ASSERT_LE(stepper.step_length(), c.fraction * limit.dt) << c.name << " at t = " << t;
      ASSERT_LE(stepper.step_length(), c.DT) << c.name << " at t = " << t;
      ASSERT_GT(stepper.step_length(), 0.0) << c.name;
      stepper.advance();
      if (schedule.due(stepper.clock())) recorded.push_back(stepper.clock().time);
    }
    EXPECT_EQ(stepper.clock().time, end) << c.name;  // to the bit
    ASSERT_FALSE(recorded.empty()) << c.name;
    EXPECT_EQ(recorded.back(), end) << c.name;
    if (c.interval > 0.0) {
      std::size_t expected = 1;  // the end, and each multiple of the interval before it
      while (static_cast<double>(expected) * c.interval < end * (1.0 - 1e-9)) ++expected;
      ASSERT_EQ(recorded.size(), expected) << c.name;
      for (std::size_t n = 0; n + 1 < recorded.size(); ++n)
        EXPECT_EQ(recorded[n], static_cast<double>(n + 1) * c.interval) << c.name << ", record " << n;
    }
    // A scheme that pays for a change keeps its step through most steps of a pulsating flow.
    if (c.tolerance > 0.0 && c.interval == 0.0) {
      EXPECT_LT(stepper.changes, steps / 2) << c.name;
    }
    if (c.tolerance == 0.0) {
      EXPECT_GT(stepper.changes, steps / 2) << c.name;
    }
  }
}

// A flow whose limit falls below DT/64 stops the run with the figures; one without a limit takes DT.
TEST(AdaptiveStep, StopsBelowTheSmallestStepAndTakesDTWithoutLimit) {
  ClockStepper stepper(0.0);
  AdaptiveStep adapt(0.5, 1.0, 0.0);
  StepLimit none;
  none.dt = INFINITY;
  adapt.prepare(stepper, none, 0.0, 10.0);
  EXPECT_EQ(stepper.step_length(), 1.0);
  StepLimit tight;
  tight.dt = 0.02;  // half of it is below 1/64
  try {
    adapt.prepare(stepper, tight, 3.0, 10.0);
    FAIL() << "a step of 0.01 was taken";
  } catch (const RunError& e) {
    EXPECT_NE(std::string(e.what()).find("below DT/64 = 0.015625 at model time 3"), std::string::npos) << e.what();
  }
}

// A continuation from a state saved mid-way ends where the run that never stopped does.
TEST(AdaptiveStep, ContinuationEndsWhereTheWholeRunEnds) {
  const double DT = 0.1;
  const double end = adaptive_end_time(Clock{}, 30, DT);
  for (const double saved_at : {0.05, 0.1, 1.2345, 2.99, 3.0}) {
    const Clock saved{7, saved_at};
    const int left = adaptive_steps_left(saved, end, DT);
    EXPECT_NEAR(adaptive_end_time(saved, left, DT), end, 1e-12) << saved_at;
  }
}

// ---- the built program ----

const std::string& kExe = testing::twolayer_executable();

// The numbers of the manifest's list `name` ("times", "start_times").
std::vector<double> manifest_list(const std::string& text, const std::string& name) {
  std::vector<double> values;
  std::size_t at = text.find("\"" + name + "\": [");
  if (at == std::string::npos) return values;
  const char* p = text.c_str() + text.find('[', at) + 1;
  while (*p != ']') {
    char* next = nullptr;
    values.push_back(std::strtod(p, &next));
    p = next;
    while (*p == ',' || *p == ' ') ++p;
  }
  return values;
}

class AdaptiveRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kExe.empty()) GTEST_SKIP() << "built without the twolayer executable";
  }
  // 16 points, DT = 1 (above rk4's limit for the flow, 2 sqrt(2)/(sqrt(kmax) + kmax (|U| + u)) near
  // 2 with the filter's kmax = 2, not etdrk4's, near 20), 4 steps to t = 4.
  static std::string deck() {
    DeckHeader h;
    h.m = 3;
    h.ndiv = 1;
    h.tref = 1.0;
    h.nstep = 4;
    return deck_text(h, [](double x) { return std::array<double, 5>{0.05 * std::cos(2.0 * x), 0.0, 0.0, 0.0, 0.0}; });
  }
};

TEST_F(AdaptiveRun, EndsAtTheSpanWithRecordsOnTheirTimes) {
  const double end = 4.0;
  for (const char* scheme : {"rk4", "etdrk4"}) {
    for (const char* schedule : {"--output-interval 0.5", "--output-every 2"}) {
      RunDir dir;
      dir.write("fort.10", deck());
      const std::string options = std::string("--points 16 --order 2 --window off --adaptive --scheme ") + scheme +
                                  " " + schedule;
      const Outcome o = dir.run(options);
      ASSERT_EQ(o.status, 0) << options << "\n" << o.err;
      const std::string manifest = slurp(dir / "twolayer-run.json");
      EXPECT_NE(manifest.find("\"adaptive_step\": 0.25"), std::string::npos) << options;
      const std::vector<double> times = manifest_list(manifest, "times"),
                                starts = manifest_list(manifest, "start_times");
      ASSERT_EQ(times.size(), starts.size()) << options;
      ASSERT_FALSE(times.empty()) << options;
      EXPECT_EQ(times.back(), end) << options;  // to the bit
      const bool interval = std::string(schedule).find("interval") != std::string::npos;
      if (interval) {
        ASSERT_EQ(times.size(), 8u) << options;  // 0.5 .. 3.5 and the end
        for (std::size_t n = 0; n + 1 < times.size(); ++n) EXPECT_EQ(times[n], 0.5 * static_cast<double>(n + 1)) << options;
      }
      for (std::size_t n = 0; n < times.size(); ++n) EXPECT_LE(times[n] - starts[n], 1.0 + 1e-12) << options;
      // The console counts every step: rk4's flow limit makes them more than the deck's 4; etdrk4
      // takes DT where no record shortens it.
      const auto steps = static_cast<std::size_t>(std::count(o.out.begin(), o.out.end(), '\n'));
      if (std::string(scheme) == "rk4") {
        EXPECT_GT(steps, 4u) << options;
      } else {
        EXPECT_EQ(steps, interval ? 8u : 4u) << options;
      }
      if (!interval) {
        EXPECT_EQ(times.size(), steps / 2 + steps % 2) << options;
      }
    }
  }
}

// A run continued from a checkpoint of an adaptive run ends at the whole run's end, the option
// carried by the state file.
TEST_F(AdaptiveRun, ContinuesFromACheckpointToTheSameEnd) {
  RunDir dir;
  dir.write("fort.10", deck());
  const Outcome whole = dir.run("--points 16 --order 2 --window off --adaptive 0.3 --save-state s --save-every 3");
  ASSERT_EQ(whole.status, 0) << whole.err;
  RunDir next;
  std::filesystem::copy_file(dir / "s.3", next / "s.3");
  const Outcome o = next.run("--restart s.3");
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string manifest = slurp(next / "twolayer-run.json");
  EXPECT_NE(manifest.find("\"adaptive\": 0.3"), std::string::npos) << manifest;
  EXPECT_EQ(manifest_list(manifest, "times").back(), 4.0);
}

// The options' checks: F a share of the limit.
TEST_F(AdaptiveRun, RefusesAShareOutsideOneAndZero) {
  for (const char* value : {"0", "1.5", "-0.2", "x"}) {
    RunDir dir;
    dir.write("fort.10", deck());
    const Outcome o = dir.run(std::string("--points 16 --adaptive ") + value);
    EXPECT_EQ(o.status, 2) << value;
    EXPECT_NE(o.err.find("--adaptive"), std::string::npos) << value << ": " << o.err;
  }
}

}  // namespace
}  // namespace twolayer
