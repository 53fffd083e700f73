#pragma once
// The classical fourth-order Runge-Kutta scheme on the four state fields ETA, POTFS, ZETA, PSI.
// Per step: SUMA(1) saves the state y; at each stage s the right-hand side f is evaluated and
// UPFR(s) stores k_s = DT f; SUMA(2..4) form the next stage state y + k1/2, y + k2/2, y + k3; and
// SUMA(5) forms y + (k1 + 2 k2 + 2 k3 + k4)/6.

#include <span>

#include "spectral/columns.hpp"
#include "spectral/params.hpp"

namespace twolayer {

// Stage ISTAGE = 1..5 on the kept coefficients only: the truncated band of the fields is neither
// read nor written. RKBASE columns 1..4 hold ETA, POTFS, ZETA, PSI.
void SUMA(const Params& P, int ISTAGE, Columns<const cplx> RKETA, Columns<const cplx> RKPOTFS,
          Columns<const cplx> RKZETA, Columns<const cplx> RKPSI, Columns<cplx> RKBASE, std::span<cplx> ETA,
          std::span<cplx> POTFS, std::span<cplx> ZETA, std::span<cplx> PSI);

// Stores DT times the four time derivatives as stage column ISTAGE = 1..4, at every index of the
// grid (the truncated band included). The interface derivatives come first in the argument list.
void UPFR(const Params& P, int ISTAGE, Columns<cplx> RKETA, Columns<cplx> RKPOTFS, Columns<cplx> RKZETA,
          Columns<cplx> RKPSI, std::span<const cplx> DZETA, std::span<const cplx> DPSI, std::span<const cplx> DETA,
          std::span<const cplx> DPOTFS);

}  // namespace twolayer
