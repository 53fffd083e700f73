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

  // The energy the rates' terms brought in over the last step (model/two_layer_model.hpp,
  // TermPowers: their powers integrated over the step); zero unless the model keeps them.
  const TermPowers& work_of_step() const { return work_; }

 protected:
  // The powers of the evaluation just made, with quadrature weight `weight` (a time).
  void add_work(const TwoLayerModel& model, double weight) {
    if (!model.keeps_term_powers()) return;
    const TermPowers& p = model.term_powers();
    work_.stream += weight * p.stream;
    work_.source += weight * p.source;
    work_.sponge += weight * p.sponge;
    work_.filter += weight * p.filter;
    work_.wavemaker += weight * p.wavemaker;
  }
  TermPowers work_;
};

// The quadrature of the terms' work over a step of four stages at t, t + h/2, t + h/2, t + h:
// the weights of both fourth-order schemes' last stage, which integrate an added equation
// dw/dt = power at their own order.
inline constexpr double kStageWeights[4] = {1.0 / 6.0, 1.0 / 3.0, 1.0 / 3.0, 1.0 / 6.0};

}  // namespace twolayer
