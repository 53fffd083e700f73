/*
 * Spreads a given elevation spectrum over all four wave fields of a DeckSpectra, as a linear wave
 * of one branch travelling one way.
 */
#include "tools/decks/one_way_wave.hpp"

#include <stdexcept>

#include "spectral/indexing.hpp"

namespace twolayer {

void add_one_way_wave(DeckSpectra& s, Branch branch, int direction, std::span<const cplx> own_elevation) {
  const Params& P = s.P;
  if (direction != 1 && direction != -1) throw std::invalid_argument("the direction of travel is +1 or -1");
  if (own_elevation.size() != s.ETA.size()) throw std::invalid_argument("elevation spectrum of the wrong size");
  const cplx minus_i(0.0, -1.0);
  for_each_kept(P, [&](int i) {
    const auto u = static_cast<std::size_t>(i);
    const cplx c = own_elevation[u];
    // Zero coefficients are skipped, so linear_mode is called only at wavenumbers that carry
    // something.
    if (c == cplx{}) return;
    const int k = wavenumber(P, i);
    if (k == 0) {
      (branch == Branch::surface ? s.ETA : s.ZETA)[u] += c;
      return;
    }
    const LinearMode mode = linear_mode(P, k, branch);
    // With direction 1 at k = -3, Omega = -omega(3), so phi at -3 is the conjugate of phi at 3 and
    // the pair stays real.
    const double Omega = direction * (k > 0 ? 1.0 : -1.0) * mode.omega;
    const cplx eta = c * mode.eta, zeta = c * mode.zeta;
    s.ETA[u] += eta;
    s.ZETA[u] += zeta;
    s.POTFS[u] += minus_i * eta / Omega;
    s.PSI[u] += minus_i * (1.0 - P.RHOR) * zeta / Omega;
  });
}

}  // namespace twolayer
