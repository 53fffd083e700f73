#include "model/memory_estimate.hpp"

#include <cmath>

namespace twolayer {
namespace {

// Complex values (16 bytes) per grid point: a part that does not depend on the order (state,
// rates, stages, transform, work arrays, forcing tables, the wave vector) and a part per order (the boundary powers
// and the modal coefficients of every order). Measured on the heap (tests/model) and rounded up.
constexpr double kValuesPerPoint = 68;
constexpr double kValuesPerPointAndOrder = 15;

}  // namespace

std::size_t run_memory_bytes(int points, int order) {
  const double values = static_cast<double>(points) * (kValuesPerPoint + kValuesPerPointAndOrder * order);
  return static_cast<std::size_t>(16.0 * values);
}

}  // namespace twolayer
