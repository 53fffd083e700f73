#include "model/time_step_limit.hpp"

#include <cmath>

namespace twolayer {

double time_step_limit(int points, double stream) {
  const double kmax = points / 4;
  return 2.0 * std::sqrt(2.0) / (std::sqrt(kmax) + std::abs(stream) * kmax);
}

}  // namespace twolayer
