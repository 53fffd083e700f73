#pragma once
// Building blocks of the boundary Taylor series that give the data of the higher orders: a
// potential is held about the still level of a boundary as the pair (A, B) of
// sum [A cosh(k s) + B sinh(k s)] e^{ikx}, s the height above the level, and its derivatives at
// the level are multiplied on the grid by powers of the boundary's elevation.

#include <span>

#include "spectral/columns.hpp"
#include "spectral/params.hpp"
#include "spectral/workspace.hpp"

namespace twolayer::series {

// T = factor k^d X on the kept elements (times i when asked), k the wavenumber column of the
// table: a summand of the series in spectral space.
void scaled_modes(const Params& P, double factor, int d, bool times_i, std::span<const double> k,
                  std::span<const cplx> X, std::span<cplx> T);

// T = factor along k^d (i X) on the kept elements, `along` the wave vector's component in one
// direction (the table's kx or ky): the summand of a horizontal derivative on a plane grid.
void directional_modes(const Params& P, double factor, int d, std::span<const double> along, std::span<const double> k,
                       std::span<const cplx> X, std::span<cplx> T);

// Sums of grid products DEST(j) += sign e^n(j) f(j) over terms f, each the real field of a
// spectrum (its Hermitian part: the synthesis of a term keeps only the real part), with e^n the
// grid power n of the elevation (n = 0: no factor). The terms are synthesised two to a transform;
// a term waits for the next one, and finish() synthesises the last one alone (through a transform
// of half the length). Both terms of a pair leave rounding of their own size in each other, so a
// pair is never made with a factor that must stay exactly zero where the other term is not (the
// elevation's slope, done apart).
class GridProducts {
 public:
  GridProducts(const Params& P, Columns<const double> ELEVPOW, Workspace& ws);
  // The spectrum of the next term, to be filled on the kept elements before add().
  std::span<cplx> term() const { return term_; }
  void add(std::span<double> DEST, int n, double sign);
  void finish();

 private:
  struct Pending {
    std::span<double> dest;
    int n;
    double sign;
  };
  void accumulate(const double* values, const Pending& p) const;

  const Params& P_;
  FourierTransform& fft_;
  Columns<const double> ELEVPOW_;
  ScratchFrame frame_;
  std::span<cplx> term_, first_, second_;
  bool waiting_ = false;
  Pending pending_{};
};

// The spectrum of the real grid values GRID (N doubles), kept band into DATUM, zero elsewhere.
// GRID is overwritten (the room of a transform of half the length).
void analyse_into(const Params& P, FourierTransform& T, std::span<double> GRID, std::span<cplx> DATUM);

// The N doubles of room for a real grid in the first half of a complex work array, and the other
// N in its second half.
std::span<double> first_real_grid(std::span<cplx> work, int n);
std::span<double> second_real_grid(std::span<cplx> work, int n);

}  // namespace twolayer::series
