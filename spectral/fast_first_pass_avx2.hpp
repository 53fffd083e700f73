#pragma once
// The first pass of the transform written with AVX2 intrinsics; included only by the AVX2
// variant of spectral/fast_execute.cpp.
//
// The first pass is the one pass whose butterflies run along p (its stride is 1): it reads four
// runs of consecutive inputs and must write the four outputs of each p side by side, at 4p + j.
// Done by the compiler on its own this costs several shuffles per value; here each group of four
// p's takes two explicit 4x4 transposes (real and imaginary parts), and the interleaved input is
// split into real and imaginary parts with four shuffles per four values.

#include <immintrin.h>

#include <cstddef>

#include "spectral/fast_plan.hpp"

#define TWOLAYER_FAST_AVX2 inline __attribute__((always_inline, target("avx2,fma")))

namespace twolayer::fast_detail::avx2 {

// Four interleaved complex values (r0 i0 r1 i1 r2 i2 r3 i3) to (r0 r1 r2 r3) and (i0 i1 i2 i3).
TWOLAYER_FAST_AVX2 void load_four(const double* a, __m256d& re, __m256d& im) {
  const __m256d v0 = _mm256_loadu_pd(a);                     // r0 i0 r1 i1
  const __m256d v1 = _mm256_loadu_pd(a + 4);                 // r2 i2 r3 i3
  const __m256d lo = _mm256_permute2f128_pd(v0, v1, 0x20);  // r0 i0 r2 i2
  const __m256d hi = _mm256_permute2f128_pd(v0, v1, 0x31);  // r1 i1 r3 i3
  re = _mm256_unpacklo_pd(lo, hi);
  im = _mm256_unpackhi_pd(lo, hi);
}

// Rows y0..y3 (lane t holds p = p0 + t) stored as columns: y[4(p0 + t) + j] = yj[t].
TWOLAYER_FAST_AVX2 void store_transposed(double* y, __m256d y0, __m256d y1, __m256d y2, __m256d y3) {
  const __m256d t0 = _mm256_unpacklo_pd(y0, y1);  // y0[0] y1[0] y0[2] y1[2]
  const __m256d t1 = _mm256_unpackhi_pd(y0, y1);  // y0[1] y1[1] y0[3] y1[3]
  const __m256d t2 = _mm256_unpacklo_pd(y2, y3);
  const __m256d t3 = _mm256_unpackhi_pd(y2, y3);
  _mm256_storeu_pd(y, _mm256_permute2f128_pd(t0, t2, 0x20));
  _mm256_storeu_pd(y + 4, _mm256_permute2f128_pd(t1, t3, 0x20));
  _mm256_storeu_pd(y + 8, _mm256_permute2f128_pd(t0, t2, 0x31));
  _mm256_storeu_pd(y + 12, _mm256_permute2f128_pd(t1, t3, 0x31));
}

// (zr + i zi)(wr + i wi), real and imaginary parts.
TWOLAYER_FAST_AVX2 void multiply(__m256d zr, __m256d zi, __m256d wr, __m256d wi, __m256d& yr, __m256d& yi) {
  yr = _mm256_fmsub_pd(zr, wr, _mm256_mul_pd(zi, wi));
  yi = _mm256_fmadd_pd(zr, wi, _mm256_mul_pd(zi, wr));
}

// The same pass as first_radix4_butterflies (spectral/fast_passes.hpp), for m a multiple of 4.
TWOLAYER_FAST_AVX2 void first_radix4_butterflies(std::size_t m, const double* __restrict a, double sign,
                                                 const Radix4Twiddles& w, double* __restrict yr,
                                                 double* __restrict yi) {
  const __m256d conj = _mm256_set1_pd(sign);
  for (std::size_t p = 0; p < m; p += 4) {
    __m256d ar, ai, br, bi, cr, ci, dr, di;
    load_four(a + 2 * p, ar, ai);
    load_four(a + 2 * (p + m), br, bi);
    load_four(a + 2 * (p + 2 * m), cr, ci);
    load_four(a + 2 * (p + 3 * m), dr, di);
    ai = _mm256_mul_pd(ai, conj);
    bi = _mm256_mul_pd(bi, conj);
    ci = _mm256_mul_pd(ci, conj);
    di = _mm256_mul_pd(di, conj);
    const __m256d sr = _mm256_add_pd(ar, cr), si = _mm256_add_pd(ai, ci);  // a + c
    const __m256d er = _mm256_sub_pd(ar, cr), ei = _mm256_sub_pd(ai, ci);  // a - c
    const __m256d tr = _mm256_add_pd(br, dr), ti = _mm256_add_pd(bi, di);  // b + d
    const __m256d ur = _mm256_sub_pd(br, dr), ui = _mm256_sub_pd(bi, di);  // b - d
    __m256d y1r, y1i, y2r, y2i, y3r, y3i;
    multiply(_mm256_add_pd(er, ui), _mm256_sub_pd(ei, ur), _mm256_loadu_pd(w.re[0] + p), _mm256_loadu_pd(w.im[0] + p),
             y1r, y1i);
    multiply(_mm256_sub_pd(sr, tr), _mm256_sub_pd(si, ti), _mm256_loadu_pd(w.re[1] + p), _mm256_loadu_pd(w.im[1] + p),
             y2r, y2i);
    multiply(_mm256_sub_pd(er, ui), _mm256_add_pd(ei, ur), _mm256_loadu_pd(w.re[2] + p), _mm256_loadu_pd(w.im[2] + p),
             y3r, y3i);
    store_transposed(yr + 4 * p, _mm256_add_pd(sr, tr), y1r, y2r, y3r);
    store_transposed(yi + 4 * p, _mm256_add_pd(si, ti), y1i, y2i, y3i);
  }
}

}  // namespace twolayer::fast_detail::avx2
