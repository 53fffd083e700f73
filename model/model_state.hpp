#pragma once
// Every model array of a run, sized once from NDX (grid points) and NDP (perturbation order) and
// never resized: the state, the Runge-Kutta storage, the right-hand sides, the wavenumber table,
// the power tables, the modal coefficients, the evaluated boundary fields, the output copies and
// the pool of work arrays that the stage routines draw from. Everything starts at zero.

#include <vector>

#include "spectral/columns.hpp"
#include "spectral/params.hpp"
#include "spectral/scratch.hpp"

namespace twolayer {

struct ModelState {
  ModelState(int NDX, int NDP);

  // The state (coefficients) and the fixed lower boundary.
  std::vector<cplx> ETA, POTFS, ZETA, PSI, BOTTOM;

  // RKBASE: the state at the start of the step, columns ETA, POTFS, ZETA, PSI. RKETA..RKPSI: DT
  // times the time derivative of the named field, one column per stage.
  ColumnArray<cplx> RKBASE, RKETA, RKPOTFS, RKZETA, RKPSI;

  // Time derivatives of the four fields at the current stage.
  std::vector<cplx> DETA, DPOTFS, DZETA, DPSI;

  ColumnArray<double> WKTAB;                   // (NDX, 10)
  ColumnArray<double> ETAPOW, ZETAPOW, BOTPOW;  // grid powers of the elevations, (NDX, NDP)

  // Modal coefficients of both layers and their re-expansions, one column per order.
  ColumnArray<cplx> CUA, CUB, CLA, CLB, CSA, CSB, CBA, CBB, CDA, CDB, CPA, CPB, PSIB;

  // Potentials and vertical velocities on the boundaries.
  std::vector<cplx> VSURF, VUPI, PUPI, VLOI, PLOI;

  // Grid copies of ETA and ZETA for the unit-16 record.
  std::vector<cplx> OUTETA, OUTZETA;

  Scratch scratch;
};

}  // namespace twolayer
