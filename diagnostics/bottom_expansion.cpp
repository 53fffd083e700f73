#include "diagnostics/bottom_expansion.hpp"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "spectral/fast.hpp"
#include "spectral/indexing.hpp"

namespace twolayer {

double bottom_steepness(const Params& P, std::span<const cplx> BOTTOM) {
  double sum = 0.0;
  for_each_kept(P, [&](int i) { sum += std::abs(wavenumber(P, i)) * std::abs(BOTTOM[static_cast<std::size_t>(i)]); });
  return sum;
}

double bottom_steepness_of_grid(std::span<const double> bottom) {
  const auto n = static_cast<unsigned>(bottom.size());
  const int log2n = std::countr_zero(n);
  const Params P = grid_params(log2n - 1, 1, 1.0, 1.0, 1.0);
  std::vector<cplx> spectrum(bottom.begin(), bottom.end());
  FourierTransform T(log2n);
  FAST(T, spectrum, -1.0);
  return bottom_steepness(P, spectrum);
}

std::string bottom_expansion_warning(double steepness) {
  if (!(steepness > kBottomSteepnessLimit)) return {};
  char figure[32];
  std::snprintf(figure, sizeof figure, "%.3g", steepness);
  return std::string("the bottom's steepness k|beta| (summed over its wavenumbers) is ") + figure +
         ", above 1: its Taylor terms about the mean bottom level grow before they fall, and a higher order "
         "does not make the bottom's effect more accurate (docs/nonlinear.md)";
}

void warn_if_bottom_beyond_expansion(const Params& P, std::span<const cplx> BOTTOM, std::FILE* warnings) {
  if (P.order() < 2) return;
  const std::string w = bottom_expansion_warning(bottom_steepness(P, BOTTOM));
  if (!w.empty()) std::fprintf(warnings, "twolayer: warning: %s\n", w.c_str());
}

}  // namespace twolayer
