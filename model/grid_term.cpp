/*
 * Analyses a pair of rate terms formed on the grid back to coefficients and adds them to the
 * rates, keeping the coefficients in term_a and term_b as well when both are given.
 */
#include "model/grid_term.hpp"

#include "spectral/indexing.hpp"
#include "spectral/real_pairs.hpp"

namespace twolayer {

void add_grid_term(const Params& P, FourierTransform& T, std::span<cplx> WORK, std::vector<cplx>& rate_a,
                   std::vector<cplx>& rate_b, std::vector<cplx>* term_a, std::vector<cplx>* term_b) {
  if (term_a == nullptr || term_b == nullptr) {
    analyse_pair_adding(P, T, WORK, rate_a, rate_b);
    return;
  }
  analyse_pair(P, T, WORK, *term_a, *term_b);
  // Only kept elements are added; every other element of the rates keeps its value.
  for_each_kept(P, [&](int i) {
    rate_a[static_cast<std::size_t>(i)] += (*term_a)[static_cast<std::size_t>(i)];
    rate_b[static_cast<std::size_t>(i)] += (*term_b)[static_cast<std::size_t>(i)];
  });
}

}  // namespace twolayer
