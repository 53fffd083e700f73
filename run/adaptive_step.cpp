#include "run/adaptive_step.hpp"

#include <algorithm>
#include <cmath>

#include "io/io_error.hpp"
#include "io/number_text.hpp"

namespace twolayer {

AdaptiveStep::AdaptiveStep(double fraction, double largest, double tolerance)
    : fraction_(fraction), largest_(largest), tolerance_(tolerance) {}

long AdaptiveStep::most_steps(double span, double largest, long records) {
  const double steps = std::ceil(span / (largest * kSmallestStepFraction)) + 2.0 * static_cast<double>(records) + 3.0;
  return steps < 1e18 ? static_cast<long>(steps) : static_cast<long>(1e18);
}

void AdaptiveStep::prepare(Stepper& stepper, const StepLimit& limit, double time, double landing) {
  const double target = std::min(fraction_ * limit.dt, largest_);  // an unbounded limit leaves DT
  if (!(target >= largest_ * kSmallestStepFraction))
    throw RunError("the time step the flow allows fell to " + number_text(target) + " (" + number_text(fraction_) +
                   " of the stepper's limit " + limit.rule + " = " + number_text(limit.dt) + " with " +
                   limit.figures() + "), below DT/64 = " + number_text(largest_ * kSmallestStepFraction) +
                   " at model time " +
                   number_text(time) + ": the flow has outgrown the deck's step (a breaking wave or a diverging "
                   "state); a smaller DT lets the step follow it further");
  if (cruise_ == 0.0 || cruise_ > target) {
    cruise_ = target == largest_ ? largest_ : target * (1.0 - 0.5 * tolerance_);
  } else if (cruise_ < target * (1.0 - tolerance_)) {
    // Growth is gradual: the flow's speed pulsates within a wave period (a standing wave's velocity
    // at its antinodes), and a step grown at a passing calm would meet the next peak of it.
    cruise_ = std::min(target == largest_ ? largest_ : target * (1.0 - 0.5 * tolerance_), cruise_ * kLargestGrowth);
  }
  const double left = landing - time;
  double step = cruise_;
  if (left <= cruise_ * (1.0 + 1e-9)) {
    step = left;
    stepper.land_at(landing);
  } else if (left < 2.0 * cruise_) {
    step = 0.5 * left;
  }
  stepper.resize(step);
}

}  // namespace twolayer
