/*
 * Implements the two evaluation chains: the full one of a Runge-Kutta stage, and a shortened one
 * that stops at the surface velocity. Both begin with FRES and then BVP, because every later
 * routine reads the powers and modal coefficients these two write.
 */
#include "driver/stage_chain.hpp"

#include "bvp/bvp.hpp"
#include "driver/boundary_powers.hpp"
#include "evolution/evolution.hpp"
#include "fields/fields.hpp"

namespace twolayer {

void evaluate_rates(const Params& P, const Forcing& F, double TIME, ModelState& S) {
  FRES(P, S.ETA, S.ZETA, S.BOTTOM, S.ETAPOW, S.ZETAPOW, S.BOTPOW, S.scratch);
  BVP(P, S.POTFS, S.PSI, S.ETAPOW, S.ZETAPOW, S.BOTPOW, S.WKTAB, S.ETA, S.ZETA, S.BOTTOM, S.PSIB, S.CUA, S.CUB, S.CLA,
      S.CLB, S.CSA, S.CBA, S.CSB, S.CBB, S.CDA, S.CDB, S.CPA, S.CPB, S.scratch);
  VELOU(P, S.ZETAPOW, S.WKTAB, S.CUA, S.CUB, S.VUPI, S.scratch);
  VELOL(P, S.ZETAPOW, S.WKTAB, S.CLA, S.CLB, S.VLOI, S.scratch);
  PHIU(P, S.ZETAPOW, S.WKTAB, S.CUA, S.CUB, S.PUPI, S.scratch);
  PHIL(P, S.ZETAPOW, S.WKTAB, S.CLA, S.CLB, S.PLOI, S.scratch);
  // RIGHTI reads all four interface values, so it must come after VELOU, VELOL, PHIU and PHIL.
  RIGHTI(P, S.DZETA, S.DPSI, S.ZETA, S.VUPI, S.VLOI, S.PUPI, S.PLOI, S.WKTAB, F, TIME, S.scratch);
  VELO(P, S.CUA, S.CUB, S.ETAPOW, S.VSURF, S.WKTAB, S.scratch);
  RIGHTS(P, S.DETA, S.DPOTFS, S.ETA, S.POTFS, S.VSURF, S.WKTAB, F, TIME, S.scratch);
}

void evaluate_surface_velocity(const Params& P, ModelState& S) {
  FRES(P, S.ETA, S.ZETA, S.BOTTOM, S.ETAPOW, S.ZETAPOW, S.BOTPOW, S.scratch);
  BVP(P, S.POTFS, S.PSI, S.ETAPOW, S.ZETAPOW, S.BOTPOW, S.WKTAB, S.ETA, S.ZETA, S.BOTTOM, S.PSIB, S.CUA, S.CUB, S.CLA,
      S.CLB, S.CSA, S.CBA, S.CSB, S.CBB, S.CDA, S.CDB, S.CPA, S.CPB, S.scratch);
  // Only VELO follows, so the interface arrays and the rates keep whatever they held before.
  VELO(P, S.CUA, S.CUB, S.ETAPOW, S.VSURF, S.WKTAB, S.scratch);
}

}  // namespace twolayer
