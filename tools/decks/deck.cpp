/*
 * Maps DeckParameters to the simulator's Params and writes a Deck as the text the simulator reads:
 * four header records, then one line of five values per grid point. Every double goes out in
 * shortest round-trip form, so reading it back restores the same bits.
 */
#include "tools/decks/deck.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <system_error>


namespace twolayer {

Params deck_params(const DeckParameters& run) {
  Params P = grid_params(run.m, 1, run.HUPPER, run.HLOWER, run.RHOR);
  P.NSTEP = run.NSTEP;
  P.NDIV = run.NDIV;
  P.DT = run.dt();
  return P;
}

std::string shortest(double value) {
  char buffer[32];
  // Without a format, to_chars gives the shortest text that round-trips, never longer than 24
  // characters.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc{}) throw std::logic_error("a double did not fit its text buffer");
  return std::string(buffer, end);
}

void write_deck(std::ostream& out, const Deck& deck) {
  const DeckParameters& run = deck.run;
  const std::size_t n = static_cast<std::size_t>(run.points());
  // The sizes are checked before anything is written, so a malformed deck leaves out untouched.
  for (const auto* field : {&deck.eta, &deck.phi, &deck.zeta, &deck.psi, &deck.bottom})
    if (field->size() != n) throw std::invalid_argument("a deck field does not have one value per grid point");

  out << "0 " << run.m << '\n';
  out << run.NDIV << ' ' << run.NSTEP << '\n';
  out << "0 " << shortest(run.TREF) << '\n';
  out << shortest(run.HUPPER) << ' ' << shortest(run.HLOWER) << ' ' << shortest(run.RHOR) << '\n';
  std::string line;
  for (std::size_t i = 0; i < n; ++i) {
    line.clear();
    for (const double v : {deck.eta[i], deck.phi[i], deck.zeta[i], deck.psi[i], deck.bottom[i]}) {
      if (!line.empty()) line += ' ';
      line += shortest(v);
    }
    // Each record is built whole, then written with one insertion.
    line += '\n';
    out << line;
  }
}

}  // namespace twolayer
