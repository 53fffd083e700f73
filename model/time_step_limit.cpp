#include "model/time_step_limit.hpp"

#include <cmath>
#include <cstdio>

namespace twolayer {

double time_step_limit(int points, double stream, double surface_speed, double kmax) {
  if (kmax <= 0.0) kmax = points / 4;
  return 2.0 * std::sqrt(2.0) / (std::sqrt(kmax) + kmax * (std::abs(stream) + surface_speed));
}

std::string time_step_figures(double dt, int points, double stream, double surface_speed, double kmax) {
  const double limit = time_step_limit(points, stream, surface_speed, kmax);
  if (kmax <= 0.0) kmax = points / 4;
  char line[200];
  std::snprintf(line, sizeof line,
                "DT = %.6g > 2 sqrt(2)/(sqrt(kmax) + kmax (|U| + u)) = %.6g with kmax = %.6g, U = %.6g, u = %.6g", dt,
                limit, kmax, stream, surface_speed);
  return line;
}

}  // namespace twolayer
