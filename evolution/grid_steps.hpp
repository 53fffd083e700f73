#pragma once
// Steps shared by the two right-hand sides: moving fields between coefficients and grid values,
// slopes on the grid, squares truncated to the kept band, grid results added to the kept modes of
// an output. Private to evolution/.

#include <span>

#include "spectral/params.hpp"

namespace twolayer::evolution {

// Synthesis (coefficients to grid values) and analysis (grid values to coefficients), in place.
void to_grid(const Params& P, std::span<cplx> a);
void to_coefficients(const Params& P, std::span<cplx> a);

// The grid values of dc/dx: i*k*c on the kept modes, zero in the band, synthesised into `slope`.
// k is the wavenumber column of the table.
void slope_on_grid(const Params& P, std::span<const cplx> c, std::span<const double> k, std::span<cplx> slope);

// Restricts a grid product to the kept wavenumbers and returns it to the grid, so that a third
// factor applied to it aliases nothing into the kept modes.
void truncate_on_grid(const Params& P, std::span<cplx> product);

// out(i) += terms(i) on every kept mode; the band of out is not touched.
void add_kept(const Params& P, std::span<cplx> out, std::span<const cplx> terms);

inline double square(double x) { return x * x; }

}  // namespace twolayer::evolution
