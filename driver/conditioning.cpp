/*
 * Prepares a state: zeroes the mean coefficients of the two potentials, optionally tapers all four
 * fields with a smooth window on the grid, and truncates them to the kept band.
 */
#include "driver/conditioning.hpp"

#include <array>
#include <cmath>
#include <numbers>

#include "spectral/fast.hpp"
#include "spectral/indexing.hpp"

namespace twolayer {
namespace {

constexpr double kSteepness = 15.0;

}  // namespace

void fill_window(const Params& P, std::span<double> F) {
  const double two_pi = 2.0 * std::numbers::pi;
  const double W = kSteepness;
  const int n = P.points();
  for (int j = 0; j < n; ++j) {
    const double x = two_pi * static_cast<double>(j + 1) / static_cast<double>(n);
    // With W = 15 the two tanh steps are centred at x = 2 pi/15 and x = 28 pi/15: the window is
    // near 1 between them, about 1 at x = pi, and near 0 at both ends of the period.
    F[j] = 0.5 * (std::tanh((W * x - two_pi) / 4.0) - std::tanh((W * x - two_pi * (W - 1.0)) / 4.0));
  }
}

void condition_state(const Params& P, std::span<const double> WINDOW, std::span<cplx> ETA, std::span<cplx> POTFS,
                     std::span<cplx> ZETA, std::span<cplx> PSI) {
  POTFS[0] = cplx{};
  PSI[0] = cplx{};
  const std::array<std::span<cplx>, 4> fields{ETA, POTFS, ZETA, PSI};
  if (!WINDOW.empty()) {
    const int n = P.points();
    for (const auto& field : fields) FAST(field, P.log2n(), +1.0);
    for (const auto& field : fields)
      for (int j = 0; j < n; ++j) field[j] *= WINDOW[j];
    for (const auto& field : fields) FAST(field, P.log2n(), -1.0);
  }
  for (const auto& field : fields) clear_band(P, field);
}

}  // namespace twolayer
