#pragma once
// Which steps write their result records (--output-every K, --output-interval T): every K-th
// step, or the first step ending at or after each multiple of T in model time; and, whatever the
// schedule, the run's last step, so that a run's records always reach the time it ran to. The
// default is every step. The schedule reads the stepper's clock; the stepper knows nothing of it. A
// run continued from a saved clock continues the schedule from it: the steps recorded are those the
// run that never stopped records.

#include <string>

#include "io/run_settings.hpp"
#include "model/runge_kutta.hpp"

namespace twolayer {

class OutputSchedule {
 public:
  // start: the clock before the run's first step (step 0 at time 0, or the saved one);
  // last_step: the number (counted from 1) of the run's last step.
  OutputSchedule(const RunSettings& settings, const Clock& start, long last_step);

  // Whether the step that just ended at `clock` writes its records. Called once after every
  // step, in order.
  bool due(const Clock& clock);

  // Why an interval in model time cannot be kept with time step DT (empty when it can): one
  // shorter than a step would ask for several records of one step.
  static std::string interval_problem(double interval, double DT);

  // The most steps this schedule records in a run of `steps` steps of `DT` (a stop's step, recorded
  // off the schedule, included): what a list of the records must hold.
  long most_records(long steps, double DT) const;

 private:
  int every_;        // in steps, when interval_ is 0
  double interval_;  // in model time
  long last_step_;
  long next_ = 1;    // the multiple of interval_ that the next recorded step reaches
};

}  // namespace twolayer
