#include "model/stage_chain.hpp"

#include "bvp/bvp.hpp"
#include "model/boundary_powers.hpp"
#include "model/conditioning.hpp"
#include "model/runge_kutta.hpp"
#include "evolution/evolution.hpp"
#include "fields/fields.hpp"
#include "spectral/real_transform.hpp"

namespace twolayer {
namespace {

// The modal coefficients of both layers, once the power tables hold the current elevations.
void solve_potentials(const Params& P, ModelState& S) {
  BVP(P, S.POTFS, S.PSI, S.ETAPOW, S.ZETAPOW, S.BOTPOW, S.WKTAB, S.ETA, S.ZETA, S.BOTTOM, S.PSIB, S.CUA, S.CUB, S.CLA,
      S.CLB, S.CSA, S.CBA, S.CSB, S.CBB, S.CDA, S.CDB, S.CPA, S.CPB, S.scratch);
}

// BVP to RIGHTS, once the power tables hold the current elevations.
void evaluate_from_powers(const Params& P, const Forcing& F, const ForcingGrid& G, double TIME, ModelState& S) {
  solve_potentials(P, S);
  VELOU(P, S.ZETAPOW, S.WKTAB, S.CUA, S.CUB, S.VUPI, S.scratch);
  VELOL(P, S.ZETAPOW, S.WKTAB, S.CLA, S.CLB, S.VLOI, S.scratch);
  PHIU(P, S.ZETAPOW, S.WKTAB, S.CUA, S.CUB, S.PUPI, S.scratch);
  PHIL(P, S.ZETAPOW, S.WKTAB, S.CLA, S.CLB, S.PLOI, S.scratch);
  RIGHTI(P, S.DZETA, S.DPSI, S.ZETA, S.VUPI, S.VLOI, S.PUPI, S.PLOI, S.WKTAB, F, G, TIME, S.scratch);
  VELO(P, S.CUA, S.CUB, S.ETAPOW, S.VSURF, S.WKTAB, S.scratch);
  RIGHTS(P, S.DETA, S.DPOTFS, S.ETA, S.POTFS, S.VSURF, S.WKTAB, F, G, TIME, S.scratch);
}

}  // namespace

StageTables prepare_stages(const Params& P, const Forcing& F, bool window, ModelState& S) {
  StageTables T;
  if (window) {
    T.WINDOW.resize(static_cast<std::size_t>(P.points()));
    fill_window(P, T.WINDOW);
  }
  T.forcing = ForcingGrid(P, F);
  prepare_real_transforms(P);
  elevation_powers(P, S.BOTTOM, S.BOTPOW, S.scratch);
  return T;
}

void evaluate_rates(const Params& P, const Forcing& F, const StageTables& T, double TIME, ModelState& S) {
  if (P.order() > 1) moving_boundary_powers(P, S.ETA, S.ZETA, S.ETAPOW, S.ZETAPOW, S.scratch);
  evaluate_from_powers(P, F, T.forcing, TIME, S);
}

void evaluate_rates(const Params& P, const Forcing& F, double TIME, ModelState& S) {
  FRES(P, S.ETA, S.ZETA, S.BOTTOM, S.ETAPOW, S.ZETAPOW, S.BOTPOW, S.scratch);
  evaluate_from_powers(P, F, ForcingGrid(P, F), TIME, S);
}

void evaluate_surface_velocity(const Params& P, ModelState& S) {
  FRES(P, S.ETA, S.ZETA, S.BOTTOM, S.ETAPOW, S.ZETAPOW, S.BOTPOW, S.scratch);
  solve_potentials(P, S);
  VELO(P, S.CUA, S.CUB, S.ETAPOW, S.VSURF, S.WKTAB, S.scratch);
}

void run_stage(const Params& P, const Forcing& F, const StageTables& T, int ISTAGE, double& TIME, ModelState& S) {
  // The window shapes the solution at stage 1 only, where SUMA saves the conditioned state. At
  // stages 2 to 4 SUMA rewrites every kept coefficient of the four fields, so the only lasting
  // effect of the conditioning there is the cleared band: the window and its transforms are
  // skipped at those stages (a deliberate departure from conditioning every stage alike, with
  // identical results).
  condition_state(P, ISTAGE == 1 ? std::span<const double>(T.WINDOW) : std::span<const double>(), S.ETA, S.POTFS,
                  S.ZETA, S.PSI);
  if (ISTAGE == 2 || ISTAGE == 4) TIME += P.DT * 0.5;
  SUMA(P, ISTAGE, S.RKETA, S.RKPOTFS, S.RKZETA, S.RKPSI, S.RKBASE, S.ETA, S.POTFS, S.ZETA, S.PSI);
  evaluate_rates(P, F, T, TIME, S);
  UPFR(P, ISTAGE, S.RKETA, S.RKPOTFS, S.RKZETA, S.RKPSI, S.DZETA, S.DPSI, S.DETA, S.DPOTFS);
}

}  // namespace twolayer
