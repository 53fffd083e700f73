#include "run/start_message.hpp"

#include <cmath>

#include "io/number_text.hpp"
#include "io/units.hpp"
#include "model/time_step_limit.hpp"

namespace twolayer {

std::string start_message(const Params& P, const RunSettings& s, const Clock& start) {
  const Forcing& F = s.forcing;
  const int n = P.points();
  std::string first = "twolayer: " + std::to_string(n) + " points (m = " + std::to_string(P.grid_exponent()) +
                      ", kept |k| <= " + std::to_string(n / 4) + "), order " + std::to_string(P.order()) +
                      ", DT = " + number_text(P.DT) + " (limit " + number_text(time_step_limit(n, F.USTRM)) + "), " +
                      std::to_string(P.NSTEP) + " steps from step " + std::to_string(start.step + 1) +
                      " (t = " + number_text(start.time) + "), HUPPER " + number_text(P.HUPPER) + ", HLOWER " +
                      number_text(P.HLOWER) + ", RHOR " + number_text(P.RHOR) + "\n";
  const char* layer = std::abs(F.YSRC) < P.HUPPER ? "upper" : "lower";
  std::string second = "twolayer: stream " + number_text(F.USTRM) + " toward -x, source " + number_text(F.QSRC) +
                       " sin(" + number_text(F.OMEGA) + " t) at x = " + number_text(F.XSRC) + ", z = " +
                       number_text(F.YSRC) + " (" + layer + " layer), window " + (s.window ? "on" : "off") +
                       "; every step to " + unit_path(11) + " and " + unit_path(16);
  if (s.energy) second += ", " + unit_path(12);
  if (!s.probes.empty()) second += ", " + unit_path(17) + " (" + std::to_string(s.probes.size()) + (s.probes.size() == 1 ? " probe)" : " probes)");
  if (!s.netcdf.empty()) second += ", " + s.netcdf;
  if (!s.save_state.empty()) {
    second += "; state to " + s.save_state;
    if (s.save_every > 0) second += " (and every " + std::to_string(s.save_every) + " steps)";
  }
  return first + second + "\n";
}

ProgressLine::ProgressLine(std::FILE* out, int first_step, int last_step)
    : out_(out), first_step_(first_step), last_step_(last_step), started_(std::chrono::steady_clock::now()),
      drawn_(started_) {}

void ProgressLine::write(const StepView& step) {
  const Time now = std::chrono::steady_clock::now();
  const bool last = step.clock.step >= last_step_;
  if (!last && now - drawn_ < std::chrono::milliseconds(250)) return;
  drawn_ = now;
  const double seconds = std::chrono::duration<double>(now - started_).count();
  const int done = step.clock.step - first_step_ + 1;
  const double rate = seconds > 0.0 ? done / seconds : 0.0;
  const double left = rate > 0.0 ? (last_step_ - step.clock.step) / rate : 0.0;
  std::fprintf(out_, "\r step %d/%d, t = %.6g, %.3g steps/s, %.0f s left   ", step.clock.step, last_step_,
               step.clock.time, rate, left);
  std::fflush(out_);
  shown_ = true;
}

void ProgressLine::close() {
  if (shown_) std::fputc('\n', out_);
  shown_ = false;
}

}  // namespace twolayer
