#include "run/output_schedule.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "io/number_text.hpp"

namespace twolayer {

namespace {

// The clock's time is a sum of half steps and misses n T by rounding: a step that ends within a
// millionth of T of n T reaches it.
double slack(double interval) { return 1e-6 * interval; }

}  // namespace

std::string OutputSchedule::interval_problem(double interval, double DT) {
  if (interval <= 0.0 || interval + slack(interval) >= DT) return {};
  return "--output-interval " + number_text(interval) + " is shorter than the time step DT = " + number_text(DT) +
         ": a step can write its records once; give at least DT, or --output-every 1 for every step";
}

OutputSchedule::OutputSchedule(const RunSettings& settings, const Clock& start, long last_step, double TREF, int NDIV)
    : every_(settings.output_every),
      interval_(settings.output_interval),
      last_step_(last_step),
      tref_(TREF),
      ndiv_(NDIV) {
  if (interval_ <= 0.0) return;
  // The multiple the next record reaches: the first beyond the start, judged as due() judges it.
  const double reached = start.time + slack(interval_);
  next_ = std::max(1L, static_cast<long>(std::floor(reached / interval_)) - 1);
  while (static_cast<double>(next_) * interval_ <= reached) ++next_;
}

OutputSchedule OutputSchedule::ending_at(const RunSettings& settings, const Clock& start, double end_time) {
  // No step count ends it, and its records carry the clock's time (record_time): TREF/NDIV unused.
  OutputSchedule schedule(settings, start, -1L, 1.0, 1);
  schedule.end_time_ = end_time;
  return schedule;
}

double OutputSchedule::next_time() const {
  return interval_ > 0.0 ? static_cast<double>(next_) * interval_ : std::numeric_limits<double>::infinity();
}

bool OutputSchedule::due(const Clock& clock) {
  const bool last = end_time_ >= 0.0 ? clock.time >= end_time_ : clock.step == last_step_;
  if (interval_ <= 0.0) return clock.step % every_ == 0 || last;
  const double reached = clock.time + slack(interval_);
  if (reached < static_cast<double>(next_) * interval_) return last;
  // The next multiple beyond this step, found at once (a restart's first step may be many
  // intervals past the first), then corrected for the rounding of the quotient.
  next_ = static_cast<long>(std::floor(reached / interval_)) + 1;
  while (next_ > 1 && static_cast<double>(next_ - 1) * interval_ > reached) --next_;
  while (static_cast<double>(next_) * interval_ <= reached) ++next_;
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

long OutputSchedule::most_records_over(double span, long steps) const {
  if (steps <= 0) return 0;
  const double bound = interval_ > 0.0 ? span / interval_ + 4.0 : static_cast<double>(steps / every_) + 2.0;
  return bound < static_cast<double>(steps) ? static_cast<long>(bound) : steps;
}

namespace {

// The multiples of DT a clock at `time` has reached, counting one it misses by rounding as reached.
long multiples_reached(double time, double DT) { return static_cast<long>(std::floor(time / DT + 1e-6)); }

}  // namespace

double adaptive_end_time(const Clock& start, int NSTEP, double DT) {
  if (NSTEP <= 0) return start.time;
  return static_cast<double>(multiples_reached(start.time, DT) + std::max(NSTEP, 0)) * DT;
}

int adaptive_steps_left(const Clock& clock, double end_time, double DT) {
  return static_cast<int>(std::max(0L, std::lround(end_time / DT) - multiples_reached(clock.time, DT)));
}

}  // namespace twolayer
