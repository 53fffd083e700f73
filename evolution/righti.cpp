// Interface right-hand sides: the kinematic condition of the upper layer on z = -HUPPER + zeta and
// the difference of the two layers' Bernoulli equations (the upper one weighted by the density
// ratio, so that the interface pressure drops out), with the forcing flow of each layer taken on
// the displaced interface.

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
// imaginary part at 2j+1): DISP holds (zeta, zeta_x), SLOPES (phi_ux, phi_lx), VELS (Wu, Wl),
// SQUARES ((zeta_x^2)_d, (Wl^2 - rho Wu^2)_d).

// The forcing flow of one layer on the grid.
struct LayerFlow {
  const double* PT;
  const double* U;
  const double* V;
};

// KI = VU - zeta_x UU and DI = rho UU phi_ux - UL phi_lx - ((UL^2 + VL^2) - rho (UU^2 + VU^2))/2
// - (PTL - rho PTU), as real grid values (N doubles each). The flow of a layer is read at
// [stride j]: stride 1 for the layer with the source (values on the grid), stride 0 for the
// other one (the stream's three constants). One body, compiled into each variant.
template <int up_stride, int lo_stride>
inline __attribute__((always_inline)) void interface_terms(int n, double rho, const double* DISP, const double* SLOPES,
                                                           LayerFlow up, LayerFlow lo, double* __restrict KI,
                                                           double* __restrict DI) {
  for (int j = 0; j < n; ++j) {
    const double zx = DISP[2 * j + 1];
    const double ux = SLOPES[2 * j];
    const double lx = SLOPES[2 * j + 1];
    const double UU = up.U[up_stride * j], VU = up.V[up_stride * j], PTU = up.PT[up_stride * j];
    const double UL = lo.U[lo_stride * j], VL = lo.V[lo_stride * j], PTL = lo.PT[lo_stride * j];
    KI[j] = VU - zx * UU;
    DI[j] = rho * UU * ux - UL * lx - 0.5 * ((UL * UL + VL * VL) - rho * (UU * UU + VU * VU)) - (PTL - rho * PTU);
  }
}
TWOLAYER_VECTOR_CLONES void interface_forcing_terms_source_above(int n, double rho, const double* DISP,
                                                                 const double* SLOPES, LayerFlow up, LayerFlow lo,
                                                                 double* __restrict KI, double* __restrict DI) {
  interface_terms<1, 0>(n, rho, DISP, SLOPES, up, lo, KI, DI);
}
TWOLAYER_VECTOR_CLONES void interface_forcing_terms_source_below(int n, double rho, const double* DISP,
                                                                 const double* SLOPES, LayerFlow up, LayerFlow lo,
                                                                 double* __restrict KI, double* __restrict DI) {
  interface_terms<0, 1>(n, rho, DISP, SLOPES, up, lo, KI, DI);
}

// The two products that meet a third factor, before their truncation: zeta_x^2 and
// Wl^2 - rho Wu^2.
TWOLAYER_VECTOR_CLONES void interface_squares(int n, double rho, const double* DISP, const double* VELS,
                                              double* __restrict SQUARES) {
  for (int j = 0; j < n; ++j) {
    SQUARES[2 * j] = square(DISP[2 * j + 1]);
    SQUARES[2 * j + 1] = square(VELS[2 * j + 1]) - rho * square(VELS[2 * j]);
  }
}

// KI += Wu (zeta_x^2)_d - phi_ux zeta_x,
// DI += ((Wl^2 - rho Wu^2)_d (zeta_x^2)_d + rho phi_ux^2 - phi_lx^2 + Wl^2 - rho Wu^2) / 2.
TWOLAYER_VECTOR_CLONES void add_interface_nonlinear_terms(int n, double rho, const double* DISP, const double* SLOPES,
                                                          const double* VELS, const double* SQUARES,
                                                          double* __restrict KI, double* __restrict DI) {
  for (int j = 0; j < n; ++j) {
    const double zx = DISP[2 * j + 1];
    const double ux = SLOPES[2 * j];
    const double lx = SLOPES[2 * j + 1];
    const double wu = VELS[2 * j];
    const double wl = VELS[2 * j + 1];
    const double zx2 = SQUARES[2 * j];
    const double G = (rho * square(ux) - square(lx)) + square(wl) - rho * square(wu);
    KI[j] += wu * zx2 - ux * zx;
    DI[j] += 0.5 * (SQUARES[2 * j + 1] * zx2 + G);
  }
}

