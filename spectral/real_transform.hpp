#pragma once
// One real field through a complex transform of half the length: its N grid values, taken two at
// a time as the real and imaginary parts of N/2 complex values, and its spectrum are related by
// one pass of twiddle factors around a transform of N/2 points (the classic real-input FFT). For
// a single real field, where no second field of like size is at hand to share a transform with
// (spectral/real_pairs.hpp), this costs about half a transform of N points. The results equal
// those of FAST up to rounding; grids below 16 points go through FAST itself. On a plane grid the
// same two calls are FFTW's real transforms (spectral/plane_transform.hpp), WORK unused.

#include <span>

#include "spectral/fast.hpp"
#include "spectral/params.hpp"

namespace twolayer {

// The N grid values of the real field whose spectrum is X (Hermitian; every element is used, the
// truncated band included, which holds zeros in the simulator's spectra), as plain doubles into
// GRID[0 .. N). WORK is room for the half-length transform (N/2 complex values).
void synthesise_real(const Params& P, FourierTransform& T, std::span<const cplx> X, std::span<double> GRID, std::span<cplx> WORK);

// The kept coefficients of the real grid values GRID[0 .. N) into X (the analysis of FAST, 1/N
// included); the truncated band of X is not touched. GRID is overwritten: it is the half-length
// transform's room.
void analyse_real(const Params& P, FourierTransform& T, std::span<double> GRID, std::span<cplx> X);

}  // namespace twolayer
