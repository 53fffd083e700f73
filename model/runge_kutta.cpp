#include "model/runge_kutta.hpp"

#include <array>
#include <cassert>

#include "spectral/indexing.hpp"

namespace twolayer {

void SUMA(const Params& P, int ISTAGE, Columns<const cplx> RKETA, Columns<const cplx> RKPOTFS,
          Columns<const cplx> RKZETA, Columns<const cplx> RKPSI, Columns<cplx> RKBASE, std::span<cplx> ETA,
          std::span<cplx> POTFS, std::span<cplx> ZETA, std::span<cplx> PSI) {
  assert(ISTAGE >= 1 && ISTAGE <= 5);
  const std::array<std::span<cplx>, 4> fields{ETA, POTFS, ZETA, PSI};
  const std::array<Columns<const cplx>, 4> increments{RKETA, RKPOTFS, RKZETA, RKPSI};

  for (int b = 1; b <= 4; ++b) {
    const std::span<cplx> X = fields[static_cast<std::size_t>(b - 1)];
    const Columns<const cplx> R = increments[static_cast<std::size_t>(b - 1)];
    const std::span<cplx> base = RKBASE.column(b);
    switch (ISTAGE) {
      case 1:
        for_each_kept(P, [&](int i) { base[i] = X[i]; });
        break;
      case 2:
      case 3:
      case 4: {
        const double c = ISTAGE == 4 ? 1.0 : 0.5;
        const std::span<const cplx> k = R.column(ISTAGE - 1);
        for_each_kept(P, [&](int i) { X[i] = c * k[i] + base[i]; });
        break;
      }
      default: {
        const std::span<const cplx> k1 = R.column(1), k2 = R.column(2), k3 = R.column(3), k4 = R.column(4);
        for_each_kept(P, [&](int i) { X[i] = ((k2[i] + k3[i]) * 2.0 + k1[i] + k4[i]) / 6.0 + base[i]; });
        break;
      }
    }
  }
}

void UPFR(const Params& P, int ISTAGE, Columns<cplx> RKETA, Columns<cplx> RKPOTFS, Columns<cplx> RKZETA,
          Columns<cplx> RKPSI, std::span<const cplx> DZETA, std::span<const cplx> DPSI, std::span<const cplx> DETA,
          std::span<const cplx> DPOTFS) {
  assert(ISTAGE >= 1 && ISTAGE <= 4);
  const std::span<cplx> keta = RKETA.column(ISTAGE), kpotfs = RKPOTFS.column(ISTAGE);
  const std::span<cplx> kzeta = RKZETA.column(ISTAGE), kpsi = RKPSI.column(ISTAGE);
  const int n = P.points();
  for (int i = 0; i < n; ++i) {
    keta[i] = P.DT * DETA[i];
    kpotfs[i] = P.DT * DPOTFS[i];
    kzeta[i] = P.DT * DZETA[i];
    kpsi[i] = P.DT * DPSI[i];
  }
}

}  // namespace twolayer
