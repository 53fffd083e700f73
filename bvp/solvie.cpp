#include <span>

#include "bvp/bvp.hpp"
#include "spectral/indexing.hpp"

namespace twolayer {

// Per mode the four still-level conditions read
//   CUA = S,  CLA - r (CUA/c1 - CUB t1) = P,  k CUB - k (CLA t2 + CLB/c2) = Q,  k CLB = D,
// with c = cosh(k h), t = tanh(k h). Their solution is written with 1/c only: for deep layers the
// table holds c = +inf, 1/c is then exactly 0 and every coefficient stays finite, where products
// of c1 and c2 would overflow.
void SOLVIE(const Params& P, int JORD, Columns<const double> WKTAB, std::span<const cplx> BDPSI,
            std::span<const cplx> BDJMP, std::span<const cplx> BDSRF, std::span<const cplx> BDBOT, Columns<cplx> CUA,
            Columns<cplx> CUB, Columns<cplx> CLA, Columns<cplx> CLB, Columns<cplx> CSA, Columns<cplx> CSB) {
  const double r = P.RHOR;
  const auto k = WKTAB.column(1);
  const auto c1 = WKTAB.column(4);
  const auto t1 = WKTAB.column(5);
  const auto c2 = WKTAB.column(8);
  const auto t2 = WKTAB.column(9);
  const auto cua = CUA.column(JORD);
  const auto cub = CUB.column(JORD);
  const auto cla = CLA.column(JORD);
  const auto clb = CLB.column(JORD);
  const auto csa = CSA.column(JORD);
  const auto csb = CSB.column(JORD);

  for_each_kept(P, [&](int i) {
    const cplx S = BDSRF[i];
    const cplx Pd = BDPSI[i];
    if (k[i] == 0.0) {
      // The mean mode: both potentials are constants, fixed by the two Dirichlet data. A mean
      // vertical velocity would be a net flux through the closed layers, so Q and D carry nothing.
      cua[i] = S;
      cub[i] = 0.0;
      cla[i] = r * S + Pd;
      clb[i] = 0.0;
      csa[i] = S;
      csb[i] = 0.0;
      return;
    }
    const cplx Q = BDJMP[i];
    const cplx D = BDBOT[i];
    const double inv_k = 1.0 / k[i];
    const double inv_c1 = 1.0 / c1[i];
    const double inv_c2 = 1.0 / c2[i];
    const double inv_det = 1.0 / (1.0 + r * t1[i] * t2[i]);
    const cplx bottom_flux = D * inv_c2 * inv_k;  // D / (k c2)
    const cplx jump = Q * inv_k;

    cua[i] = S;
    cub[i] = (t2[i] * Pd + r * t2[i] * S * inv_c1 + bottom_flux + jump) * inv_det;
    csa[i] = S;
    csb[i] = S * t1[i] + cub[i] * inv_c1;
    cla[i] = (Pd + r * S * inv_c1 - r * t1[i] * bottom_flux - r * t1[i] * jump) * inv_det;
    clb[i] = D * inv_k;
  });
}

}  // namespace twolayer
