#include "spectral/wavenumbers.hpp"

#include <cmath>

#include "spectral/indexing.hpp"

namespace twolayer {

void fill_wavenumber_table(const Params& p, Columns<double> WKTAB) {
  const int n = p.points();
  for (int i = 0; i < n; ++i) {
    const double k = wavenumber(p, i);
    const double kh1 = p.HUPPER * k;
    const double kh2 = p.HLOWER * k;
    WKTAB.column(1)[i] = k;
    WKTAB.column(2)[i] = kh1;
    WKTAB.column(3)[i] = std::sinh(kh1);
    WKTAB.column(4)[i] = std::cosh(kh1);
    WKTAB.column(5)[i] = std::tanh(kh1);
    WKTAB.column(6)[i] = kh2;
    WKTAB.column(7)[i] = std::sinh(kh2);
    WKTAB.column(8)[i] = std::cosh(kh2);
    WKTAB.column(9)[i] = std::tanh(kh2);
    WKTAB.column(10)[i] = std::tanh(kh2 + kh1);
  }
}

}  // namespace twolayer
