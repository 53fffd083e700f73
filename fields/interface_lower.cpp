// Lower layer on the interface z = -HUPPER + zeta, expanded about z = -HUPPER.

#include "fields/fields.hpp"
#include "fields/taylor_expansion.hpp"
#include "spectral/indexing.hpp"

namespace twolayer {
namespace {

// At z = -HUPPER the cosh mode (centred on the bottom) has value 1 and slope k*tanh(k*HLOWER);
// the sinh mode has value 0 and slope k/cosh(k*HLOWER). 1/cosh is taken first so that an
// infinite cosh of a deep layer gives 0.
void lower_layer_at_interface(const Params& P, Columns<const double> WKTAB, std::span<const cplx> CLA,
                              std::span<const cplx> CLB, std::span<cplx> even, std::span<cplx> odd) {
  const auto cosh_l = WKTAB.column(8);
  const auto tanh_l = WKTAB.column(9);
  for_each_kept(P, [&](int i) {
    even[i] = CLA[i];
    odd[i] = CLA[i] * tanh_l[i] + CLB[i] * (1.0 / cosh_l[i]);
  });
}

}  // namespace

void PHIL(const Params& P, Columns<const double> ZETAPOW, Columns<const double> WKTAB, Columns<const cplx> CLA,
          Columns<const cplx> CLB, std::span<cplx> PLOI, Scratch& scratch) {
  expand_about_level(P, lower_layer_at_interface, 0, CLA, CLB, ZETAPOW, WKTAB, PLOI, scratch);
}

void VELOL(const Params& P, Columns<const double> ZETAPOW, Columns<const double> WKTAB, Columns<const cplx> CLA,
           Columns<const cplx> CLB, std::span<cplx> VLOI, Scratch& scratch) {
  expand_about_level(P, lower_layer_at_interface, 1, CLA, CLB, ZETAPOW, WKTAB, VLOI, scratch);
}

}  // namespace twolayer
