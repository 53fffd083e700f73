#pragma once
// The step of a run that adapts it (--adaptive F), after Oceananigans' TimeStepWizard and Dedalus'
// CFL: before each step, F of the stepper's limit for the state the step starts from (StepLimit's
// judgement: the flow at the surface, the carried band, the stream, whatever the scheme counts),
// never above the deck's DT, which stays the largest step allowed.
//
//   - The step is kept while it stays within the stepper's tolerance below F times the limit
//     (Stepper::resize_tolerance: none for rk4, whose step costs nothing to change; a tenth for
//     etdrk4, which forms its propagators anew): above the limit's share it is cut at once, and
//     when the share grows past the tolerance it follows. A change lands in the middle of the
//     tolerated band, so that a slowly drifting limit does not change the step every step.
//   - The steps land on the times the run must reach: the next record of an interval schedule and
//     the run's end. A step that would pass one is shortened to reach it exactly; when the time
//     left is under two steps it is taken in two equal halves, so that no sliver of a step follows.
//   - A step the flow would take below DT/64 stops the run: the flow has grown 64-fold over what
//     the deck's step was made for (a breaking wave, a diverging state), and the run's count of
//     steps and records stays bounded by 64 NSTEP.
// Nothing is allocated: the stepper resizes in place.

#include "model/stepper.hpp"
#include "model/time_step_limit.hpp"

namespace twolayer {

// The share of the limit a run takes when --adaptive is given without F.
inline constexpr double kAdaptiveFraction = 0.25;
// The most a step grows over the one before (Oceananigans' max_change): the limit is measured at
// the step's start, and the flow's speed may pulsate within a few steps.
inline constexpr double kLargestGrowth = 1.1;
// The smallest step of a run that adapts, as a fraction of the deck's DT.
inline constexpr double kSmallestStepFraction = 1.0 / 64.0;

class AdaptiveStep {
 public:
  // fraction: F; largest: the deck's DT; tolerance: the stepper's resize_tolerance().
  AdaptiveStep(double fraction, double largest, double tolerance);

  // The most steps a run over `span` of model time takes, `records` recorded on an interval
  // schedule (each may shorten two steps).
  static long most_steps(double span, double largest, long records);

  // Sets the stepper's next step from `limit` (the stepper's, for the state the step starts from),
  // the clock's `time` and `landing`, the next time the run must reach exactly. Throws RunError
  // when the step would fall below the smallest.
  void prepare(Stepper& stepper, const StepLimit& limit, double time, double landing);

  // The step the run cruises at (before any shortening).
  double cruise() const { return cruise_; }

 private:
  double fraction_, largest_, tolerance_;
  double cruise_ = 0.0;
};

}  // namespace twolayer
