#pragma once
// Which steps write their result records (--output-every K, --output-interval T): every K-th
// step, or the first step ending at or after each multiple of T in model time; and, whatever the
// schedule, the run's last step, so that a run's records always reach the time it ran to. The
// default is every step. The schedule reads the stepper's clock; the stepper knows nothing of it. A
// run continued from a saved clock continues the schedule from it: the steps recorded are those the
// run that never stopped records.
//
// A run whose step adapts (--adaptive, run/adaptive_step.hpp) ends at a model time rather than after
// a count of steps: its last step is the one that reaches that time, and its steps land on the
// multiples of the interval, which the schedule names (next_time).

#include <string>

#include "io/run_settings.hpp"
#include "model/runge_kutta.hpp"

namespace twolayer {

class OutputSchedule {
 public:
  // start: the clock before the run's first step (step 0 at time 0, or the saved one);
  // last_step: the number (counted from 1) of the run's last step.
  OutputSchedule(const RunSettings& settings, const Clock& start, long last_step);
  // The schedule of a run that ends at model time `end_time` (a run whose step adapts).
  static OutputSchedule ending_at(const RunSettings& settings, const Clock& start, double end_time);

  // The model time of the next record in an interval schedule: the multiple of the interval the
  // next recorded step reaches (infinity for a schedule in steps).
  double next_time() const;

  // Whether the step that just ended at `clock` writes its records. Called once after every
  // step, in order.
  bool due(const Clock& clock);

  // Why an interval in model time cannot be kept with time step DT (empty when it can): one
  // shorter than a step would ask for several records of one step.
  static std::string interval_problem(double interval, double DT);

  // The most steps this schedule records in a run of `steps` steps of `DT` (a stop's step, recorded
  // off the schedule, included): what a list of the records must hold.
  long most_records(long steps, double DT) const;
  // The same for a run whose step adapts over the model time `span` in at most `steps` steps.
  long most_records_over(double span, long steps) const;

 private:
  int every_;        // in steps, when interval_ is 0
  double interval_;  // in model time
  long last_step_;
  double end_time_ = -1.0;  // >= 0: the run ends at this model time, whatever its step count
  long next_ = 1;    // the multiple of interval_ that the next recorded step reaches
};

// Where a run whose step adapts ends: its deck's span NSTEP DT from the last multiple of DT its
// start has reached (within a millionth of DT) — a fresh run at NSTEP DT exactly, and a run
// continued from a state saved mid-way where the run that never stopped ends; no step, the start.
double adaptive_end_time(const Clock& start, int NSTEP, double DT);
// The NSTEP a state saved at `clock` carries so that its continuation ends at `end_time`.
int adaptive_steps_left(const Clock& clock, double end_time, double DT);

}  // namespace twolayer
