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
  if (s.output_every < 1) return "the output interval in steps must be at least 1, not " + std::to_string(s.output_every);
  if (!std::isfinite(s.output_interval) || s.output_interval < 0.0)
    return "the output interval in model time must be a finite number of at least 0";
  if (s.netcdf_options.sync_every < 0) return "the NetCDF sync interval must be at least 0 records";
  if (s.netcdf_options.deflate < 0 || s.netcdf_options.deflate > 9)
    return "the NetCDF deflate level must be 0 to 9, not " + std::to_string(s.netcdf_options.deflate);
  return {};
}

}  // namespace twolayer
