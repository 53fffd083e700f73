#pragma once
// Index conventions of every spectral and grid array.
//
// Arrays count from 0. A grid of NX points along x and NY across (NY = 1: the x-z model) is held
// row after row: element r*NX + i is the grid point x = 2*pi*i/NX, y = LY*r/NY. Element r*NX + i of
// a spectral array holds the Fourier coefficient of wavenumber index (kx, ky) with
//   kx = i        for 0 <= i <= NX/4        (kept, non-negative wavenumbers),
//   kx = i - NX   for 3NX/4 <= i < NX       (kept, negative wavenumbers),
// and ky from r by the same rule with NY (row 0 alone when NY = 1). Every other element forms the
// truncated band, held at zero so that products of two kept fields formed on the grid alias nothing
// into the kept wavenumbers. Rows hold the slow index, so that a later division of the plane among
// processes hands each one a block of rows.
// (The one-based values of NUMB are the limits along x plus one.)

#include <algorithm>
#include <span>

#include "spectral/params.hpp"

namespace twolayer {

// Last kept index of the non-negative wavenumbers along x (NX/4).
inline int last_positive(const Params& p) { return p.numb(4) - 1; }
// First index of the truncated band along x (NX/4 + 1) and one past its last (3NX/4).
inline int band_begin(const Params& p) { return p.numb(5) - 1; }
inline int band_end(const Params& p) { return p.numb(6); }
// First kept index of the negative wavenumbers along x (3NX/4).
inline int first_negative(const Params& p) { return p.numb(7) - 1; }

// The kept rows: 0 .. NY/4 and NY - NY/4 .. NY - 1 (row 0 alone when NY = 1).
inline int first_negative_row(const Params& p) { return p.points_y() - p.kmax_y(); }
inline bool is_kept_row(const Params& p, int r) { return r <= p.kmax_y() || r >= first_negative_row(p); }

inline bool is_kept(const Params& p, int i) {
  const int nx = p.points_x();
  const int c = i % nx;
  return is_kept_row(p, i / nx) && (c <= last_positive(p) || c >= first_negative(p));
}

// The signed wavenumber index along x of column c (0 <= c < NX); 0 in the truncated band, as in
// the wavenumber table.
inline int wavenumber(const Params& p, int c) {
  if (c <= last_positive(p)) return c;
  if (c >= first_negative(p)) return c - p.points_x();
  return 0;
}
// The signed wavenumber index across of row r; 0 outside the kept rows.
inline int wavenumber_y(const Params& p, int r) {
  if (r <= p.kmax_y()) return r;
  if (r >= first_negative_row(p)) return r - p.points_y();
  return 0;
}

// Calls f(r, mirror) for every kept row r, mirror the row of the opposite wavenumber across:
// first the rows of ky >= 0, then those of ky < 0.
template <class F>
void for_each_kept_row(const Params& p, F&& f) {
  const int ny = p.points_y();
  for (int r = 0; r <= p.kmax_y(); ++r) f(r, (ny - r) % ny);
  for (int r = first_negative_row(p); r < ny; ++r) f(r, ny - r);
}

// Calls f(begin, end) for the runs of kept elements, each a half-open range of the element index:
// in every kept row, the non-negative wavenumbers along x, then the negative ones. For loops that
// take the range themselves (kernels the compiler vectorises).
template <class F>
void for_each_kept_range(const Params& p, F&& f) {
  const int nx = p.points_x();
  for_each_kept_row(p, [&](int r, int) {
    f(r * nx, r * nx + last_positive(p) + 1);
    f(r * nx + first_negative(p), (r + 1) * nx);
  });
}

// Calls f(i) for every kept element, in the order of for_each_kept_range.
template <class F>
void for_each_kept(const Params& p, F&& f) {
  for_each_kept_range(p, [&](int begin, int end) {
    for (int i = begin; i < end; ++i) f(i);
  });
}

// Sets the truncated band of a spectral array to zero.
template <class T>
void clear_band(const Params& p, std::span<T> a) {
  const int nx = p.points_x();
  for (int r = 0; r < p.points_y(); ++r) {
    const auto row = a.begin() + r * nx;
    if (is_kept_row(p, r)) {
      std::fill(row + band_begin(p), row + band_end(p), T{});
    } else {
      std::fill(row, row + nx, T{});
    }
  }
}

}  // namespace twolayer