// A plane grid's nonlinear terms, with the slopes across: ACROSS ((phi_uy, phi_ly)) and ZY
// (zeta_y, plain doubles): the products (|grad zeta|^2, Wl^2 - rho Wu^2) before their truncation, and
// KI += Wu (|grad zeta|^2)_d - grad phi_u . grad zeta,
// DI += ((Wl^2 - rho Wu^2)_d (|grad zeta|^2)_d + rho |grad phi_u|^2 - |grad phi_l|^2 + Wl^2 - rho Wu^2) / 2.
TWOLAYER_VECTOR_CLONES void plane_interface_squares(int n, double rho, const double* DISP, const double* ZY,
                                                    const double* VELS, double* __restrict SQUARES) {
  for (int j = 0; j < n; ++j) {
    SQUARES[2 * j] = square(DISP[2 * j + 1]) + square(ZY[j]);
    SQUARES[2 * j + 1] = square(VELS[2 * j + 1]) - rho * square(VELS[2 * j]);
  }
}
TWOLAYER_VECTOR_CLONES void add_plane_interface_nonlinear_terms(int n, double rho, const double* DISP,
                                                                const double* ZY, const double* SLOPES,
                                                                const double* ACROSS, const double* VELS,
                                                                const double* SQUARES, double* __restrict KI,
                                                                double* __restrict DI) {
  for (int j = 0; j < n; ++j) {
    const double zx = DISP[2 * j + 1], zy = ZY[j];
    const double ux = SLOPES[2 * j], uy = ACROSS[2 * j];
    const double lx = SLOPES[2 * j + 1], ly = ACROSS[2 * j + 1];
    const double wu = VELS[2 * j];
    const double wl = VELS[2 * j + 1];
    const double grad2 = SQUARES[2 * j];
    const double G = (rho * (square(ux) + square(uy)) - (square(lx) + square(ly))) + square(wl) - rho * square(wu);
    KI[j] += wu * grad2 - (ux * zx + uy * zy);
    DI[j] += 0.5 * (SQUARES[2 * j + 1] * grad2 + G);
  }
}

}  // namespace

