#pragma once
// Real fields in the complex transform. The spectrum of a real field is Hermitian,
// c(-k) = conj c(k), and its synthesis has no imaginary part; so two real fields a and b share one
// complex transform: the synthesis of A + iB is a + ib, and the spectrum of the grid values
// a + ib splits back into A and B by the symmetry. Each pair costs one transform instead of two.
// The price is that the rounding of one field of a pair (a few ulp of its size) reaches the other,
// so pairs are made of fields of like size and role.

#include <span>

#include "spectral/fast.hpp"
#include "spectral/params.hpp"

namespace twolayer {

// The element holding wavenumber -k when element i holds k (0 for the mean), on a row or a plane.
inline int mirror_index(const Params& p, int i) {
  const int nx = p.points_x(), ny = p.points_y();
  const int r = i / nx, c = i % nx;
  return ((ny - r) % ny) * nx + (nx - c) % nx;
}

// H = (X(k) + conj X(-k)) / 2 on the kept elements, zero in the truncated band: the spectrum of
// the real part of the field whose spectrum is X. H and X are distinct arrays.
void hermitian_part(const Params& P, std::span<const cplx> X, std::span<cplx> H);

// WORK(j) = (a(j), b(j)): the grid values of the real fields whose spectra are A and B (every
// element of both is used, the truncated band included).
void synthesise_pair(const Params& P, FourierTransform& T, std::span<const cplx> A, std::span<const cplx> B, std::span<cplx> WORK);

// WORK(j) = (a(j), b(j)) for a and b the real parts of the fields whose spectra are X1 and X2
// (their kept elements only): hermitian_part of each and synthesise_pair, in one pass over the
// spectrum and with the same arithmetic. WORK is distinct from X1 and X2.
void synthesise_real_parts(const Params& P, FourierTransform& T, std::span<const cplx> X1, std::span<const cplx> X2,
                           std::span<cplx> WORK);

// WORK holds the grid values (a(j), b(j)) of two real fields; it is analysed in place and the
// kept coefficients of a and b are written to (or, with the _adding form, added to) A and B. The
// truncated band of A and B is not touched.
void analyse_pair(const Params& P, FourierTransform& T, std::span<cplx> WORK, std::span<cplx> A, std::span<cplx> B);
void analyse_pair_adding(const Params& P, FourierTransform& T, std::span<cplx> WORK, std::span<cplx> A, std::span<cplx> B);

// The same two steps without a work array: A takes the grid values (a(j), b(j)) of the pair (B
// is left as it is), and later, holding changed grid values, goes back to the two spectra, A and B
// receiving the kept coefficients and a cleared truncated band.
void synthesise_pair_into_first(const Params& P, FourierTransform& T, std::span<cplx> A, std::span<const cplx> B);
void analyse_pair_from_first(const Params& P, FourierTransform& T, std::span<cplx> A, std::span<cplx> B);

}  // namespace twolayer
