// Lower layer on the interface z = -HUPPER + zeta, expanded about z = -HUPPER.

#include "fields/fields.hpp"
#include "fields/taylor_expansion.hpp"
#include "spectral/indexing.hpp"
#include "spectral/vector_kernels.hpp"

namespace twolayer {
namespace {

TWOLAYER_VECTOR_CLONES void lower_modes(int begin, int end, const double* cosh_l, const double* tanh_l,
                                        const double* CLA, const double* CLB, double* __restrict even,
                                        double* __restrict odd) {
  for (int i = begin; i < end; ++i) {
    const double sech = 1.0 / cosh_l[i];
    for (int part = 0; part < 2; ++part) {  // the real part, then the imaginary part
      const int p = 2 * i + part;
      even[p] = CLA[p];
      odd[p] = CLA[p] * tanh_l[i] + CLB[p] * sech;
    }
  }
}

// At z = -HUPPER the cosh mode (centred on the bottom) has value 1 and slope k*tanh(k*HLOWER);
// the sinh mode has value 0 and slope k/cosh(k*HLOWER). 1/cosh is taken first so that an
// infinite cosh of a deep layer gives 0.
void lower_layer_at_interface(const Params& P, const WavenumberTable& WKTAB, std::span<const cplx> CLA,
                              std::span<const cplx> CLB, std::span<cplx> even, std::span<cplx> odd) {
  for_each_kept_range(P, [&](int begin, int end) {
    lower_modes(begin, end, WKTAB.cosh_h2.data(), WKTAB.tanh_h2.data(), interleaved(CLA), interleaved(CLB),
                interleaved(even), interleaved(odd));
  });
}

}  // namespace

void PHIL(const Params& P, const WavenumberTable& WKTAB, const ModePair& lower, Columns<const double> ZETAPOW,
          std::span<cplx> PLOI, Workspace& ws) {
  expand_about_level(P, WKTAB, lower_layer_at_interface, 0, lower, ZETAPOW, PLOI, ws);
}

void VELOL(const Params& P, const WavenumberTable& WKTAB, const ModePair& lower, Columns<const double> ZETAPOW,
          std::span<cplx> VLOI, Workspace& ws) {
  expand_about_level(P, WKTAB, lower_layer_at_interface, 1, lower, ZETAPOW, VLOI, ws);
}

}  // namespace twolayer
