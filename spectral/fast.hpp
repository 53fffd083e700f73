#pragma once
// FAST: the one discrete Fourier transform of the system, complex and in place on the first
// N = 2^M elements of A.
//   DIR = +1.0: A(k) = sum_n a(n) exp(+2 pi i n k / N), unscaled (synthesis, spectrum to grid);
//   DIR = -1.0: A(k) = (1/N) sum_n a(n) exp(-2 pi i n k / N) (analysis, grid to spectrum).
// Both the spectrum and the grid are in plain index order (spectral/indexing.hpp). The twiddle
// factors of each size are tabulated once, on first use of that size, from directly evaluated
// sines and cosines: the tables are immutable afterwards, so later calls allocate nothing.

#include <span>

#include "spectral/params.hpp"

namespace twolayer {

void FAST(std::span<cplx> A, int M, double DIR);

// Builds the tables of size 2^M ahead of time (so that the first transform inside a time loop
// does not allocate).
void prepare_transform(int M);

}  // namespace twolayer
