// The records handed to the record thread reach the writers in step order with the values they had
// when handed over, however far the loop runs ahead; a writer's failure reaches the loop within a
// ring's worth of steps, with the writer's own error.

#include "run/record_thread.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/io_error.hpp"

namespace twolayer {
namespace {

constexpr int kPoints = 16;

// Keeps the step number and a value of each field it is given; fails at step `fail_at`.
class Collector final : public StepWriter {
 public:
  Collector(std::vector<double>& seen, int fail_at) : seen_(seen), fail_at_(fail_at) {}
  void write(const StepView& step) override {
    if (step.clock.step == fail_at_) throw RunError("cannot write unit 99 (test): disk full");
    seen_.push_back(step.clock.step);
    seen_.push_back(step.start.ETA[3].real());
    seen_.push_back(step.end.ZETA[5].imag());
  }
  void close() override { seen_.push_back(-1.0); }

 private:
  std::vector<double>& seen_;
  int fail_at_;
};

RecordedFields elevations() {
  RecordedFields f;
  f.start_ETA = f.end_elevations = true;
  return f;
}

// One step as the loop hands it over: the loop's own state, changed in place every step.
void hand_over(RecordThread& records, int step, State& start, State& end) {
  start.ETA[3] = cplx(100.0 + step, 0.0);
  end.ZETA[5] = cplx(0.0, -step);
  const Clock clock{step, 0.1 * step};
  records.write(StepView{clock, start, end, 0.1 * (step - 1)});
}

TEST(RecordThread, WritersSeeEveryStepInOrderWithItsValues) {
  std::vector<double> seen;
  std::vector<std::unique_ptr<StepWriter>> writers;
  writers.push_back(std::make_unique<Collector>(seen, 0));
  RecordThread records(kPoints, elevations(), std::move(writers), 1);  // the smallest ring
  ASSERT_EQ(records.slots(), 2u);
  State start(kPoints), end(kPoints);
  constexpr int kSteps = 500;
  for (int step = 1; step <= kSteps; ++step) hand_over(records, step, start, end);
  records.close();

  ASSERT_EQ(seen.size(), 3u * kSteps + 1);
  for (int step = 1; step <= kSteps; ++step) {
    const std::size_t i = 3 * static_cast<std::size_t>(step - 1);
    EXPECT_EQ(seen[i], step);
    EXPECT_EQ(seen[i + 1], 100.0 + step);
    EXPECT_EQ(seen[i + 2], -step);
  }
  EXPECT_EQ(seen.back(), -1.0);  // closed once, after the last record
}

TEST(RecordThread, AFailedWriteStopsTheLoopWithTheWritersError) {
  std::vector<double> seen;
  std::vector<std::unique_ptr<StepWriter>> writers;
  writers.push_back(std::make_unique<Collector>(seen, 4));
  RecordThread records(kPoints, elevations(), std::move(writers), 1);
  State start(kPoints), end(kPoints);
  int failed_at = 0;
  std::string message;
  for (int step = 1; step <= 100 && failed_at == 0; ++step) {
    try {
      hand_over(records, step, start, end);
    } catch (const RunError& error) {
      failed_at = step;
      message = error.what();
    }
  }
  if (failed_at == 0) {  // every hand-over fitted in before the thread failed: close reports it
    EXPECT_THROW(records.close(), RunError);
  } else {
    // Step 4 failed; the steps that fill the ring behind it are the most the loop can run ahead.
    EXPECT_GT(failed_at, 4);
    EXPECT_LE(failed_at, 4 + static_cast<int>(records.slots()) + 1);
    EXPECT_EQ(message, "cannot write unit 99 (test): disk full");
  }
  ASSERT_EQ(seen.size(), 9u);  // steps 1 to 3, written whole
  EXPECT_EQ(seen[6], 3.0);
}

}  // namespace
}  // namespace twolayer
