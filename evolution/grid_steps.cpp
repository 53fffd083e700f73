#include "evolution/grid_steps.hpp"

#include "spectral/fast.hpp"
#include "spectral/indexing.hpp"

namespace twolayer::evolution {

void to_grid(const Params& P, std::span<cplx> a) { FAST(a, P.log2n(), 1.0); }

void to_coefficients(const Params& P, std::span<cplx> a) { FAST(a, P.log2n(), -1.0); }

void slope_on_grid(const Params& P, std::span<const cplx> c, std::span<const double> k, std::span<cplx> slope) {
  for_each_kept(P, [&](int i) { slope[i] = c[i] * cplx(0.0, k[i]); });
  clear_band(P, slope);
  to_grid(P, slope);
}

void truncate_on_grid(const Params& P, std::span<cplx> product) {
  to_coefficients(P, product);
  clear_band(P, product);
  to_grid(P, product);
}

void add_kept(const Params& P, std::span<cplx> out, std::span<const cplx> terms) {
  for_each_kept(P, [&](int i) { out[i] += terms[i]; });
}

}  // namespace twolayer::evolution
