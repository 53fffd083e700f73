#pragma once
// Steps shared by the two right-hand sides: slopes in spectral space, real grid values held in the
// storage of complex work arrays, squares truncated to the kept band. Private to evolution/.

#include <span>

#include "spectral/fast.hpp"
#include "spectral/params.hpp"

namespace twolayer::evolution {

// The spectra of pairs of real fields packed into one complex spectrum, a + i b, ready for one
// synthesis (spectral/real_pairs.hpp), on the kept modes and zero in the truncated band; k is the
// wavenumber column of the table and d/dx is i k:
//   (c, dc/dx):          c + i (i k c) = (1 - k) c;
//   (dA/dx, dB/dx):      i k A + i (i k B) = i k A - k B;
//   (dA/dx, B):          i k A + i B.
// The slope alone: i k c.
void slope_spectrum(const Params& P, std::span<const cplx> c, std::span<const double> k, std::span<cplx> SLOPE);
void field_and_slope(const Params& P, std::span<const cplx> c, std::span<const double> k, std::span<cplx> PAIR);
void two_slopes(const Params& P, std::span<const cplx> A, std::span<const cplx> B, std::span<const double> k,
                std::span<cplx> PAIR);
void slope_and_field(const Params& P, std::span<const cplx> A, std::span<const cplx> B, std::span<const double> k,
                     std::span<cplx> PAIR);

// The 2N doubles of a complex work array of N values, as room for real grid values.
inline std::span<double> reals_of(std::span<cplx> a) {
  // std::complex<double> is layout-compatible with double[2].
  return {reinterpret_cast<double*>(a.data()), 2 * a.size()};
}

// Restricts the grid products held in PAIR (one in the real parts, one in the imaginary parts) to
// the kept wavenumbers and returns them to the grid, so that a third factor applied to either
// aliases nothing into the kept modes. The band is symmetric in k, so the two products stay apart.
void truncate_pair_on_grid(const Params& P, FourierTransform& T, std::span<cplx> PAIR);

inline double square(double x) { return x * x; }

}  // namespace twolayer::evolution
