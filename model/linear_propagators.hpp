#pragma once
// The linear two-layer operator, mode by mode, and the functions of it that the exponential
// Runge-Kutta scheme needs.
//
// Linearised about rest and carried by the uniform stream, each Fourier mode k of the state evolves
// by dy/dt = L(k) y, y = (ETA, POTFS, ZETA, PSI), with
//   dETA/dt  = K11 POTFS + K12 PSI + i k U ETA     dPOTFS/dt = -ETA + i k U POTFS
//   dZETA/dt = K21 POTFS + K22 PSI + i k U ZETA    dPSI/dt   = -(1 - r + T k^2) ZETA + i k U PSI
// (K the order-1 vertical velocities of the surface and the interface per unit potential, U the
// stream's speed toward -x, r = RHOR, T the interfacial tension), less the rate filter's damping
// nu(k) y of all four fields (model/spectral_filter.hpp; zero without it). Without the stream L = A;
// A^2 = -diag(M, G K) with M = K G, G = diag(1, 1 - r + T k^2), whose eigenvalues are the squared frequencies w_s^2 and w_i^2 of the
// two branches. With P_j and Q_j the projectors of M and G K onto w_j^2 and B_j = diag(P_j, Q_j),
//   f(h L) = sum_j [ (f(z_j+) + f(z_j-))/2 B_j + f[z_j+, z_j-] h A B_j ],  z_j+- = i h (k U +- w_j) - h nu,
// with f[.,.] the divided difference: a closed form mode by mode, no 4x4 eigen-solve, and only
// tanh and 1/cosh of k h, so deep layers stay finite. The mean mode is left to the explicit part
// (its L is taken as 0).

#include <array>
#include <span>
#include <vector>

#include "spectral/params.hpp"

namespace twolayer {

// A 4x4 matrix on (ETA, POTFS, ZETA, PSI), row after row.
using ModeMatrix = std::array<cplx, 16>;

// The matrices of one step h for every mode of half the spectrum (the other half holds their
// conjugates): on one row the modes k = 0 .. N/4 (mode k at element k); on a plane grid the
// columns kx = 0 .. NX/4 of every kept row, element[m] naming the element of mode m, its
// wavenumber |k| and its Doppler shift kx U. The operator L itself, its
// exponentials over h and h/2, and the coefficients of the exponential time-differencing
// fourth-order scheme of Cox and Matthews,
//   Q = h phi1(hL/2)/2,  F1 = h (phi1 - 3 phi2 + 4 phi3)(hL),  F2 = h (phi2 - 2 phi3)(hL),
//   F3 = h (4 phi3 - phi2)(hL),   phi_n(z) = sum_m z^m/(m + n)!.
struct LinearPropagators {
  // damping: nu per element (empty: none).
  LinearPropagators(const Params& P, double stream, double h, double tension = 0.0,
                    std::span<const double> damping = {});
  std::vector<ModeMatrix> L, E, E2, Q, F1, F2, F3;
  std::vector<int> element;
};

// The order-1 coupling of one mode of wavenumber q >= 0 (q > 0 for K): K, the vertical velocities
// (dETA/dt, dZETA/dt) per unit potential (POTFS, PSI), and G, the restoring factors of the two
// elevations (gravity 1, and 1 - r + T q^2 at the interface).
struct ModeCoupling {
  double K[2][2];
  double G[2];
};
ModeCoupling mode_coupling(const Params& P, double q, double tension);

// The two squared frequencies of the mode, the eigenvalues of M = K G, the surface branch's first
// (w_s^2 >= w_i^2), formed without cancellation: what the propagators and the wavemaker's train
// (model/wavemaker.hpp) both read.
std::array<double, 2> squared_frequencies(const Params& P, const ModeCoupling& c, double q);

// The two-layer energy of one mode in linear theory, per unit of the spectra's norm:
//   (r |ETA|^2 + G2 |ZETA|^2 + Re(r conj(POTFS) dETA/dt + conj(PSI) dZETA/dt)) / 2,
// the quadratic part of the Hamiltonian in the canonical pairs (ETA, r POTFS) and (ZETA, PSI).
double mode_energy(const ModeCoupling& c, double r, cplx eta, cplx potfs, cplx zeta, cplx psi);

// out = M in, for the four fields at element i.
inline void apply(const ModeMatrix& M, const cplx in[4], cplx out[4]) {
  for (int row = 0; row < 4; ++row)
    out[row] = M[4 * row] * in[0] + M[4 * row + 1] * in[1] + M[4 * row + 2] * in[2] + M[4 * row + 3] * in[3];
}

}  // namespace twolayer
