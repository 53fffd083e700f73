#pragma once
// Helpers shared by the unit tests: small grids, their wavenumber tables, reference transforms and
// random band-limited fields.

#include <random>
#include <span>
#include <vector>

#include "spectral/columns.hpp"
#include "spectral/params.hpp"
#include "spectral/wavenumbers.hpp"

namespace twolayer::testing {

// A grid context with its wavenumber table filled.
struct SmallGrid {
  Params p;
  WavenumberTable WKTAB;
  SmallGrid(int m, int order, double hupper, double hlower, double rhor);
  int n() const { return p.points(); }
};

// Direct O(N^2) DFT with the conventions of FAST (sign of the exponent from dir, 1/N for analysis).
std::vector<cplx> direct_dft(std::span<const cplx> a, double dir);

// Random coefficients on the kept wavenumbers with the conjugate symmetry of a real field, zero
// in the truncated band; amplitudes uniform in [-amp, amp] and decaying like 1/(1+|k|).
std::vector<cplx> random_real_spectrum(const Params& p, std::mt19937& rng, double amp);

// Largest modulus of a - b.
double max_abs_diff(std::span<const cplx> a, std::span<const cplx> b);
double max_abs(std::span<const cplx> a);

}  // namespace twolayer::testing
