#include "diagnostics/two_layer_budget.hpp"

#include <numbers>

#include "spectral/indexing.hpp"
#include "spectral/real_pairs.hpp"

namespace twolayer {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Grid values of the real field X and of its derivative along one direction (`along`: the table's
// kx or ky), as (value, slope) pairs in WORK.
void value_and_slope(const Params& P, std::span<const double> along, std::span<const cplx> X, std::span<cplx> SLOPE,
                     std::span<cplx> WORK, FourierTransform& T) {
  std::fill(SLOPE.begin(), SLOPE.end(), cplx{});
  for_each_kept(P, [&](int i) { SLOPE[i] = cplx(0.0, along[static_cast<std::size_t>(i)]) * X[i]; });
  synthesise_pair(P, T, X, SLOPE, WORK);
}

// The flux of a layer through a boundary of slope (ex, ey), times its potential p: with the
// boundary's normal velocity W (1 + |grad e|^2) - grad e . grad p.
inline double flux_energy(double p, double w, double ex, double ey, double px, double py) {
  return p * (w * (1.0 + (ex * ex + ey * ey)) - (ex * px + ey * py));
}

// Grid values of two real fields as (a, b) pairs in WORK.
void values(const Params& P, std::span<const cplx> A, std::span<const cplx> B, std::span<cplx> WORK,
            FourierTransform& T) {
  synthesise_pair(P, T, A, B, WORK);
}

}  // namespace

TwoLayerBudget two_layer_budget(const Params& P, const WavenumberTable& WKTAB, const State& y,
                                const BoundaryValues& v, std::span<const cplx> BOTTOM, Workspace& ws,
                                double tension) {
  ScratchFrame frame(ws);
  const std::span<cplx> SLOPE = frame.take(), ELEV = frame.take(), POT = frame.take(), W = frame.take();
  // A plane grid's slopes across: (e, e_y) and (p, p_y) pairs; their imaginary parts are read.
  const bool plane = P.plane() && P.order() > 1;
  const std::span<cplx> ELEVY = plane ? frame.take() : std::span<cplx>(), POTY = plane ? frame.take() : std::span<cplx>();
  const std::span<const double> kx = WKTAB.kx, ky = WKTAB.ky;
  FourierTransform& T = ws.fft;
  const int n = P.points();
  const double dx = kTwoPi / n;
  const double r = P.RHOR;
  // At order 1 the equations are linear about the still levels and conserve the quadratic energy:
  // the fluxes are the vertical velocities, without the slope terms.
  const double slopes = P.order() > 1 ? 1.0 : 0.0;
  TwoLayerBudget b;

  // The surface: (eta, eta_x), (phi, phi_x), (W, -).
  value_and_slope(P, kx, y.ETA, SLOPE, ELEV, T);
  value_and_slope(P, kx, y.POTFS, SLOPE, POT, T);
  values(P, v.VSURF, v.VSURF, W, T);
  if (plane) {
    value_and_slope(P, ky, y.ETA, SLOPE, ELEVY, T);
    value_and_slope(P, ky, y.POTFS, SLOPE, POTY, T);
  }
  double surface_flux = 0.0, square = 0.0;
  for (int j = 0; j < n; ++j) {
    const double e = ELEV[j].real(), ex = slopes * ELEV[j].imag();
    if (plane) {
      surface_flux += flux_energy(POT[j].real(), W[j].real(), ex, ELEVY[j].imag(), POT[j].imag(), POTY[j].imag());
    } else {
      const double G = W[j].real() * (1.0 + ex * ex) - ex * POT[j].imag();
      surface_flux += POT[j].real() * G;
    }
    square += e * e;
  }
  b.potential_surface = 0.5 * r * square * dx;
  b.kinetic_upper = 0.5 * r * surface_flux * dx;

  // The interface: (zeta, zeta_x), each side's potential and flux.
  value_and_slope(P, kx, y.ZETA, SLOPE, ELEV, T);
  value_and_slope(P, kx, v.PUPI, SLOPE, POT, T);
  values(P, v.VUPI, v.VLOI, W, T);
  if (plane) {
    value_and_slope(P, ky, y.ZETA, SLOPE, ELEVY, T);
    value_and_slope(P, ky, v.PUPI, SLOPE, POTY, T);
  }
  double upper = 0.0;
  square = 0.0;
  for (int j = 0; j < n; ++j) {
    const double ex = slopes * ELEV[j].imag();
    if (plane) {
      upper += flux_energy(POT[j].real(), W[j].real(), ex, ELEVY[j].imag(), POT[j].imag(), POTY[j].imag());
    } else {
      upper += POT[j].real() * (W[j].real() * (1.0 + ex * ex) - ex * POT[j].imag());
    }
    square += ELEV[j].real() * ELEV[j].real();
  }
  b.kinetic_upper -= 0.5 * r * upper * dx;
  b.potential_interface = 0.5 * (1.0 - r) * square * dx;
  if (tension > 0.0) {
    // The tension's surface energy T/2 integral |grad zeta|^2 = T/2 2 pi sum |k|^2 |zeta_k|^2 (Parseval
    // over the kept band; on a plane |k|^2 = kx^2 + ky^2, the mean over y).
    double slope_square = 0.0;
    for_each_kept(P, [&](int i) {
      const auto e = static_cast<std::size_t>(i);
      slope_square += WKTAB.k[e] * WKTAB.k[e] * std::norm(y.ZETA[e]);
    });
    b.potential_interface += 0.5 * tension * kTwoPi * slope_square;
  }
  value_and_slope(P, kx, v.PLOI, SLOPE, POT, T);
  if (plane) value_and_slope(P, ky, v.PLOI, SLOPE, POTY, T);
  double lower = 0.0;
  for (int j = 0; j < n; ++j) {
    const double ex = slopes * ELEV[j].imag();
    if (plane) {
      lower += flux_energy(POT[j].real(), W[j].imag(), ex, ELEVY[j].imag(), POT[j].imag(), POTY[j].imag());
    } else {
      lower += POT[j].real() * (W[j].imag() * (1.0 + ex * ex) - ex * POT[j].imag());
    }
  }
  b.kinetic_lower = 0.5 * lower * dx;

  // Volumes from the means (index 0).
  b.volume_upper = kTwoPi * (P.HUPPER + y.ETA[0].real() - y.ZETA[0].real());
  b.volume_lower = kTwoPi * (P.HLOWER + y.ZETA[0].real() - BOTTOM[0].real());
  return b;
}

}  // namespace twolayer
