/*
 * Checks the run parameters, gives each of the five fields an all-zero spectrum sized to the grid,
 * and turns the finished spectra into real grid values.
 */
#include "tools/decks/deck_spectra.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

#include "spectral/fast.hpp"

namespace twolayer {

// Finiteness is tested before the sign tests, so a NaN or infinite value gets the finiteness
// message; the !(x > 0.0) forms would refuse NaN as well.
void check_parameters(const DeckParameters& run) {
  auto fail = [](const std::string& what) { throw std::invalid_argument(what); };
  // The simulator runs 16 to 2^20 points.
  if (run.m < 3 || run.m > 19) fail("grid exponent m = " + std::to_string(run.m) + " is outside 3..19");
  for (const double v : {run.TREF, run.HUPPER, run.HLOWER, run.RHOR})
    if (!std::isfinite(v)) fail("TREF, HUPPER, HLOWER and RHOR must be finite numbers");
  if (run.NDIV < 1) fail("NDIV must be a positive divisor of TREF");
  if (run.NSTEP < 0) fail("NSTEP must not be negative");
  if (!(run.TREF > 0.0)) fail("TREF must be positive");
  if (!(run.HUPPER > 0.0) || !(run.HLOWER > 0.0)) fail("both layer thicknesses must be positive");
  // RHOR = 1 is one fluid with a marked interface; above 1 the heavier fluid would lie on top.
  if (!(run.RHOR >= 0.0 && run.RHOR <= 1.0)) fail("the density ratio RHOR (upper over lower) must lie in 0..1");
}

DeckSpectra::DeckSpectra(const DeckParameters& parameters) : run(parameters) {
  // Runs before deck_params, so P is never built from refused values.
  check_parameters(parameters);
  P = deck_params(parameters);
  const auto n = static_cast<std::size_t>(P.points());
  // n = 2^(m+1): with the default m = 11, each field gets 4096 zero coefficients.
  for (auto* field : {&ETA, &POTFS, &ZETA, &PSI, &BOTTOM}) field->assign(n, cplx{});
}

Deck synthesise_deck(const DeckSpectra& s) {
  Deck deck{s.run, {}, {}, {}, {}, {}};
  std::vector<cplx> work;
  FourierTransform transform(s.P.log2n());
  // work is reused for each field, and only the real part of each synthesised value is kept.
  auto to_grid = [&](const std::vector<cplx>& coefficients, std::vector<double>& values) {
    work = coefficients;
    FAST(transform, work, 1.0);
    values.resize(work.size());
    for (std::size_t i = 0; i < work.size(); ++i) values[i] = work[i].real();
  };
  to_grid(s.ETA, deck.eta);
  to_grid(s.POTFS, deck.phi);
  to_grid(s.ZETA, deck.zeta);
  to_grid(s.PSI, deck.psi);
  to_grid(s.BOTTOM, deck.bottom);
  return deck;
}

}  // namespace twolayer
