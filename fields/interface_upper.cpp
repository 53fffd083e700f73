// Upper layer on the interface z = -HUPPER + zeta, expanded about z = -HUPPER.

#include "fields/fields.hpp"
#include "fields/taylor_expansion.hpp"
#include "spectral/indexing.hpp"
#include "spectral/vector_kernels.hpp"

namespace twolayer {
namespace {

TWOLAYER_VECTOR_CLONES void upper_modes(int begin, int end, const double* cosh_u, const double* tanh_u,
                                        const double* CUA, const double* CUB, double* __restrict even,
                                        double* __restrict odd) {
  for (int i = begin; i < end; ++i) {
    const double sech = 1.0 / cosh_u[i];
    for (int part = 0; part < 2; ++part) {  // the real part, then the imaginary part
      const int p = 2 * i + part;
      even[p] = CUA[p] * sech - CUB[p] * tanh_u[i];
      odd[p] = CUB[p];
    }
  }
}

// At z = -HUPPER the cosh mode has value 1/cosh(k*HUPPER) and slope 0; the sinh mode has value
// -tanh(k*HUPPER) and slope k. A deep layer (infinite cosh) leaves only the sinh mode.
void upper_layer_at_interface(const Params& P, const WavenumberTable& WKTAB, std::span<const cplx> CUA,
                              std::span<const cplx> CUB, std::span<cplx> even, std::span<cplx> odd) {
  for_each_kept_range(P, [&](int begin, int end) {
    upper_modes(begin, end, WKTAB.cosh_h1.data(), WKTAB.tanh_h1.data(), interleaved(CUA), interleaved(CUB),
                interleaved(even), interleaved(odd));
  });
}

}  // namespace

void PHIU(const Params& P, const WavenumberTable& WKTAB, const ModePair& upper, Columns<const double> ZETAPOW,
          std::span<cplx> PUPI, Workspace& ws) {
  expand_about_level(P, WKTAB, upper_layer_at_interface, 0, upper, ZETAPOW, PUPI, ws);
}

void VELOU(const Params& P, const WavenumberTable& WKTAB, const ModePair& upper, Columns<const double> ZETAPOW,
          std::span<cplx> VUPI, Workspace& ws) {
  expand_about_level(P, WKTAB, upper_layer_at_interface, 1, upper, ZETAPOW, VUPI, ws);
}

}  // namespace twolayer
