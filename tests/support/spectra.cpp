/*
 * Reference tools for the unit tests: a grid context with its wavenumber table, a direct DFT
 * evaluated in long double to check the fast transforms against, random spectra of real
 * band-limited fields, and largest-difference norms.
 */
#include "tests/support/spectra.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "spectral/indexing.hpp"
#include "spectral/wavenumbers.hpp"

namespace twolayer::testing {

SmallGrid::SmallGrid(int m, int order, double hupper, double hlower, double rhor)
    : p(grid_params(m, order, hupper, hlower, rhor)), WKTAB(p) {}

std::vector<cplx> direct_dft(std::span<const cplx> a, double dir) {
  const std::size_t n = a.size();
  // exp(dir * 2 pi i q / N) for q = 0..N-1, each evaluated directly in extended precision.
  std::vector<long double> c(n), s(n);
  for (std::size_t q = 0; q < n; ++q) {
    const long double angle = dir * 2.0L * std::numbers::pi_v<long double> * static_cast<long double>(q) / n;
    c[q] = std::cos(angle);
    s[q] = std::sin(angle);
  }
  std::vector<cplx> out(n);
  for (std::size_t k = 0; k < n; ++k) {
    long double re = 0, im = 0;
    for (std::size_t j = 0; j < n; ++j) {
      // Reducing j*k modulo N lets the table of N angles serve every product; for N = 8, j = 3, k
      // = 5 it gives q = 7.
      const std::size_t q = (j * k) % n;
      re += a[j].real() * c[q] - a[j].imag() * s[q];
      im += a[j].real() * s[q] + a[j].imag() * c[q];
    }
    // Synthesis (dir > 0) is unscaled and analysis divides by N, so analysing a synthesis gives
    // back the input.
    const long double scale = dir > 0 ? 1.0L : 1.0L / n;
    out[k] = cplx(static_cast<double>(re * scale), static_cast<double>(im * scale));
  }
  return out;
}

std::vector<cplx> random_real_spectrum(const Params& p, std::mt19937& rng, double amp) {
  std::uniform_real_distribution<double> u(-amp, amp);
  const int n = p.points();
  std::vector<cplx> c(static_cast<std::size_t>(n));
  // The mean is real and each index n-k holds the conjugate of k, so the synthesis is real;
  // indices above kmax and below n-kmax stay zero.
  c[0] = cplx(u(rng), 0.0);
  for (int k = 1; k <= p.kmax(); ++k) {
    const cplx v = cplx(u(rng), u(rng)) / (1.0 + k);
    c[static_cast<std::size_t>(k)] = v;
    c[static_cast<std::size_t>(n - k)] = std::conj(v);
  }
  return c;
}

double max_abs_diff(std::span<const cplx> a, std::span<const cplx> b) {
  double m = 0.0;
  // Only the common length is compared, so an empty input gives 0.
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) m = std::max(m, std::abs(a[i] - b[i]));
  return m;
}

double max_abs(std::span<const cplx> a) {
  double m = 0.0;
  for (const cplx& v : a) m = std::max(m, std::abs(v));
  return m;
}

}  // namespace twolayer::testing
