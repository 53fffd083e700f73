#pragma once
// What a run tells at its start, on standard error (--quiet silences it), and the progress line
// it keeps updated in place when standard error is a terminal.

#include <chrono>
#include <cstdio>
#include <string>

#include "io/run_settings.hpp"
#include "model/time_step_limit.hpp"
#include "model/runge_kutta.hpp"
#include "run/writers.hpp"
#include "spectral/params.hpp"

namespace twolayer {

// Two lines, each ending in a line end: the grid, order, time step and `dt_limit` (the stepper's
// limit, the one the run's check holds it to; "none" when the scheme has none), the steps; then the stream, the source, the window, the filter and
// the files written on their schedules.
// accuracy: Runge-Kutta's figures for the energetic waves of the initial state (none with etdrk4).
std::string start_message(const Params& P, const RunSettings& settings, const Clock& start,
                          const StepLimit& dt_limit, const WaveStepAccuracy& accuracy = {});

// "\r step n/N, t = ..., S steps/s, R s left" on `out`, redrawn at most four times a second and
// at the last step; close() ends the line. A run that adapts its step (end_time >= 0) counts its
// progress in model time: "\r step n, t = .../T, ...".
class ProgressLine final : public StepWriter {
 public:
  ProgressLine(std::FILE* out, int first_step, int last_step, double end_time = -1.0);
  void write(const StepView& step) override;
  void close() override;

 private:
  using Time = std::chrono::steady_clock::time_point;
  std::FILE* out_;
  int first_step_, last_step_;
  double start_time_ = -1.0, end_time_;
  Time started_, drawn_;
  bool shown_ = false;
};

}  // namespace twolayer
