#pragma once
// The boundary-value solution: the velocity potentials of both layers, one perturbation order at a
// time, from the surface potential POTFS and the interface variable PSI.
//
// Order J of the potentials is held as four coefficient families per Fourier mode (column J):
//   upper layer  phi_u = sum [CUA cosh(k(z+h1))/cosh(k h1) + CUB sinh(kz)/cosh(k h1)] e^{ikx}
//   lower layer  phi_l = sum [CLA cosh(k(z+h1+h2))/cosh(k h2) + CLB sinh(k(z+h1))/cosh(k h2)] e^{ikx}
// with h1 = HUPPER, h2 = HLOWER, z = 0 the still free surface. Re-expansions of the potentials
// about each still level, sum [A cosh(k s) + B sinh(k s)] e^{ikx} with s the height above it:
//   CSA/CSB  phi_u about z = 0;       CBA/CBB  phi_l about the bottom;
//   CDA/CDB  phi_u - phi_l about z = -h1;   CPA/CPB  phi_l - r phi_u about z = -h1.

#include <span>

#include "bvp/modal_coefficients.hpp"
#include "spectral/columns.hpp"
#include "spectral/params.hpp"
#include "spectral/wavenumbers.hpp"
#include "spectral/workspace.hpp"

namespace twolayer {

// The data of one order at the still levels.
struct OrderData {
  std::span<const cplx> BDPSI;  // phi_l - r phi_u at z = -h1
  std::span<const cplx> BDJMP;  // d/dz (phi_u - phi_l) at z = -h1
  std::span<const cplx> BDSRF;  // phi_u at z = 0
  std::span<const cplx> BDBOT;  // d/dz phi_l at the bottom
};

// Solves order JORD of the linear two-layer problem mode by mode in closed form:
//   phi_u = BDSRF at z = 0;  phi_l - r phi_u = BDPSI, d/dz(phi_u - phi_l) = BDJMP at z = -h1;
//   d/dz phi_l = BDBOT at the bottom.
// Writes column JORD of the upper, lower and surface pairs of C on the kept indices only.
void SOLVIE(const Params& P, int JORD, const WavenumberTable& WKTAB, const OrderData& data, ModalCoefficients& C);

// Dirichlet data of order JORD >= 2 at the interface (BVPPSI: potential phi_l - r phi_u, pair
// CPA/CPB, powers of zeta) and at the free surface (BVPPHIU: phi_u, pair CSA/CSB, powers of eta):
//   DATUM = - sum_{n=1}^{J-1} e^n/n! d^n/dz^n phi^(J-n), as a spectrum, zero in the truncated band.
void BVPPSI(const Params& P, const WavenumberTable& WKTAB, Columns<const double> ELEVPOW, int JORD, const ModePair& COEF,
            std::span<cplx> DATUM, Workspace& ws);
void BVPPHIU(const Params& P, const WavenumberTable& WKTAB, Columns<const double> ELEVPOW, int JORD, const ModePair& COEF,
             std::span<cplx> DATUM, Workspace& ws);

// The companion series with a horizontal derivative: DATUM = + sum_{p=1}^{J-1} e^p/p! times the
// spectrum i k^(p-1) COEFA (even p) or i k^p COEFB (odd p) of order J-p. Not used by BVP.
void BVPPHILZ(const Params& P, const WavenumberTable& WKTAB, Columns<const double> ELEVPOW, int JORD, const ModePair& COEF,
              std::span<cplx> DATUM, Workspace& ws);

// Neumann data of order JORD >= 2 on a boundary of elevation e (ELEVPOW its grid powers, ELEVSPEC
// its spectrum):
//   DATUM = e_x sum_{n=0}^{J-2} e^n/n! d_x d_z^n phi^(J-1-n) - sum_{n=1}^{J-1} e^n/n! d_z^{n+1} phi^(J-n).
void BVPPHI(const Params& P, const WavenumberTable& WKTAB, Columns<const double> ELEVPOW, std::span<const cplx> ELEVSPEC,
            int JORD, const ModePair& COEF, std::span<cplx> DATUM, Workspace& ws);

// One boundary as the expansion sees it: its elevation's spectrum and the grid powers of the
// elevation (column 1 the grid values, column j the j-th power).
struct Boundary {
  std::span<const cplx> spectrum;
  Columns<const double> powers;
};
struct Boundaries {
  Boundary surface, interface, bottom;
};

// All orders 1..P.order() into C: order 1 from POTFS and PSI, every higher order from the data
// that the lower orders and the boundaries' elevation powers give (the surface enters through its
// powers only).
void BVP(const Params& P, const WavenumberTable& WKTAB, std::span<const cplx> POTFS, std::span<const cplx> PSI,
         const Boundaries& boundaries, ModalCoefficients& C, Workspace& ws);

}  // namespace twolayer
