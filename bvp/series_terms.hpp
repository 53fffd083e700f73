#pragma once
// Building blocks of the boundary Taylor series that give the data of the higher orders: a
// potential is held about the still level of a boundary as the pair (A, B) of
// sum [A cosh(k s) + B sinh(k s)] e^{ikx}, s the height above the level, and its derivatives at
// the level are multiplied on the grid by powers of the boundary's elevation.

#include <span>

#include "spectral/columns.hpp"
#include "spectral/params.hpp"

namespace twolayer::series {

// k^n for an integer wavenumber held as a double, by repeated multiplication: exact while the
// result stays below 2^53; 0^0 = 1.
inline double kpow(double k, int n) {
  double w = 1.0;
  for (int q = 0; q < n; ++q) w *= k;
  return w;
}

// Coefficient of the q-th z-derivative at the still level: k^q A for even q, k^q B for odd q.
inline cplx dz(int q, double k, cplx a, cplx b) { return kpow(k, q) * (q % 2 == 0 ? a : b); }

// Clears the truncated band of WRK (its kept band filled by the caller), synthesises it and adds
// sign * e^n times its real grid values to the real grid sum GRID; n = 0 means no elevation factor.
// The imaginary parts of the synthesis, rounding for the spectrum of a real field, are dropped.
void add_power_times_synthesis(const Params& P, Columns<const double> ELEVPOW, int n, double sign, std::span<cplx> WRK,
                               std::span<cplx> GRID);

// Analyses the grid sum GRID in place and writes its kept band to DATUM, zero elsewhere.
void analyse_into(const Params& P, std::span<cplx> GRID, std::span<cplx> DATUM);

}  // namespace twolayer::series
