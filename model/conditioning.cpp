#include "model/conditioning.hpp"

#include <array>
#include <cmath>
#include <numbers>

#include "spectral/indexing.hpp"
#include "spectral/real_pairs.hpp"

namespace twolayer {
namespace {

constexpr double kSteepness = 15.0;

// The window on the grid values of one pair of real fields, held in the first of the two.
void window_pair(const Params& P, FourierTransform& T, std::span<const double> WINDOW, std::span<cplx> A,
                 std::span<cplx> B) {
  synthesise_pair_into_first(P, T, A, B);
  const int n = P.points();
  double* a = reinterpret_cast<double*>(A.data());  // std::complex<double> is double[2]
  for (int j = 0; j < n; ++j) {
    a[2 * j] *= WINDOW[j];
    a[2 * j + 1] *= WINDOW[j];
  }
  analyse_pair_from_first(P, T, A, B);
}

}  // namespace

void fill_window(const Params& P, std::span<double> F) {
  const double two_pi = 2.0 * std::numbers::pi;
  const double W = kSteepness;
  const int n = P.points_x();
  for (int j = 0; j < n; ++j) {
    const double x = two_pi * static_cast<double>(j + 1) / static_cast<double>(n);
    F[j] = 0.5 * (std::tanh((W * x - two_pi) / 4.0) - std::tanh((W * x - two_pi * (W - 1.0)) / 4.0));
  }
  // A window in x: every row of a plane grid holds the same factors.
  for (int j = n; j < P.points(); ++j) F[j] = F[j % n];
}

void condition_state(const Params& P, FourierTransform& T, std::span<const double> WINDOW, State& y) {
  const std::span<cplx> ETA = y.ETA, POTFS = y.POTFS, ZETA = y.ZETA, PSI = y.PSI;
  POTFS[0] = cplx{};
  PSI[0] = cplx{};
  if (!WINDOW.empty()) {
    // The four fields are real: the elevations share one transform each way, and so do the
    // potentials (pairs of like size, so that the rounding one adds to the other is its own).
    window_pair(P, T, WINDOW, ETA, ZETA);
    window_pair(P, T, WINDOW, POTFS, PSI);
    return;  // the band is cleared by the analyses
  }
  for (const auto& field : {ETA, POTFS, ZETA, PSI}) clear_band(P, field);
}

}  // namespace twolayer
