#include <span>

#include "bvp/bvp.hpp"
#include "spectral/indexing.hpp"
#include "spectral/vector_kernels.hpp"

namespace twolayer {
namespace {

// The wavenumber table columns the solution reads.
struct Geometry {
  const double* k;
  const double* c1;  // cosh(k h1)
  const double* t1;  // tanh(k h1)
  const double* c2;  // cosh(k h2)
  const double* t2;  // tanh(k h2)
};

// Modes begin .. end-1; the complex arrays as interleaved doubles (real part at 2i, imaginary part
// at 2i+1), every complex value scaled by real factors of its mode.
TWOLAYER_VECTOR_CLONES void solve_modes(int begin, int end, double r, Geometry g, const double* S, const double* Pd,
                                        const double* Q, const double* D, double* __restrict cua,
                                        double* __restrict cub, double* __restrict cla, double* __restrict clb,
                                        double* __restrict csa, double* __restrict csb) {
  for (int i = begin; i < end; ++i) {
    const double inv_k = 1.0 / g.k[i];
    const double inv_c1 = 1.0 / g.c1[i];
    const double inv_c2 = 1.0 / g.c2[i];
    const double inv_det = 1.0 / (1.0 + r * g.t1[i] * g.t2[i]);
    for (int part = 0; part < 2; ++part) {  // the real part, then the imaginary part
      const int p = 2 * i + part;
      const double bottom_flux = D[p] * inv_c2 * inv_k;  // D / (k c2)
      const double jump = Q[p] * inv_k;
      const double cub_p = (g.t2[i] * Pd[p] + r * g.t2[i] * S[p] * inv_c1 + bottom_flux + jump) * inv_det;
      cua[p] = S[p];
      cub[p] = cub_p;
      csa[p] = S[p];
      csb[p] = S[p] * g.t1[i] + cub_p * inv_c1;
      cla[p] = (Pd[p] + r * S[p] * inv_c1 - r * g.t1[i] * bottom_flux - r * g.t1[i] * jump) * inv_det;
      clb[p] = D[p] * inv_k;
    }
  }
}

}  // namespace

// Per mode the four still-level conditions read
//   CUA = S,  CLA - r (CUA/c1 - CUB t1) = P,  k CUB - k (CLA t2 + CLB/c2) = Q,  k CLB = D,
// with c = cosh(k h), t = tanh(k h). Their solution is written with 1/c only: for deep layers the
// table holds c = +inf, 1/c is then exactly 0 and every coefficient stays finite, where products
// of c1 and c2 would overflow.
//
// Every kept mode goes through the same arithmetic, without a branch, so that the loop runs in
// vector instructions; the mean mode, whose 1/k is infinite, is then given its own solution.
void SOLVIE(const Params& P, int JORD, const WavenumberTable& WKTAB, const OrderData& data, ModalCoefficients& C) {
  const auto& [BDPSI, BDJMP, BDSRF, BDBOT] = data;
  const double r = P.RHOR;
  const Geometry g{WKTAB.k.data(), WKTAB.cosh_h1.data(), WKTAB.tanh_h1.data(), WKTAB.cosh_h2.data(),
                   WKTAB.tanh_h2.data()};
  const auto cua = C.upper.A.column(JORD), cub = C.upper.B.column(JORD), cla = C.lower.A.column(JORD),
             clb = C.lower.B.column(JORD), csa = C.surface.A.column(JORD), csb = C.surface.B.column(JORD);
  // The data as plain locals: clang 14 (the fuzz build) cannot capture structured bindings in a
  // lambda.
  const auto srf = interleaved(BDSRF), psi = interleaved(BDPSI), jmp = interleaved(BDJMP), bot = interleaved(BDBOT);
  for_each_kept_range(P, [&](int begin, int end) {
    solve_modes(begin, end, r, g, srf, psi, jmp, bot, interleaved(cua), interleaved(cub), interleaved(cla),
                interleaved(clb), interleaved(csa), interleaved(csb));
  });

  // The mean mode: both potentials are constants, fixed by the two Dirichlet data. A mean vertical
  // velocity would be a net flux through the closed layers, so Q and D carry nothing.
  const cplx S = BDSRF[0];
  cua[0] = S;
  cub[0] = 0.0;
  cla[0] = r * S + BDPSI[0];
  clb[0] = 0.0;
  csa[0] = S;
  csb[0] = 0.0;
}

}  // namespace twolayer
