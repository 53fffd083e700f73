/*
 * Builds the run's two-line start message from Params and RunSettings: the grid and kept
 * wavenumbers, the order and time-step plan, the layers, the forcing, the damping window, the
 * filter, any wavemaker, the scheme and where results go. Small helpers in the anonymous namespace
 * each format one piece, and start_message joins them with ", " and "; " into the two lines.
 * ProgressLine is a step writer that redraws a single carriage-return line at most every 250 ms,
 * estimating the time left from model time or from step count, and close ends that line.
 */
#include "run/start_message.hpp"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "io/number_text.hpp"
#include "io/units.hpp"
#include "run/output_schedule.hpp"
#include "spectral/plane_transform.hpp"
#include "spectral/wavenumbers.hpp"

namespace twolayer {
namespace {

// Six significant digits, for a figure derived from the grid.
std::string shortest_of(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}


// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i)
    text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  return text;
}

std::string filter_text(const FilterSettings& f) {
  // Any shape not named here is reported as "filter off".
  switch (f.shape) {
    case FilterShape::smooth: return "filter smooth (cut " + number_text(f.cut) + ")";
    case FilterShape::sharp: return "filter sharp (cut " + number_text(f.cut) + ")";
    case FilterShape::rate: return "filter rate (cut " + number_text(f.cut) + ")";
    default: return "filter off";
  }
}

// The result records and their schedule: "records of every step to fort.11, fort.16 and run.nc".
// What damps the fields toward the ends of the period.
std::string window_text(const RunSettings& s) {
  // The classic window is checked first, so when it is set the sponge's settings are not reported.
  if (s.window) return "window classic (applied once per step: its damping depends on DT)";
  if (s.sponge.on)
    return "window sponge (layers of width " + shortest_of(s.sponge.width) +
           (s.sponge_width_given || !s.restart.empty() ? std::string()
                                                       : " (the default: 1.25 wavelengths of the initial state's longest "
                                                         "energetic wave, from 1 to pi/2)") +
           " at both ends, peak rate " + number_text(s.sponge.rate) + " per unit time" +
           (s.wavemaker.on && !s.sponge_rate_given && s.restart.empty()
                ? std::string(" (the default: 1, at most a third of the generated train's frequency)")
                : std::string()) +
           ")";
  return "window off";
}

std::string records_text(const RunSettings& s) {
  std::vector<std::string> files;
  // Text records always come as the pair of units 11 and 16; a NetCDF path adds a third file.
  if (s.text) files = {unit_path(11), unit_path(16)};
  if (!s.netcdf.empty()) files.push_back(s.netcdf);
  if (files.empty()) return "no result records";
  // A positive output interval in model time takes precedence over a step count; an output_every
  // of 0 or 1 reads as every step.
  const std::string schedule = s.output_interval > 0.0 ? "each " + number_text(s.output_interval) + " of model time"
                               : s.output_every > 1    ? "every " + std::to_string(s.output_every) + " steps"
                                                       : "every step";
  return "records of " + schedule + " to " + listed(files);
}

std::string threads_text(int threads) { return std::to_string(threads) + (threads == 1 ? " thread" : " threads"); }

}  // namespace

