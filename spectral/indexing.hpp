#pragma once
// Index conventions of every spectral and grid array.
//
// Arrays count from 0. Element i of a grid array is the grid point x = 2*pi*i/N. Element i of a
// spectral array holds the Fourier coefficient of wavenumber
//   k = i        for 0 <= i <= N/4        (kept, non-negative wavenumbers),
//   k = i - N    for 3N/4 <= i < N        (kept, negative wavenumbers),
// and elements N/4+1 .. 3N/4-1 form the truncated band, held at zero so that products of two
// kept fields formed on the grid alias nothing into the kept wavenumbers.
// (The one-based values of NUMB are these limits plus one.)

#include <algorithm>
#include <span>

#include "spectral/params.hpp"

namespace twolayer {

// Last kept index of the non-negative wavenumbers (N/4).
inline int last_positive(const Params& p) { return p.numb(4) - 1; }
// First index of the truncated band (N/4 + 1) and one past its last (3N/4).
inline int band_begin(const Params& p) { return p.numb(5) - 1; }
inline int band_end(const Params& p) { return p.numb(6); }
// First kept index of the negative wavenumbers (3N/4).
inline int first_negative(const Params& p) { return p.numb(7) - 1; }

inline bool is_kept(const Params& p, int i) { return i <= last_positive(p) || i >= first_negative(p); }

// The signed wavenumber of element i; 0 in the truncated band, as in the wavenumber table.
inline int wavenumber(const Params& p, int i) {
  if (i <= last_positive(p)) return i;
  if (i >= first_negative(p)) return i - p.points();
  return 0;
}

// Calls f(i) for every kept index: first 0..N/4, then 3N/4..N-1.
template <class F>
void for_each_kept(const Params& p, F&& f) {
  const int n = p.points();
  for (int i = 0; i <= last_positive(p); ++i) f(i);
  for (int i = first_negative(p); i < n; ++i) f(i);
}

// Calls f(begin, end) for the two runs of kept indices, [0, N/4] and [3N/4, N-1], each as a
// half-open range: for loops that take the range themselves (kernels the compiler vectorises).
template <class F>
void for_each_kept_range(const Params& p, F&& f) {
  f(0, last_positive(p) + 1);
  f(first_negative(p), p.points());
}

// Sets the truncated band of a spectral array to zero.
template <class T>
void clear_band(const Params& p, std::span<T> a) {
  std::fill(a.begin() + band_begin(p), a.begin() + band_end(p), T{});
}

}  // namespace twolayer
