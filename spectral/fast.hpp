#pragma once
// FAST: the one discrete Fourier transform of the system, complex and in place on the first
// N = 2^M elements of A.
//   DIR = +1.0: A(k) = sum_n a(n) exp(+2 pi i n k / N), unscaled (synthesis, spectrum to grid);
//   DIR = -1.0: A(k) = (1/N) sum_n a(n) exp(-2 pi i n k / N) (analysis, grid to spectrum).
// Both the spectrum and the grid are in plain index order (spectral/indexing.hpp).
//
// Each size has a plan, built on its first use: the twiddle factors of every pass, tabulated
// from directly evaluated sines and cosines, and two work arrays. Later calls allocate nothing.
// The work arrays belong to the plan, so a size is transformed by one thread at a time (the
// simulator runs on one thread). The passes are a self-sorting radix-4 transform
// (spectral/fast_plan.hpp), compiled for any x86-64 and for AVX2 with FMA; the first call picks
// the one the processor runs.

#include <span>

#include "spectral/params.hpp"

namespace twolayer {

void FAST(std::span<cplx> A, int M, double DIR);

// Builds the plan of size 2^M ahead of time (so that the first transform inside a time loop
// does not allocate).
void prepare_transform(int M);

}  // namespace twolayer
