// Free-surface right-hand sides: the kinematic and dynamic conditions on z = eta, with the forcing
// flow taken on the displaced surface.

#include <algorithm>
#include <cassert>
#include <cmath>

#include "evolution/evolution.hpp"
#include "evolution/forcing_flow.hpp"
#include "evolution/grid_steps.hpp"
#include "spectral/fast.hpp"
#include "spectral/indexing.hpp"
#include "spectral/real_pairs.hpp"
#include "spectral/real_transform.hpp"
#include "spectral/vector_kernels.hpp"

namespace twolayer {
namespace {

using evolution::square;

// The grid loops, over the N points; complex grid values as interleaved doubles (real part at 2j,
// imaginary part at 2j+1): ELEV holds (eta, eta_x), POTW (phi_x, W), SQUARES ((eta_x^2)_d,
// (W^2)_d) and RATES the pair (KF, DF).

// KF = V - eta_x U and DF = -U phi_x - (U^2 + V^2)/2 - PT, with phi_x(j) at PX[stride j]: the
// real parts of POTW (stride 2) or a plain grid (stride 1). One body, compiled into each variant.
template <int stride>
inline __attribute__((always_inline)) void surface_terms(int n, const double* ELEV, const double* PX, const double* PT,
                                                         const double* U, const double* V, double* __restrict RATES) {
  for (int j = 0; j < n; ++j) {
    const double ex = ELEV[2 * j + 1];
    const double px = PX[stride * j];
    RATES[2 * j] = V[j] - ex * U[j];
    RATES[2 * j + 1] = -U[j] * px - 0.5 * (U[j] * U[j] + V[j] * V[j]) - PT[j];
  }
}
TWOLAYER_VECTOR_CLONES void surface_forcing_terms_from_pair(int n, const double* ELEV, const double* POTW,
                                                            const double* PT, const double* U, const double* V,
                                                            double* __restrict RATES) {
  surface_terms<2>(n, ELEV, POTW, PT, U, V, RATES);
}
TWOLAYER_VECTOR_CLONES void surface_forcing_terms_from_grid(int n, const double* ELEV, const double* PX,
                                                            const double* PT, const double* U, const double* V,
                                                            double* __restrict RATES) {
  surface_terms<1>(n, ELEV, PX, PT, U, V, RATES);
}

// The two squares that meet a third factor, before their truncation: eta_x^2 and W^2.
TWOLAYER_VECTOR_CLONES void surface_squares(int n, const double* ELEV, const double* POTW, double* __restrict SQUARES) {
  for (int j = 0; j < n; ++j) {
    SQUARES[2 * j] = square(ELEV[2 * j + 1]);
    SQUARES[2 * j + 1] = square(POTW[2 * j + 1]);
  }
}

// KF += W (eta_x^2)_d - phi_x eta_x,  DF += ((W^2)_d (eta_x^2)_d + W^2 - phi_x^2) / 2.
TWOLAYER_VECTOR_CLONES void add_surface_nonlinear_terms(int n, const double* ELEV, const double* POTW,
                                                        const double* SQUARES, double* __restrict RATES) {
  for (int j = 0; j < n; ++j) {
    const double ex = ELEV[2 * j + 1];
    const double px = POTW[2 * j];
    const double w = POTW[2 * j + 1];
    const double ex2 = SQUARES[2 * j];
    RATES[2 * j] += w * ex2 - px * ex;
    RATES[2 * j + 1] += 0.5 * (SQUARES[2 * j + 1] * ex2 + (square(w) - square(px)));
  }
}

// A plane grid's nonlinear terms, with the slopes across in ACROSS ((eta_y, phi_y)):
// the squares (|grad eta|^2, W^2) before their truncation, and
// KF += W (|grad eta|^2)_d - grad phi . grad eta,
// DF += ((W^2)_d (|grad eta|^2)_d + W^2 - |grad phi|^2) / 2.
TWOLAYER_VECTOR_CLONES void plane_surface_squares(int n, const double* ELEV, const double* ACROSS, const double* POTW,
                                                  double* __restrict SQUARES) {
  for (int j = 0; j < n; ++j) {
    SQUARES[2 * j] = square(ELEV[2 * j + 1]) + square(ACROSS[2 * j]);
    SQUARES[2 * j + 1] = square(POTW[2 * j + 1]);
  }
}
TWOLAYER_VECTOR_CLONES void add_plane_surface_nonlinear_terms(int n, const double* ELEV, const double* ACROSS,
                                                              const double* POTW, const double* SQUARES,
                                                              double* __restrict RATES) {
  for (int j = 0; j < n; ++j) {
    const double ex = ELEV[2 * j + 1], ey = ACROSS[2 * j];
    const double px = POTW[2 * j], py = ACROSS[2 * j + 1];
    const double w = POTW[2 * j + 1];
    const double grad2 = SQUARES[2 * j];
    RATES[2 * j] += w * grad2 - (px * ex + py * ey);
    RATES[2 * j + 1] += 0.5 * (SQUARES[2 * j + 1] * grad2 + (square(w) - (square(px) + square(py))));
  }
}

}  // namespace

void RIGHTS(const Params& P, const WavenumberTable& WKTAB, const ForcingGrid& G, double TIME, const State& y,
            const BoundaryValues& b, State& rates, Workspace& ws, State* forcing) {
  const Forcing& F = G.constants;
  const std::span<const cplx> ETA = y.ETA, POTFS = y.POTFS, VSURF = b.VSURF;
  const std::span<cplx> DETA = rates.ETA, DPOTFS = rates.POTFS;
  // Start-up rejects a source on the still interface level, which belongs to neither layer.
  assert(std::abs(F.YSRC) != P.HUPPER);
  const int n = P.points();
  const bool nonlinear = P.order() > 1;

  // Grid values, real fields two to a transform: the elevation with its slope, and the slope of
  // the potential with (for the nonlinear terms) the vertical velocity; at order 1 the slope of
  // the potential alone, through a transform of half the length.
  ScratchFrame frame(ws);
  const std::span<const double> k = WKTAB.kx;  // d/dx is i kx
  const bool plane = nonlinear && P.plane();
  const auto ELEV = frame.take();  // (eta, d eta/dx)
  const auto POTW = frame.take();  // (d phi/dx, W), or d phi/dx alone as N doubles
  const auto ACROSS = plane ? frame.take() : std::span<cplx>();  // (d eta/dy, d phi/dy) on a plane grid
  evolution::field_and_slope(P, ETA, k, ELEV);
  FAST(ws.fft, ELEV, +1.0);
  const auto phi_x = evolution::reals_of(POTW).first(static_cast<std::size_t>(n));
  if (nonlinear) {
    evolution::slope_and_field(P, POTFS, VSURF, k, POTW);
    FAST(ws.fft, POTW, +1.0);
    if (plane) {
      evolution::two_slopes(P, ETA, POTFS, WKTAB.ky, ACROSS);
      FAST(ws.fft, ACROSS, +1.0);
    }
  } else {
    const auto SLOPE = frame.take();
    const auto WORK = frame.take();
    evolution::slope_spectrum(P, POTFS, k, SLOPE);
    synthesise_real(P, ws.fft, SLOPE, phi_x, WORK);
  }

  // The forcing flow on the displaced surface. The source acts here only from the upper layer,
  // its image mirrored in the still interface level.
  const auto flow_store = frame.take();
  const auto flow_more = frame.take();
  const auto flow_reals = evolution::reals_of(flow_store);
  const evolution::FlowOnGrid flow{flow_reals.first(n), flow_reals.subspan(n, n),
                                   evolution::reals_of(flow_more).first(n)};
  if (evolution::source_in_upper_layer(P, F)) {
    evolution::source_flow_on_grid(P, F, G, TIME, P.HUPPER, ELEV, 0.0, flow);
  } else {
    evolution::stream_on_grid(P, F, flow);
  }

  // Nonlinear wave terms with W the surface vertical velocity:
  //   d eta/dt += W (eta_x^2)_d - phi_x eta_x,
  //   d phi/dt += ((W^2)_d (eta_x^2)_d + W^2 - phi_x^2) / 2,
  // the two squares that meet a third factor truncated to the kept band first.
  const auto SQUARES = frame.take();  // ((eta_x^2)_d, (W^2)_d)
  if (plane) {
    plane_surface_squares(n, interleaved(ELEV), interleaved(ACROSS), interleaved(POTW), interleaved(SQUARES));
    evolution::truncate_pair_on_grid(P, ws.fft, SQUARES);
  } else if (nonlinear) {
    surface_squares(n, interleaved(ELEV), interleaved(POTW), interleaved(SQUARES));
    evolution::truncate_pair_on_grid(P, ws.fft, SQUARES);
  }

  // The forcing terms of the kinematic (KF) and dynamic (DF) conditions, with the nonlinear terms
  // added on the grid, as one pair for one analysis.
  const auto RATES = frame.take();
  if (nonlinear) {
    surface_forcing_terms_from_pair(n, interleaved(ELEV), interleaved(POTW), flow.PT.data(), flow.U.data(),
                                    flow.V.data(), interleaved(RATES));
  } else {
    surface_forcing_terms_from_grid(n, interleaved(ELEV), phi_x.data(), flow.PT.data(), flow.U.data(), flow.V.data(),
                                    interleaved(RATES));
  }
  if (forcing != nullptr) {
    // The forcing terms alone, analysed from a copy before the wave terms join them.
    const auto TERMS = frame.take();
    std::copy(RATES.begin(), RATES.end(), TERMS.begin());
    analyse_pair(P, ws.fft, TERMS, forcing->ETA, forcing->POTFS);
  }
  if (plane) {
    add_plane_surface_nonlinear_terms(n, interleaved(ELEV), interleaved(ACROSS), interleaved(POTW),
                                      interleaved(SQUARES), interleaved(RATES));
  } else if (nonlinear) {
    add_surface_nonlinear_terms(n, interleaved(ELEV), interleaved(POTW), interleaved(SQUARES), interleaved(RATES));
  }

  // Linear wave terms, straight from the coefficients, and the grid terms added.
  for_each_kept(P, [&](int i) {
    DETA[i] = VSURF[i];
    DPOTFS[i] = -ETA[i];
  });
  analyse_pair_adding(P, ws.fft, RATES, DETA, DPOTFS);
}

}  // namespace twolayer
