/*
 * Builds every model array once. Single fields have NDX elements, the Runge-Kutta arrays have
 * kStages columns, WKTAB has kTableColumns columns, and the power and modal tables have one column
 * per order NDP.
 */
#include "model/model_state.hpp"

#include <cstddef>

namespace twolayer {
namespace {

// One column per stage in RKETA..RKPSI, and the same count gives RKBASE its four state columns.
constexpr int kStages = 4;
constexpr int kTableColumns = 10;

}  // namespace

// Every later member takes its length from ETA.size(), which only works because ETA is declared,
// and so built, before all of them; reordering the declarations would read ETA before it exists.
ModelState::ModelState(int NDX, int NDP)
    : ETA(static_cast<std::size_t>(NDX)),
      POTFS(ETA.size()),
      ZETA(ETA.size()),
      PSI(ETA.size()),
      BOTTOM(ETA.size()),
      RKBASE(ETA.size(), kStages),
      RKETA(ETA.size(), kStages),
      RKPOTFS(ETA.size(), kStages),
      RKZETA(ETA.size(), kStages),
      RKPSI(ETA.size(), kStages),
      DETA(ETA.size()),
      DPOTFS(ETA.size()),
      DZETA(ETA.size()),
      DPSI(ETA.size()),
      WKTAB(ETA.size(), kTableColumns),
      ETAPOW(ETA.size(), NDP),
      ZETAPOW(ETA.size(), NDP),
      BOTPOW(ETA.size(), NDP),
      CUA(ETA.size(), NDP),
      CUB(ETA.size(), NDP),
      CLA(ETA.size(), NDP),
      CLB(ETA.size(), NDP),
      CSA(ETA.size(), NDP),
      CSB(ETA.size(), NDP),
      CBA(ETA.size(), NDP),
      CBB(ETA.size(), NDP),
      CDA(ETA.size(), NDP),
      CDB(ETA.size(), NDP),
      CPA(ETA.size(), NDP),
      CPB(ETA.size(), NDP),
      PSIB(ETA.size(), NDP),
      VSURF(ETA.size()),
      VUPI(ETA.size()),
      PUPI(ETA.size()),
      VLOI(ETA.size()),
      PLOI(ETA.size()),
      OUTETA(ETA.size()),
      OUTZETA(ETA.size()),
      scratch(ETA.size()) {}

}  // namespace twolayer
