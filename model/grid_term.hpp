#pragma once
// A term of the rates formed on the grid (the sponge's damping, the wavemaker's relaxation), back
// to the spectra.

#include <span>
#include <vector>

#include "spectral/fast.hpp"
#include "spectral/params.hpp"

namespace twolayer {

// WORK holds the term's grid values (a(j), b(j)) for a pair of fields; it is analysed in place and
// its kept coefficients added to rate_a and rate_b. When the model keeps the term apart for its
// power (term_a and term_b not null), they receive the coefficients as well.
void add_grid_term(const Params& P, FourierTransform& T, std::span<cplx> WORK, std::vector<cplx>& rate_a,
                   std::vector<cplx>& rate_b, std::vector<cplx>* term_a, std::vector<cplx>* term_b);

}  // namespace twolayer
