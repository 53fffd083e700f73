#pragma once
// The passes of the transform, as inline loops over split arrays (see spectral/fast_plan.hpp).
// They are compiled once per instruction set by spectral/fast_execute.cpp, which inlines them
// into its per-target entry points.
//
// All passes compute the transform with exp(-2 pi i n k / N); the synthesis is obtained by
// conjugating on the way in and on the way out. In order, a transform runs
//   the first radix-4 pass (stride 1), which reads the caller's interleaved array;
//   radix-4 passes at strides 4, 16, ..., between the two split work arrays;
//   a last pass of radix 4 (or 2 when log2 N is odd) without twiddles, which writes the
//   caller's array, scaled.
// The butterfly loops vectorise only if the compiler knows that their inputs and outputs do not
// overlap: each receives its blocks as restrict pointers, in parameters or in small structs
// passed by value (a lambda capturing them would hide this and leave the loop scalar).

#include <cstddef>

#include "spectral/fast_plan.hpp"

#define TWOLAYER_FAST_INLINE inline __attribute__((always_inline))

namespace twolayer::fast_detail {

// Interleaved complex values a (real, imaginary, real, ...) to split arrays, the imaginary parts
// multiplied by `sign` (-1 conjugates).
TWOLAYER_FAST_INLINE void load_split(std::size_t n, const double* __restrict a, double sign, double* __restrict xr,
                                     double* __restrict xi) {
  for (std::size_t i = 0; i < n; ++i) {
    xr[i] = a[2 * i];
    xi[i] = sign * a[2 * i + 1];
  }
}

// Split complex values: the real parts and the imaginary parts of the same elements.
struct SplitIn {
  const double* __restrict re;
  const double* __restrict im;
};
struct SplitOut {
  double* __restrict re;
  double* __restrict im;
};

// Radix-4 butterflies over `count` consecutive elements of the four inputs a, b, c, d:
//   y0 = a + b + c + d,  y1 = (a - i b - c + i d) w1,  y2 = (a - b + c - d) w2,
//   y3 = (a + i b - c - i d) w3.
// The inputs and the outputs are distinct blocks, which the restrict pointers tell the compiler.
TWOLAYER_FAST_INLINE void radix4_butterflies(std::size_t count, SplitIn a, SplitIn b, SplitIn c, SplitIn d,
                                             double w1r, double w1i, double w2r, double w2i, double w3r,
                                             double w3i, SplitOut y0, SplitOut y1, SplitOut y2, SplitOut y3) {
  for (std::size_t q = 0; q < count; ++q) {
    const double sr = a.re[q] + c.re[q], si = a.im[q] + c.im[q];  // a + c
    const double er = a.re[q] - c.re[q], ei = a.im[q] - c.im[q];  // a - c
    const double tr = b.re[q] + d.re[q], ti = b.im[q] + d.im[q];  // b + d
    const double ur = b.re[q] - d.re[q], ui = b.im[q] - d.im[q];  // b - d
    const double z1r = er + ui, z1i = ei - ur;                    // (a - c) - i (b - d)
    const double z2r = sr - tr, z2i = si - ti;                    // (a + c) - (b + d)
    const double z3r = er - ui, z3i = ei + ur;                    // (a - c) + i (b - d)
    y0.re[q] = sr + tr;
    y0.im[q] = si + ti;
    y1.re[q] = z1r * w1r - z1i * w1i;
    y1.im[q] = z1r * w1i + z1i * w1r;
    y2.re[q] = z2r * w2r - z2i * w2i;
    y2.im[q] = z2r * w2i + z2i * w2r;
    y3.re[q] = z3r * w3r - z3i * w3i;
    y3.im[q] = z3r * w3i + z3i * w3r;
  }
}

// One twiddled radix-4 pass from x to y. The sub-transform at offset q (0 <= q < s) holds its
// l = 4m values at q + s*(p + j*m), p < m, j < 4; the pass combines the four values of each p,
// multiplies output j by w^(j p), w = exp(-2 pi i / l), and writes it at q + s*(4p + j), where it
// is value p of a sub-transform of length m at offset q + s*j and stride 4s.
TWOLAYER_FAST_INLINE void radix4_pass(const Radix4Pass& pass, const double* xr, const double* xi, double* yr,
                                      double* yi) {
  const std::size_t m = pass.quarter;
  const std::size_t s = pass.stride;
  const Radix4Twiddles& w = pass.twiddles;
  const auto in = [&](std::size_t i) { return SplitIn{xr + i, xi + i}; };
  const auto out = [&](std::size_t i) { return SplitOut{yr + i, yi + i}; };
  // Every stride past the first pass is a multiple of 4, and blocks of 4 butterflies fill a
  // 256-bit register exactly: the constant count lets the compiler drop the loop control.
  for (std::size_t p = 0; p < m; ++p) {
    const double w1r = w.re[0][p], w1i = w.im[0][p];
    const double w2r = w.re[1][p], w2i = w.im[1][p];
    const double w3r = w.re[2][p], w3i = w.im[2][p];
    for (std::size_t q = 0; q < s; q += 4) {
      radix4_butterflies(4, in(s * p + q), in(s * (p + m) + q), in(s * (p + 2 * m) + q), in(s * (p + 3 * m) + q),
                         w1r, w1i, w2r, w2i, w3r, w3i, out(s * 4 * p + q), out(s * (4 * p + 1) + q),
                         out(s * (4 * p + 2) + q), out(s * (4 * p + 3) + q));
    }
  }
}

// The first pass (sub-transforms of length N = 4m at stride 1) reads the interleaved input a,
// imaginary parts multiplied by `sign`. With stride 1 the butterflies run along p: the four
// inputs of p are at p + j*m, and the four outputs go to 4p + j.
TWOLAYER_FAST_INLINE void first_radix4_butterflies(std::size_t m, const double* __restrict a, double sign,
                                                   const Radix4Twiddles& w, double* __restrict yr,
                                                   double* __restrict yi) {
  const double* __restrict x0 = a;
  const double* __restrict x1 = a + 2 * m;
  const double* __restrict x2 = a + 4 * m;
  const double* __restrict x3 = a + 6 * m;
  const double* __restrict w1r = w.re[0];
  const double* __restrict w1i = w.im[0];
  const double* __restrict w2r = w.re[1];
  const double* __restrict w2i = w.im[1];
  const double* __restrict w3r = w.re[2];
  const double* __restrict w3i = w.im[2];
  for (std::size_t p = 0; p < m; ++p) {
    const double sr = x0[2 * p] + x2[2 * p], si = sign * (x0[2 * p + 1] + x2[2 * p + 1]);
    const double er = x0[2 * p] - x2[2 * p], ei = sign * (x0[2 * p + 1] - x2[2 * p + 1]);
    const double tr = x1[2 * p] + x3[2 * p], ti = sign * (x1[2 * p + 1] + x3[2 * p + 1]);
    const double ur = x1[2 * p] - x3[2 * p], ui = sign * (x1[2 * p + 1] - x3[2 * p + 1]);
    const double z1r = er + ui, z1i = ei - ur;
    const double z2r = sr - tr, z2i = si - ti;
    const double z3r = er - ui, z3i = ei + ur;
    yr[4 * p] = sr + tr;
    yi[4 * p] = si + ti;
    yr[4 * p + 1] = z1r * w1r[p] - z1i * w1i[p];
    yi[4 * p + 1] = z1r * w1i[p] + z1i * w1r[p];
    yr[4 * p + 2] = z2r * w2r[p] - z2i * w2i[p];
    yi[4 * p + 2] = z2r * w2i[p] + z2i * w2r[p];
    yr[4 * p + 3] = z3r * w3r[p] - z3i * w3i[p];
    yi[4 * p + 3] = z3r * w3i[p] + z3i * w3r[p];
  }
}

// Interleaved complex output: element q is (v[2q], v[2q+1]).
struct Interleaved {
  double* __restrict v;
};

// The last pass, with sub-transforms of length 4 at stride s = N/4 and no twiddle: it writes the
// result interleaved into a, real parts multiplied by scale_re and imaginary parts by scale_im.
TWOLAYER_FAST_INLINE void last_radix4_butterflies(std::size_t count, SplitIn a, SplitIn b, SplitIn c, SplitIn d,
                                                  double scale_re, double scale_im, Interleaved y0, Interleaved y1,
                                                  Interleaved y2, Interleaved y3) {
  for (std::size_t q = 0; q < count; ++q) {
    const double sr = a.re[q] + c.re[q], si = a.im[q] + c.im[q];
    const double er = a.re[q] - c.re[q], ei = a.im[q] - c.im[q];
    const double tr = b.re[q] + d.re[q], ti = b.im[q] + d.im[q];
    const double ur = b.re[q] - d.re[q], ui = b.im[q] - d.im[q];
    y0.v[2 * q] = scale_re * (sr + tr);
    y0.v[2 * q + 1] = scale_im * (si + ti);
    y1.v[2 * q] = scale_re * (er + ui);
    y1.v[2 * q + 1] = scale_im * (ei - ur);
    y2.v[2 * q] = scale_re * (sr - tr);
    y2.v[2 * q + 1] = scale_im * (si - ti);
    y3.v[2 * q] = scale_re * (er - ui);
    y3.v[2 * q + 1] = scale_im * (ei + ur);
  }
}

TWOLAYER_FAST_INLINE void last_radix4_pass(std::size_t s, const double* xr, const double* xi, double scale_re,
                                           double scale_im, double* a) {
  last_radix4_butterflies(s, {xr, xi}, {xr + s, xi + s}, {xr + 2 * s, xi + 2 * s}, {xr + 3 * s, xi + 3 * s},
                          scale_re, scale_im, {a}, {a + 2 * s}, {a + 4 * s}, {a + 6 * s});
}

// The last pass when log2 N is odd: sub-transforms of length 2 at stride s = N/2.
TWOLAYER_FAST_INLINE void last_radix2_pass(std::size_t s, const double* xr, const double* xi, double scale_re,
                                           double scale_im, double* a) {
  const SplitIn x0{xr, xi}, x1{xr + s, xi + s};
  const Interleaved y0{a}, y1{a + 2 * s};
  for (std::size_t q = 0; q < s; ++q) {
    y0.v[2 * q] = scale_re * (x0.re[q] + x1.re[q]);
    y0.v[2 * q + 1] = scale_im * (x0.im[q] + x1.im[q]);
    y1.v[2 * q] = scale_re * (x0.re[q] - x1.re[q]);
    y1.v[2 * q + 1] = scale_im * (x0.im[q] - x1.im[q]);
  }
}

// The whole transform of the interleaved values a, in place: sign = -1 conjugates the input and
// the output (the synthesis), scale multiplies the output. FirstPass::run does the first pass
// (the same operation as first_radix4_butterflies), so that a variant can supply its own.
template <class FirstPass>
TWOLAYER_FAST_INLINE void run_transform(const Plan& plan, double* a, double sign, double scale) {
  const std::size_t n = plan.n;
  if (n == 1) {
    a[0] *= scale;
    a[1] *= scale;
    return;
  }
  // The passes alternate between the two work arrays; the first reads a, the last writes a.
  double* x = plan.buffer[0];
  if (plan.passes.empty()) {
    load_split(n, a, sign, x, x + n);
  } else {
    const Radix4Pass& first = plan.passes.front();
    FirstPass::run(first.quarter, a, sign, first.twiddles, x, x + n);
    for (std::size_t k = 1; k < plan.passes.size(); ++k) {
      double* y = plan.buffer[k % 2];
      radix4_pass(plan.passes[k], x, x + n, y, y + n);
      x = y;
    }
  }
  if (plan.last_radix == 4) {
    last_radix4_pass(n / 4, x, x + n, scale, sign * scale, a);
  } else {
    last_radix2_pass(n / 2, x, x + n, scale, sign * scale, a);
  }
}

}  // namespace twolayer::fast_detail
