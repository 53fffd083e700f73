#include "io/run_settings.hpp"

#include <cmath>

namespace twolayer {

std::string settings_problem(const RunSettings& s) {
  const bool power_of_two = s.points > 0 && (s.points & (s.points - 1)) == 0;
  if (!power_of_two || s.points < 16 || s.points > kMaxPoints)
    return "the number of grid points must be a power of two from 16 to " + std::to_string(kMaxPoints) + ", not " +
           std::to_string(s.points);
  if (s.order < 1 || s.order > kMaxOrder)
    return "the perturbation order must be from 1 to " + std::to_string(kMaxOrder) + ", not " + std::to_string(s.order);
  const Forcing& f = s.forcing;
  for (double v : {f.USTRM, f.OMEGA, f.QSRC, f.XSRC, f.YSRC})
    if (!std::isfinite(v)) return "the forcing constants must be finite numbers";
  return {};
}

}  // namespace twolayer
