#include "io/run_settings.hpp"

#include <cmath>

namespace twolayer {

std::string settings_problem(const RunSettings& s) {
  const bool power_of_two = s.points > 0 && (s.points & (s.points - 1)) == 0;
  if (!power_of_two || s.points < 16)
    return "the number of grid points must be a power of two of at least 16, not " + std::to_string(s.points);
  if (s.order < 1) return "the perturbation order must be at least 1, not " + std::to_string(s.order);
  const Forcing& f = s.forcing;
  for (double v : {f.USTRM, f.OMEGA, f.QSRC, f.XSRC, f.YSRC})
    if (!std::isfinite(v)) return "the forcing constants must be finite numbers";
  for (double x : s.probes)
    if (!std::isfinite(x)) return "the probe positions must be finite numbers";
  if (s.save_every < 0) return "--save-every must not be negative, not " + std::to_string(s.save_every);
  if (s.save_keep < 1) return "--save-keep must be at least 1, not " + std::to_string(s.save_keep);
  if (s.save_every > 0 && s.save_state.empty()) return "--save-every needs --save-state FILE (the checkpoints are FILE.<step>)";
  return {};
}

}  // namespace twolayer
