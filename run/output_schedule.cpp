#include "run/output_schedule.hpp"

namespace twolayer {

OutputSchedule::OutputSchedule(const RunSettings& settings)
    : every_(settings.output_every), interval_(settings.output_interval) {}

bool OutputSchedule::due(const Clock& clock) {
  if (interval_ <= 0.0) return clock.step % every_ == 0;
  // The clock's time is a sum of half steps and misses n T by rounding: a step that ends within
  // a millionth of T of n T reaches it.
  const double slack = 1e-6 * interval_;
  if (clock.time + slack < static_cast<double>(next_) * interval_) return false;
  while (static_cast<double>(next_) * interval_ <= clock.time + slack) ++next_;
  return true;
}

}  // namespace twolayer
