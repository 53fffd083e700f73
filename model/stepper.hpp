#pragma once
// What the run loop asks of a time-stepping scheme: advance the state by one step of the model,
// keep the clock, show the state the step started from, and state its own time-step limit.

#include "evolution/state.hpp"
#include "model/time_step_limit.hpp"
#include "model/two_layer_model.hpp"

namespace twolayer {

// Where a run is: the number of steps done and the model time.
struct Clock {
  int step = 0;
  double time = 0.0;
};

class Stepper {
 public:
  virtual ~Stepper() = default;
  virtual void step(TwoLayerModel& model, State& y) = 0;
  virtual const Clock& clock() const = 0;
  // The state the last step started from, as conditioned at its start (truncated band zero): what
  // the coefficient record of that step shows.
  virtual const State& start_of_step() const = 0;
  // The largest DT the scheme holds for a run of these figures (model/time_step_limit.hpp).
  virtual StepLimit limit(const StepFigures& figures) const = 0;
};

}  // namespace twolayer
