// Upper layer on the free surface z = eta, expanded about z = 0.

#include "fields/fields.hpp"
#include "fields/taylor_expansion.hpp"
#include "spectral/indexing.hpp"

namespace twolayer {
namespace {

// At z = 0 the cosh mode has value 1 and slope k*tanh(k*HUPPER); the sinh mode has value 0 and
// slope k/cosh(k*HUPPER). 1/cosh is taken first so that an infinite cosh of a deep layer gives 0.
void upper_layer_at_surface(const Params& P, Columns<const double> WKTAB, std::span<const cplx> CUA,
                            std::span<const cplx> CUB, std::span<cplx> even, std::span<cplx> odd) {
  const auto cosh_u = WKTAB.column(4);
  const auto tanh_u = WKTAB.column(5);
  for_each_kept(P, [&](int i) {
    even[i] = CUA[i];
    odd[i] = CUA[i] * tanh_u[i] + CUB[i] * (1.0 / cosh_u[i]);
  });
}

}  // namespace

void PHIS(const Params& P, Columns<const cplx> CUA, Columns<const cplx> CUB, Columns<const double> ETAPOW,
          std::span<cplx> PSURF, Columns<const double> WKTAB, Scratch& scratch) {
  expand_about_level(P, upper_layer_at_surface, 0, CUA, CUB, ETAPOW, WKTAB, PSURF, scratch);
}

void VELO(const Params& P, Columns<const cplx> CUA, Columns<const cplx> CUB, Columns<const double> ETAPOW,
          std::span<cplx> VSURF, Columns<const double> WKTAB, Scratch& scratch) {
  expand_about_level(P, upper_layer_at_surface, 1, CUA, CUB, ETAPOW, WKTAB, VSURF, scratch);
}

}  // namespace twolayer
