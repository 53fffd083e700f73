#include "spectral/smoothing.hpp"

#include <cmath>

#include "spectral/indexing.hpp"

namespace twolayer {

void SMOT(const Params& P, double FAC, std::span<cplx> SPEC1, std::span<cplx> SPEC2, const WavenumberTable& WKTAB) {
  const std::span<const double> k = WKTAB.k;
  const double cutoff = FAC * k[static_cast<std::size_t>(last_positive(P))];
  // Every element, the truncated band included: with a cut-off <= 0 it is cleared too.
  const auto n = static_cast<std::size_t>(P.points());
  for (std::size_t i = 0; i < n; ++i) {
    if (std::abs(k[i]) >= cutoff) {
      SPEC1[i] = cplx{};
      SPEC2[i] = cplx{};
    }
  }
}

}  // namespace twolayer
