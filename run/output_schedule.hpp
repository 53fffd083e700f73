#pragma once
// Which steps write their result records (--output-every K, --output-interval T): every K-th
// step, or the first step ending at or after each multiple of T in model time; and, whatever the
// schedule, the run's last step, so that a run's records always reach the time it ran to. The
// default is every step. The schedule reads the stepper's clock; the stepper knows nothing of it. A
// run continued from a saved clock continues the schedule from it: the steps recorded are those the
// run that never stopped records.
//
// It also says what model time a record carries (record_time): the one judgement of a record's
// time, which the manifest, the NetCDF file and the readers share.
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
  // last_step: the number (counted from 1) of the run's last step; TREF and NDIV: the deck's, the
  // time step DT = TREF/NDIV.
  OutputSchedule(const RunSettings& settings, const Clock& start, long last_step, double TREF, int NDIV);
  // The schedule of a run that ends at model time `end_time` (a run whose step adapts).
  static OutputSchedule ending_at(const RunSettings& settings, const Clock& start, double end_time);

  // The model time of the next record in an interval schedule: the multiple of the interval the
  // next recorded step reaches (infinity for a schedule in steps).
  double next_time() const;

  // The model time a record of the state at `clock` carries: with a fixed time step, the step
  // count n times TREF/NDIV as n TREF/NDIV, the double nearest to it when TREF is whole (t = 75 for
  // step 1500 of DT 0.05, 2.3 for step 23 of DT 0.1), as the sweeps put their members' times
  // (python/twolayer/combine.py, exact_times); not the stepper's sum of half steps, which misses it in
  // the last bits. So a record's time is the same whichever part of a continued run wrote it, and a
  // reader can select it by its value. The stepper's own clock (the source's phase) is untouched.
  // A run whose step adapts takes steps of varying length: its records carry the clock's time, which
  // its steps land exactly on the records' multiples of the interval and on the run's end.
  double record_time(const Clock& clock) const {
    return end_time_ >= 0.0 ? clock.time : static_cast<double>(clock.step) * tref_ / ndiv_;
  }
  // `clock` with its time replaced by record_time.
  Clock record_clock(const Clock& clock) const { return Clock{clock.step, record_time(clock)}; }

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
  double tref_;
  double ndiv_;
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
