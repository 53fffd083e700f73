// Upper layer on the free surface z = eta, expanded about z = 0.

#include "fields/fields.hpp"
#include "fields/taylor_expansion.hpp"
#include "spectral/indexing.hpp"
#include "spectral/vector_kernels.hpp"

namespace twolayer {
namespace {

TWOLAYER_VECTOR_CLONES void surface_modes(int begin, int end, const double* cosh_u, const double* tanh_u,
                                          const double* CUA, const double* CUB, double* __restrict even,
                                          double* __restrict odd) {
  for (int i = begin; i < end; ++i) {
    const double sech = 1.0 / cosh_u[i];
    for (int part = 0; part < 2; ++part) {  // the real part, then the imaginary part
      const int p = 2 * i + part;
      even[p] = CUA[p];
      odd[p] = CUA[p] * tanh_u[i] + CUB[p] * sech;
    }
  }
}

// At z = 0 the cosh mode has value 1 and slope k*tanh(k*HUPPER); the sinh mode has value 0 and
// slope k/cosh(k*HUPPER). 1/cosh is taken first so that an infinite cosh of a deep layer gives 0.
void upper_layer_at_surface(const Params& P, const WavenumberTable& WKTAB, std::span<const cplx> CUA,
                            std::span<const cplx> CUB, std::span<cplx> even, std::span<cplx> odd) {
  for_each_kept_range(P, [&](int begin, int end) {
    surface_modes(begin, end, WKTAB.cosh_h1.data(), WKTAB.tanh_h1.data(), interleaved(CUA), interleaved(CUB),
                  interleaved(even), interleaved(odd));
  });
}

}  // namespace

void PHIS(const Params& P, const WavenumberTable& WKTAB, const ModePair& upper, Columns<const double> ETAPOW,
          std::span<cplx> PSURF, Workspace& ws) {
  expand_about_level(P, WKTAB, upper_layer_at_surface, 0, upper, ETAPOW, PSURF, ws);
}

void VELO(const Params& P, const WavenumberTable& WKTAB, const ModePair& upper, Columns<const double> ETAPOW,
          std::span<cplx> VSURF, Workspace& ws) {
  expand_about_level(P, WKTAB, upper_layer_at_surface, 1, upper, ETAPOW, VSURF, ws);
}

}  // namespace twolayer
