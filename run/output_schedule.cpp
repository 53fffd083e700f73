#include "run/output_schedule.hpp"

namespace twolayer {

OutputSchedule::OutputSchedule(const RunSettings& settings, long last_step)
    : every_(settings.output_every), interval_(settings.output_interval), last_step_(last_step) {}

bool OutputSchedule::due(const Clock& clock) {
  const bool last = clock.step == last_step_;
  if (interval_ <= 0.0) return clock.step % every_ == 0 || last;
  // The clock's time is a sum of half steps and misses n T by rounding: a step that ends within
  // a millionth of T of n T reaches it.
  const double slack = 1e-6 * interval_;
  if (clock.time + slack < static_cast<double>(next_) * interval_) return last;
  while (static_cast<double>(next_) * interval_ <= clock.time + slack) ++next_;
  return true;
}

long OutputSchedule::most_records(long steps, double DT) const {
  if (steps <= 0) return 0;
  // Each multiple of the interval crossed, the first step (a restarted clock may be past several
  // multiples already), the last and a stop's.
  const double bound = interval_ > 0.0 ? static_cast<double>(steps) * DT / interval_ + 4.0
                                       : static_cast<double>(steps / every_) + 2.0;
  return bound < static_cast<double>(steps) ? static_cast<long>(bound) : steps;
}

}  // namespace twolayer
