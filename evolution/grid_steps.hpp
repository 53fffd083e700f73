#pragma once
// Steps shared by the two right-hand sides: slopes in spectral space, real grid values held in the
// storage of complex work arrays, squares truncated to the kept band. Private to evolution/.

#include <span>

#include "spectral/params.hpp"

namespace twolayer::evolution {

// slope = i*k*c on the kept modes, zero in the truncated band (k: the wavenumber column of the
// table).
void slope_spectrum(const Params& P, std::span<const cplx> c, std::span<const double> k, std::span<cplx> slope);

// The 2N doubles of a complex work array of N values, as room for real grid values.
inline std::span<double> reals_of(std::span<cplx> a) {
  // std::complex<double> is layout-compatible with double[2].
  return {reinterpret_cast<double*>(a.data()), 2 * a.size()};
}

// Restricts the grid products held in PAIR (one in the real parts, one in the imaginary parts) to
// the kept wavenumbers and returns them to the grid, so that a third factor applied to either
// aliases nothing into the kept modes. The band is symmetric in k, so the two products stay apart.
void truncate_pair_on_grid(const Params& P, std::span<cplx> PAIR);

inline double square(double x) { return x * x; }

}  // namespace twolayer::evolution
