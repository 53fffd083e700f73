#include "tools/decks/deck.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "model/time_step_limit.hpp"

namespace twolayer {

Params deck_params(const DeckParameters& run) {
  Params P = grid_params(run.m, 1, run.HUPPER, run.HLOWER, run.RHOR);
  P.NSTEP = run.NSTEP;
  P.NDIV = run.NDIV;
  P.DT = run.dt();
  return P;
}

namespace {

// Four significant digits, for the parts that explain a limit (the limit itself is given in full).
std::string rounded(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.4g", value);
  return buffer;
}

}  // namespace

std::string time_step_warnings(const DeckParameters& run, double stream) {
  const int n = run.points();
  const double dt = run.dt();
  const double limit = time_step_limit(n, stream);
  if (!(dt > limit)) return "";

  const double kmax = n / 4;
  const double still = time_step_limit(n, 0.0);  // sqrt(8/kmax)
  std::string text = "DT = " + shortest(dt) + " exceeds the time-step limit " + shortest(limit) + " of the " +
                     std::to_string(n) + "-point grid with a stream of " + shortest(stream) +
                     ": the simulator will refuse this deck with \" TIME STEP TOO LARGE \".\n";
  text += "  The limit is 2 sqrt(2), the stability radius of classical Runge-Kutta, over the fastest frequency on "
          "the grid: sqrt(kmax) = " +
          rounded(std::sqrt(kmax)) + " of the deepest-water wave at kmax = N/4 = " + std::to_string(n / 4);
  if (stream == 0.0) {
    text += ", with no stream to Doppler-shift it.";
    return text;
  }
  text += ", plus the stream's Doppler shift |U| kmax = " + rounded(std::abs(stream) * kmax) + ".\n";
  text += stream == kDefaultStream ? "  The limit assumes the simulator's default stream " + shortest(stream) + "; "
                                   : "  ";
  text += "`twolayer --stream 0` raises it to sqrt(8/kmax) = " + shortest(still) +
          (dt > still ? ", still below this DT." : ", enough for this DT.");
  return text;
}

std::string shortest(double value) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc{}) throw std::logic_error("a double did not fit its text buffer");
  return std::string(buffer, end);
}

void write_deck(std::ostream& out, const Deck& deck) {
  const DeckParameters& run = deck.run;
  const std::size_t n = static_cast<std::size_t>(run.points());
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
    line += '\n';
    out << line;
  }
}

}  // namespace twolayer
