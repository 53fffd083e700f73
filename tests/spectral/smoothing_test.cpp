#include "spectral/smoothing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "spectral/indexing.hpp"
#include "tests/support/spectra.hpp"

namespace twolayer {
namespace {

struct SmotCase {
  double fac;
  bool clears_all;                  // the cut-off is <= 0: every element goes
  std::vector<int> removed;         // otherwise, the |k| removed; all other elements stay
};

// N = 16: the kept wavenumbers are -4..4, elements 5..11 form the truncated band (k = 0 in WKTAB).
TEST(Smoothing, RemovesExactlyTheModesAtOrAboveTheCutoff) {
  const testing::SmallGrid g(3, 1, 1.0, 1.0, 0.9);
  const std::vector<SmotCase> cases{
      {1.0, false, {4}},
      {0.5, false, {2, 3, 4}},
      {1.5, false, {}},
      {0.0, true, {}},
      {-0.25, true, {}},
  };
  for (const auto& c : cases) {
    // Non-zero in every element, the band too, so that a spurious clear shows.
    std::vector<cplx> a(16), b(16);
    for (int i = 0; i < 16; ++i) {
      a[static_cast<std::size_t>(i)] = cplx(i + 1.0, 0.5);
      b[static_cast<std::size_t>(i)] = cplx(-0.25, i + 2.0);
    }
    const auto a0 = a, b0 = b;
    SMOT(g.p, c.fac, a, b, g.WKTAB);
    for (int i = 0; i < 16; ++i) {
      const auto u = static_cast<std::size_t>(i);
      const int k = std::abs(wavenumber(g.p, i));
      const bool removed = c.clears_all || std::find(c.removed.begin(), c.removed.end(), k) != c.removed.end();
      EXPECT_EQ(a[u], removed ? cplx{} : a0[u]) << "FAC = " << c.fac << " element " << i;
      EXPECT_EQ(b[u], removed ? cplx{} : b0[u]) << "FAC = " << c.fac << " element " << i;
    }
  }
}

}  // namespace
}  // namespace twolayer
