#include "run/source_check.hpp"

#include <cmath>
#include <numbers>

#include "io/number_text.hpp"
#include "run/probe_records.hpp"

namespace twolayer {

std::string source_in_air_message(const Params& P, const Forcing& F, double eta, int step, double time) {
  if (!(eta <= F.YSRC)) return {};
  const std::string when = step < 0 ? "the initial surface" : "at step " + std::to_string(step) + " (t = " +
                                                                   number_text(time) + ") the surface";
  const double x = F.XSRC - 2.0 * std::numbers::pi / P.points();
  return "twolayer: warning: " + when + " over the source (x = " + number_text(x) + " on the grid) is at eta = " +
         number_text(eta) + ", at or below the source at z = " + number_text(F.YSRC) +
         ": the source is in the air, and the surface takes the flow of a source above it (a jump in the "
         "forcing; lower the source with --source-z)";
}

SourceInAirCheck::SourceInAirCheck(const Params& P, const Forcing& F, std::FILE* out)
    : P_(P), F_(F), out_(out), acts_(F.QSRC != 0.0 && std::abs(F.YSRC) < P.HUPPER) {
  if (acts_) phases_ = probe_phases(P, F.XSRC - 2.0 * std::numbers::pi / P.points());
}

double SourceInAirCheck::surface_at_source(const State& y) const { return probe_value(P_, y.ETA, phases_); }

void SourceInAirCheck::check_start(const State& y) {
  if (!acts_) return;
  const std::string message = source_in_air_message(P_, F_, surface_at_source(y), -1, 0.0);
  below_ = !message.empty();
  if (below_) std::fprintf(out_, "%s\n", message.c_str());
}

void SourceInAirCheck::write(const StepView& step) {
  if (!acts_ || warned_) return;
  const std::string message =
      source_in_air_message(P_, F_, surface_at_source(step.end), step.clock.step, step.clock.time);
  const bool was_below = below_;
  below_ = !message.empty();
  if (!below_ || was_below) return;
  std::fprintf(out_, "%s\n", message.c_str());
  warned_ = true;
}

}  // namespace twolayer