std::string start_message(const Params& P, const RunSettings& s, const Clock& start, const StepLimit& dt_limit,
                          const WaveStepAccuracy& accuracy) {
  const Forcing& F = s.forcing;
  const int n = P.points_x();
  // Kept |kx| is n/4: for n = 256 the line says kept |k| <= 64.
  const std::string grid = P.plane() ? std::to_string(n) + " x " + std::to_string(P.points_y()) + " points (m = " +
                                           std::to_string(P.grid_exponent()) + ", period in y " + number_text(P.LY) +
                                           ", kept |kx| <= " + std::to_string(n / 4) + ", |ky| <= " +
                                           std::to_string(P.kmax_y()) + " waves a period, largest kept |k| " +
                                           shortest_of(largest_kept_wavenumber(P)) + "; transforms on " +
                                           threads_text(plane_threads(P.points_x(), P.points_y(), P.THREADS)) + ")"
                                     : std::to_string(n) + " points (m = " + std::to_string(P.grid_exponent()) +
                                           ", kept |k| <= " + std::to_string(n / 4) + ")";
  // A run that adapts its step says so, with the share of the limit, the largest step and the end.
  const std::string accurate = accuracy.any ? "omega DT up to " + shortest_of(accuracy.omega_dt) + " (at |k| " +
                                                  shortest_of(accuracy.k) + ") among the energetic waves, "
                                            : std::string();
  // Only the fixed-step branch includes the accuracy text. Both branches count from start.step + 1
  // because start is the clock already reached.
  const std::string steps =
      s.adaptive > 0.0
          ? "DT adapts: " + number_text(s.adaptive) + " of the limit (" + dt_limit.value_text() +
                " now) for the state each step meets, at most DT = " + number_text(P.DT) + ", to t = " +
                number_text(adaptive_end_time(start, P.NSTEP, P.DT)) + " from step " + std::to_string(start.step + 1)
          : "DT = " + number_text(P.DT) + " (limit " + dt_limit.value_text() + "), " + accurate +
                std::to_string(P.NSTEP) + " steps from step " + std::to_string(start.step + 1);
  std::string first = "twolayer: " + grid + ", order " + std::to_string(P.order()) + ", " + steps +
                      " (t = " + number_text(start.time) + "), HUPPER " + number_text(P.HUPPER) + ", HLOWER " +
                      number_text(P.HLOWER) + ", RHOR " + number_text(P.RHOR) + "\n";
  // The layer is chosen by |YSRC| against HUPPER: with HUPPER 1, YSRC = -0.5 is upper, while YSRC
  // = -1 is reported as lower.
  const char* layer = std::abs(F.YSRC) < P.HUPPER ? "upper" : "lower";
  std::string second = "twolayer: stream " + number_text(F.USTRM) + " toward -x, source " + number_text(F.QSRC) +
                       " sin(" + number_text(F.OMEGA) + " t) at x = " + number_text(F.XSRC) + ", z = " +
                       number_text(F.YSRC) + " (" + layer + " layer), " + window_text(s) + ", " + filter_text(resolved_filter(s.filter, n, P.order()));
  if (!s.plane_defaults.empty())
    second += " (the plane grid's defaults: " + listed(s.plane_defaults) +
              "; --stream, --source-strength and --window give others)";
  if (s.interfacial_tension != 0.0) second += ", interfacial tension " + number_text(s.interfacial_tension);
  if (s.wavemaker.on) {
    const WavemakerSettings& w = s.wavemaker;
    const LinearTrain train = linear_train(P, w, F.USTRM, s.interfacial_tension);
    // The switch-on time is kRampPeriods periods of the linear train that linear_train derives
    // from the settings, the stream and the tension.
    second += ", wavemaker " + wavemaker_text(w) + " (zone of width " + number_text(w.width) + " about x = " +
              number_text(w.x) + (P.plane() ? ", heading " + number_text(w.heading) + " degrees" : ", toward +x") +
              ", period " + number_text(train.period()) + ", on over " + number_text(kRampPeriods * train.period()) +
              (w.components.empty() ? std::string()
                                    : ", a sea of " + std::to_string(w.components.size()) + " trains from " + w.spectrum) +
              ")";
  }
  // The scheme is named only when it differs from rk4.
  if (s.scheme != "rk4") second += ", " + s.scheme;
  second += "; " + records_text(s);
  std::vector<std::string> every_step;
  if (s.energy) every_step.push_back(unit_path(12));
  if (s.budget) every_step.push_back(unit_path(13));
  if (!s.probes.empty())
    every_step.push_back(unit_path(17) + " (" + std::to_string(s.probes.size()) +
                         (s.probes.size() == 1 ? " probe)" : " probes)"));
  if (!every_step.empty()) second += "; every step to " + listed(every_step);
  if (!s.save_state.empty()) {
    second += "; state to " + s.save_state;
    if (s.save_every > 0) second += " (and every " + std::to_string(s.save_every) + " steps)";
  }
  return first + second + "\n";
}

// drawn_ starts equal to started_, so nothing is drawn until 250 ms have passed, unless the first
// step is also the last.
ProgressLine::ProgressLine(std::FILE* out, int first_step, int last_step, double end_time)
    : out_(out), first_step_(first_step), last_step_(last_step), end_time_(end_time), started_(std::chrono::steady_clock::now()),
      drawn_(started_) {}

void ProgressLine::write(const StepView& step) {
  const Time now = std::chrono::steady_clock::now();
  // A negative end_time_ means the run ends by step count, and progress is shown against
  // last_step_.
  const bool by_time = end_time_ >= 0.0;
  // The model time the run started from is taken from the first step this writer sees.
  if (start_time_ < 0.0) start_time_ = step.start_time;
  const bool last = by_time ? step.clock.time >= end_time_ : step.clock.step >= last_step_;
  // The last step is always drawn, whatever the throttle, so the final line shows the end.
  if (!last && now - drawn_ < std::chrono::milliseconds(250)) return;
  drawn_ = now;
  const double seconds = std::chrono::duration<double>(now - started_).count();
  // done counts the steps since first_step_, including this one.
  const int done = step.clock.step - first_step_ + 1;
  const double rate = seconds > 0.0 ? done / seconds : 0.0;
  if (by_time) {
    const double done_time = step.clock.time - start_time_;
    // The remaining model time is scaled by seconds per unit of model time so far: 10 s to advance
    // from t = 0 to 2 toward an end of 10 gives 10 * 8 / 2 = 40 s left.
    const double left = done_time > 0.0 ? seconds * (end_time_ - step.clock.time) / done_time : 0.0;
    // "\r" returns to the start of the line, and the trailing spaces cover what a longer previous
    // line left behind.
    std::fprintf(out_, "\r step %d, t = %.6g/%.6g, %.3g steps/s, %.0f s left   ", step.clock.step, step.clock.time,
                 end_time_, rate, left);
    std::fflush(out_);
    shown_ = true;
    return;
  }
  // The steps left divided by the rate: at 50 steps/s with 500 steps to go, 10 s.
  const double left = rate > 0.0 ? (last_step_ - step.clock.step) / rate : 0.0;
  std::fprintf(out_, "\r step %d/%d, t = %.6g, %.3g steps/s, %.0f s left   ", step.clock.step, last_step_,
               step.clock.time, rate, left);
  std::fflush(out_);
  shown_ = true;
}

void ProgressLine::close() {
  // The newline is written only after a drawn line, so later output starts on its own line;
  // resetting shown_ makes a second close write nothing.
  if (shown_) std::fputc('\n', out_);
  shown_ = false;
}

}  // namespace twolayer
