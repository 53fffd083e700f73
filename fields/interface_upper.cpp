// Upper layer on the interface z = -HUPPER + zeta, expanded about z = -HUPPER.

#include "fields/fields.hpp"
#include "fields/taylor_expansion.hpp"
#include "spectral/indexing.hpp"

namespace twolayer {
namespace {

// At z = -HUPPER the cosh mode has value 1/cosh(k*HUPPER) and slope 0; the sinh mode has value
// -tanh(k*HUPPER) and slope k. A deep layer (infinite cosh) leaves only the sinh mode.
void upper_layer_at_interface(const Params& P, Columns<const double> WKTAB, std::span<const cplx> CUA,
                              std::span<const cplx> CUB, std::span<cplx> even, std::span<cplx> odd) {
  const auto cosh_u = WKTAB.column(4);
  const auto tanh_u = WKTAB.column(5);
  for_each_kept(P, [&](int i) {
    even[i] = CUA[i] * (1.0 / cosh_u[i]) - CUB[i] * tanh_u[i];
    odd[i] = CUB[i];
  });
}

}  // namespace

void PHIU(const Params& P, Columns<const double> ZETAPOW, Columns<const double> WKTAB, Columns<const cplx> CUA,
          Columns<const cplx> CUB, std::span<cplx> PUPI, Scratch& scratch) {
  expand_about_level(P, upper_layer_at_interface, 0, CUA, CUB, ZETAPOW, WKTAB, PUPI, scratch);
}

void VELOU(const Params& P, Columns<const double> ZETAPOW, Columns<const double> WKTAB, Columns<const cplx> CUA,
           Columns<const cplx> CUB, std::span<cplx> VUPI, Scratch& scratch) {
  expand_about_level(P, upper_layer_at_interface, 1, CUA, CUB, ZETAPOW, WKTAB, VUPI, scratch);
}

}  // namespace twolayer