void RIGHTI(const Params& P, const WavenumberTable& WKTAB, const ForcingGrid& G, double TIME, const State& y,
            const BoundaryValues& b, State& rates, Workspace& ws, State* forcing) {
  const Forcing& F = G.constants;
  const std::span<const cplx> ZETA = y.ZETA, VUPI = b.VUPI, VLOI = b.VLOI, PUPI = b.PUPI, PLOI = b.PLOI;
  const std::span<cplx> DZETA = rates.ZETA, DPSI = rates.PSI;
  // Start-up rejects a source on the still interface level, which belongs to neither layer.
  assert(std::abs(F.YSRC) != P.HUPPER);
  const int n = P.points();
  const double rho = P.RHOR;
  const bool nonlinear = P.order() > 1;

  // Grid values, real fields two to a transform: the displacement with its slope, the slopes of
  // the two potentials, and (for the nonlinear terms) the two vertical velocities.
  ScratchFrame frame(ws);
  const std::span<const double> k = WKTAB.kx;  // d/dx is i kx
  const bool plane = nonlinear && P.plane();
  const auto DISP = frame.take();    // (zeta, d zeta/dx)
  const auto SLOPES = frame.take();  // (d phi_u/dx, d phi_l/dx)
  evolution::field_and_slope(P, ZETA, k, DISP);
  FAST(ws.fft, DISP, +1.0);
  evolution::two_slopes(P, PUPI, PLOI, k, SLOPES);
  FAST(ws.fft, SLOPES, +1.0);
  const auto VELS = frame.take();  // (W_u, W_l)
  if (nonlinear) synthesise_pair(P, ws.fft, VUPI, VLOI, VELS);
  // A plane grid's slopes across: (d phi_u/dy, d phi_l/dy) as a pair, d zeta/dy alone.
  const auto ACROSS = plane ? frame.take() : std::span<cplx>();
  const auto ZY = plane ? frame.take() : std::span<cplx>();
  const auto zy = evolution::reals_of(ZY).first(plane ? static_cast<std::size_t>(n) : 0);
  if (plane) {
    evolution::two_slopes(P, PUPI, PLOI, WKTAB.ky, ACROSS);
    FAST(ws.fft, ACROSS, +1.0);
    const auto SLOPE = frame.take();
    evolution::slope_spectrum(P, ZETA, WKTAB.ky, SLOPE);
    synthesise_real(P, ws.fft, SLOPE, zy, {});  // a plane's real transform needs no room of ours
  }

  // The forcing flow of each layer on the displaced interface: the layer that holds the source
  // feels source, image and stream, the other one the stream alone. The image is mirrored in the
  // still interface level for a source above it, in the bottom for a source below it.
  const auto flow_store = frame.take();
  const auto flow_more = frame.take();
  const auto flow_reals = evolution::reals_of(flow_store);
  const evolution::FlowOnGrid source{flow_reals.first(n), flow_reals.subspan(n, n),
                                     evolution::reals_of(flow_more).first(n)};
  const double stream[3] = {0.0, -F.USTRM, 0.0};  // PT, U, V of the stream alone
  const LayerFlow stream_flow{&stream[0], &stream[1], &stream[2]};
  const LayerFlow source_flow{source.PT.data(), source.U.data(), source.V.data()};
  const bool source_above = evolution::source_in_upper_layer(P, F);
  const double mirror_depth = source_above ? P.HUPPER : P.HUPPER + P.HLOWER;
  evolution::source_flow_on_grid(P, F, G, TIME, mirror_depth, DISP, -P.HUPPER, source);

  // Nonlinear wave terms with Wu, Wl the vertical velocities of the two layers:
  //   d zeta/dt += Wu (zeta_x^2)_d - phi_ux zeta_x,
  //   d psi/dt  += ((Wl^2 - rho Wu^2)_d (zeta_x^2)_d + rho phi_ux^2 - phi_lx^2 + Wl^2 - rho Wu^2) / 2,
  // the two factors that meet a third truncated to the kept band first.
  const auto SQUARES = frame.take();  // ((zeta_x^2)_d, (Wl^2 - rho Wu^2)_d)
  if (plane) {
    plane_interface_squares(n, rho, interleaved(DISP), zy.data(), interleaved(VELS), interleaved(SQUARES));
    evolution::truncate_pair_on_grid(P, ws.fft, SQUARES);
  } else if (nonlinear) {
    interface_squares(n, rho, interleaved(DISP), interleaved(VELS), interleaved(SQUARES));
    evolution::truncate_pair_on_grid(P, ws.fft, SQUARES);
  }

  // The kinematic (KI) and dynamic (DI) terms on the grid. They are analysed one at a time, each
  // through a transform of half the length: the rounding of the larger dynamic terms stays out of
  // the kinematic ones, which vanish exactly where the forcing has no normal velocity.
  const auto KI = frame.take();
  const auto DI = frame.take();
  const auto ki = evolution::reals_of(KI).first(static_cast<std::size_t>(n));
  const auto di = evolution::reals_of(DI).first(static_cast<std::size_t>(n));
  if (source_above) {
    interface_forcing_terms_source_above(n, rho, interleaved(DISP), interleaved(SLOPES), source_flow, stream_flow,
                                         ki.data(), di.data());
  } else {
    interface_forcing_terms_source_below(n, rho, interleaved(DISP), interleaved(SLOPES), stream_flow, source_flow,
                                         ki.data(), di.data());
  }
  if (forcing != nullptr) {
    // The forcing terms alone, as one pair (KI, DI) analysed from a copy before the wave terms join them.
    const auto TERMS = frame.take();
    for (int j = 0; j < n; ++j) TERMS[static_cast<std::size_t>(j)] = cplx(ki[static_cast<std::size_t>(j)], di[static_cast<std::size_t>(j)]);
    analyse_pair(P, ws.fft, TERMS, forcing->ZETA, forcing->PSI);
  }
  if (plane) {
    add_plane_interface_nonlinear_terms(n, rho, interleaved(DISP), zy.data(), interleaved(SLOPES),
                                        interleaved(ACROSS), interleaved(VELS), interleaved(SQUARES), ki.data(),
                                        di.data());
  } else if (nonlinear) {
    add_interface_nonlinear_terms(n, rho, interleaved(DISP), interleaved(SLOPES), interleaved(VELS),
                                  interleaved(SQUARES), ki.data(), di.data());
  }
  // The two spectra, into arrays done with.
  analyse_real(P, ws.fft, ki, DISP);
  analyse_real(P, ws.fft, di, SLOPES);

  // Linear wave terms, straight from the coefficients, and the grid terms added.
  for_each_kept(P, [&](int i) {
    DZETA[i] = VUPI[i] + DISP[i];
    DPSI[i] = -(1.0 - rho) * ZETA[i] + SLOPES[i];
  });
}

}  // namespace twolayer
