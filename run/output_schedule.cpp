#include "run/output_schedule.hpp"

#include <algorithm>
#include <cmath>

namespace twolayer {

OutputSchedule::OutputSchedule(const RunSettings& settings, const Clock& start)
    : every_(settings.output_every), interval_(settings.output_interval) {
  if (interval_ <= 0.0) return;
  // The multiple the next record reaches: the first beyond the start, judged as due() judges it.
  const double reached = start.time + 1e-6 * interval_;
  next_ = std::max(1L, static_cast<long>(std::floor(reached / interval_)) - 1);
  while (static_cast<double>(next_) * interval_ <= reached) ++next_;
}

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
