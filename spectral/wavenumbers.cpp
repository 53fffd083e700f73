#include "spectral/wavenumbers.hpp"

#include <cmath>

#include "spectral/indexing.hpp"

namespace twolayer {

WavenumberTable::WavenumberTable(const Params& P) {
  const auto n = static_cast<std::size_t>(P.points());
  for (auto* column : {&k, &cosh_h1, &tanh_h1, &cosh_h2, &tanh_h2}) column->resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double wavenumber_i = wavenumber(P, static_cast<int>(i));
    k[i] = wavenumber_i;
    cosh_h1[i] = std::cosh(P.HUPPER * wavenumber_i);
    tanh_h1[i] = std::tanh(P.HUPPER * wavenumber_i);
    cosh_h2[i] = std::cosh(P.HLOWER * wavenumber_i);
    tanh_h2[i] = std::tanh(P.HLOWER * wavenumber_i);
  }
}

}  // namespace twolayer
