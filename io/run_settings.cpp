/*
 * Checks a RunSettings for the first value or combination of options the run cannot use. It
 * returns a message saying what is wrong, and often what to give instead, or an empty string when
 * nothing is found. The checks run in a fixed order and the first failing one returns, so only the
 * earliest problem is reported: grid sizes and threads come first, then option combinations,
 * forcing, scheme, filter, tension, sponge, wavemaker, output schedule, NetCDF, probe positions
 * and saving.
 */
#include "io/run_settings.hpp"

#include <cmath>

#include "spectral/plane_transform.hpp"

namespace twolayer {

std::string settings_problem(const RunSettings& s) {
  // A positive n is a power of two when n & (n - 1) is 0: 64 & 63 is 0, while 48 & 47 is 32, so 48
  // is refused.
  const bool power_of_two = s.points > 0 && (s.points & (s.points - 1)) == 0;
  if (!power_of_two || s.points < 16 || s.points > kMaxPoints)
    return "the number of grid points must be a power of two from 16 to " + std::to_string(kMaxPoints) + ", not " +
           std::to_string(s.points);
  if (s.order < 1 || s.order > kMaxOrder)
    return "the perturbation order must be from 1 to " + std::to_string(kMaxOrder) + ", not " + std::to_string(s.order);
  // 1 passes the power-of-two test (1 & 0 is 0) and stands for a grid with no points across. Any
  // other count must be at least 16, so 2, 4 and 8 are refused.
  const bool power_of_two_y = s.points_y > 0 && (s.points_y & (s.points_y - 1)) == 0;
  if (!power_of_two_y || (s.points_y != 1 && s.points_y < 16) || s.points_y > kMaxPoints)
    return "the number of points across (--points-y) must be 1 or a power of two from 16 to " +
           std::to_string(kMaxPoints) + ", not " + std::to_string(s.points_y);
  // The product is taken in long long so that two large counts cannot overflow int before the
  // comparison.
  if (static_cast<long long>(s.points) * s.points_y > kMaxPlanePoints)
    return "a plane grid of " + std::to_string(s.points) + " x " + std::to_string(s.points_y) +
           " points is beyond the largest, " + std::to_string(kMaxPlanePoints) + " points";
  if (!std::isfinite(s.length_y) || s.length_y <= 0.0)
    return "the period in y (--length-y) must be a finite number above 0";
  if (s.threads < 0) return "--threads must be 0 (every core) or more, not " + std::to_string(s.threads);
  // most_plane_threads gives the upper limit quoted in the message. 0 passed the check above and
  // means every core.
  if (const int most = most_plane_threads(); s.threads > most)
    return "--threads " + std::to_string(s.threads) + " is more than " + std::to_string(most) +
           ", 4 times the cores of this machine (more threads than cores only wait on each other): give at most " +
           std::to_string(most) + ", or 0 for every core";
  if (s.sponge.across && (!s.sponge.on || s.points_y == 1))
    return "--sponge-y needs --window sponge and a plane grid (--points-y)";
  if (!s.initial.empty() && !s.restart.empty()) return "--initial and --restart both give the initial state: give one";
  // A plane grid writes no text units, needs a y for each probe x, and writes its probes only to
  // the NetCDF file. With no points across, y positions are refused.
  if (s.points_y > 1) {
    if (s.text)
      return "a plane grid (--points-y " + std::to_string(s.points_y) +
             ") writes no text units: give --netcdf FILE and --text off";
    if (s.probes.size() != s.probes_y.size())
      return "a plane grid's probes need a y for every x: give --probe-y with as many positions as --probe";
    if (!s.probes.empty() && s.netcdf.empty())
      return "a plane grid's probes are written to the NetCDF file: give --netcdf FILE";
  } else if (!s.probes_y.empty()) {
    return "--probe-y places probes across a plane grid: give --points-y";
  }
  const Forcing& f = s.forcing;
  // isfinite fails for NaN as well as for infinities. The range checks below test finiteness
  // first, because a NaN would pass a test such as cut < 0.0.
  for (double v : {f.USTRM, f.OMEGA, f.QSRC, f.XSRC, f.YSRC})
    if (!std::isfinite(v)) return "the forcing constants must be finite numbers";
  if (s.scheme != "rk4" && s.scheme != "etdrk4") return "the scheme must be rk4 or etdrk4, not " + s.scheme;
  if (!std::isfinite(s.filter.cut) || s.filter.cut < 0.0)
    return "the filter cut must be a positive wavenumber (0 for the default), not " + std::to_string(s.filter.cut);
  if (!std::isfinite(s.interfacial_tension) || s.interfacial_tension < 0.0)
    return "the interfacial tension must be a finite number >= 0, not " + std::to_string(s.interfacial_tension);
  if (s.sponge.on && s.window) return "the classic window and the sponge cannot both be on";
  // The upper bound is pi written out, which the message calls half the period.
  if (!std::isfinite(s.sponge.width) || s.sponge.width <= 0.0 || s.sponge.width > 3.141592653589793)
    return "the sponge width must be a number above 0 and at most pi (half the period), not " +
           std::to_string(s.sponge.width);
  if (!std::isfinite(s.sponge.rate) || s.sponge.rate < 0.0)
    return "the sponge's peak rate must be a finite number >= 0, not " + std::to_string(s.sponge.rate);
  // A spectrum is accepted only with a wavemaker. An enabled wavemaker is then checked against the
  // points across and the period in y by wavemaker_problem, whose message is returned as it is.
  if (!s.wavemaker.spectrum.empty() && !s.wavemaker.on)
    return "--wavemaker-spectrum needs --wavemaker BRANCH:K:AMPLITUDE (K the sea's peak, AMPLITUDE the scale of its "
           "amplitudes)";
  if (s.wavemaker.on) {
    if (const std::string problem = wavemaker_problem(s.wavemaker, s.points_y, s.length_y); !problem.empty())
      return problem;
  }
  // output_every must be at least 1 even when a model-time interval is given, while an interval of
  // 0 is allowed.
  if (s.output_every < 1) return "the output interval in steps must be at least 1, not " + std::to_string(s.output_every);
  if (!std::isfinite(s.output_interval) || s.output_interval < 0.0)
    return "the output interval in model time must be a finite number of at least 0";
  if (s.netcdf_options.sync_every < 0) return "the NetCDF sync interval must be at least 0 records";
  if (s.netcdf_options.deflate < 0 || s.netcdf_options.deflate > 9)
    return "the NetCDF deflate level must be 0 to 9, not " + std::to_string(s.netcdf_options.deflate);
  for (const auto* positions : {&s.probes, &s.probes_y})
    for (double x : *positions)
      if (!std::isfinite(x)) return "the probe positions must be finite numbers";
  // save_every 0 means no checkpoints. A positive value needs a state file, since the checkpoints
  // are named after it.
  if (s.save_every < 0) return "--save-every must not be negative, not " + std::to_string(s.save_every);
  if (s.save_keep < 1) return "--save-keep must be at least 1, not " + std::to_string(s.save_keep);
  if (s.save_every > 0 && s.save_state.empty()) return "--save-every needs --save-state FILE (the checkpoints are FILE.<step>)";
  // Empty text means every check passed.
  return {};
}

}  // namespace twolayer
