/*
 * Judges a deck's time step against the simulator's own stepper limit for the given run options.
 * Each public function rebuilds the model parameters from the deck's run values and the chosen
 * order, and resolves the filter for that grid. The limit comes from step_limit on figures
 * measured on the deck's own state. time_step_account gives the one-line summary,
 * time_step_warnings the refusal text with its explanation, and filtered_share_judgement the
 * filter's start warnings on the deck's spectra; options not given are listed as assumed.
 */
#include "tools/decks/time_step_judgement.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

#include "model/filter_share.hpp"
#include "model/two_layer_model.hpp"

namespace twolayer {
namespace {

// Four significant digits, for the parts that explain a limit (the limit itself is given in full).
std::string rounded(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.4g", value);
  return buffer;
}

// An automatic shape is printed as off.
std::string shape_name(FilterShape shape) { return filter_shape_name(shape == FilterShape::automatic ? FilterShape::off : shape); }

// The classic limit's explanation (rk4 at order 1): its two parts and the limit without the stream.
std::string classic_explanation(int points, double dt, double stream) {
  // Integer division before the conversion: 256 points give kmax = 64, and the stream-free limit
  // is then sqrt(8/64) ≈ 0.354.
  const double kmax = points / 4;
  const double still = step_limit(Scheme::rk4, StepFigures{points, 1, 0.0, kmax, 0.0}).dt;  // sqrt(8/kmax)
  std::string text = "  The limit is 2 sqrt(2), the stability radius of classical Runge-Kutta, over the fastest "
                     "frequency on the grid: sqrt(kmax) = " +
                     rounded(std::sqrt(kmax)) + " of the deepest-water wave at kmax = N/4 = " +
                     std::to_string(points / 4);
  // Without a stream, the Doppler part and the stream-free alternative are left out and the
  // sentence ends here.
  if (stream == 0.0) return text + ", with no stream to Doppler-shift it.";
  text += ", plus the stream's Doppler shift |U| kmax = " + rounded(std::abs(stream) * kmax) + ".\n";
  // The note about the default stream appears only when the stream equals the simulator's default;
  // otherwise only the indent is added.
  text += stream == kDefaultStream ? "  The limit assumes the simulator's default stream " + shortest(stream) + "; "
                                   : "  ";
  return text + "`twolayer --stream 0` raises it to sqrt(8/kmax) = " + shortest(still) +
         (dt > still ? ", still below this DT." : ", enough for this DT.");
}

std::string assumed_text(const DeckRunOptions& options) {
  // When nothing was assumed, no parenthesis is appended.
  if (options.assumed.empty()) return "";
  std::string text = " (assumed at the simulator's defaults: ";
  for (std::size_t i = 0; i < options.assumed.size(); ++i) text += (i == 0 ? "" : ", ") + options.assumed[i];
  return text + ")";
}

}  // namespace

std::string DeckRunOptions::options_text(int points) const {
  // The filter is resolved for this grid and order, so the text shows the shape and cut that the
  // simulator will actually use.
  const FilterSettings f = resolved_filter(filter, points, order);
  std::string text = "--order " + std::to_string(order) + " --stream " + shortest(stream) + " --scheme " + scheme +
                     " --filter " + shape_name(f.shape);
  // A cut is printed only for an active shape.
  if (f.shape != FilterShape::off) text += " --filter-cut " + shortest(f.cut);
  return text;
}

StepLimit deck_time_step_limit(const Deck& deck, const DeckRunOptions& options) {
  const DeckParameters& run = deck.run;
  const Params P = grid_params(run.m, options.order, run.HUPPER, run.HLOWER, run.RHOR);
  const FilterSettings filter = resolved_filter(options.filter, P.points(), P.order());
  return step_limit(scheme_named(options.scheme), deck_step_figures(P, filter, options.stream, deck.phi));
}

std::vector<std::string> filtered_share_judgement(const Deck& deck, const DeckRunOptions& options) {
  const DeckParameters& run = deck.run;
  const Params P = grid_params(run.m, options.order, run.HUPPER, run.HLOWER, run.RHOR);
  const SpectralFilter filter(P, resolved_filter(options.filter, P.points(), P.order()), options.stream);
  // When no filter acts and nothing is damped, there is nothing to warn about, and the Fourier
  // analysis of the fields is skipped.
  if (!filter.active() && !filter.damps()) return {};
  // The deck's grid fields are transformed into the spectral State the filter inspects; the bottom
  // is kept in a separate spectrum.
  Workspace ws(P, 1);
  State y(static_cast<std::size_t>(P.points()));
  std::vector<cplx> bottom(y.ETA.size());
  analyse_field(P, ws.fft, deck.eta, y.ETA);
  analyse_field(P, ws.fft, deck.phi, y.POTFS);
  analyse_field(P, ws.fft, deck.zeta, y.ZETA);
  analyse_field(P, ws.fft, deck.psi, y.PSI);
  analyse_field(P, ws.fft, deck.bottom, bottom);
  return filtered_share_warnings(P, filter, y, bottom, 0.0);
}

std::string time_step_account(const Deck& deck, const DeckRunOptions& options) {
  const StepLimit limit = deck_time_step_limit(deck, options);
  return "time-step limit " + limit.value_text() + " of `twolayer " + options.options_text(deck.run.points()) + "`" +
         assumed_text(options);
}

std::string time_step_warnings(const Deck& deck, const DeckRunOptions& options) {
  const DeckParameters& run = deck.run;
  const int n = run.points();
  const double dt = run.dt();
  const StepLimit limit = deck_time_step_limit(deck, options);
  // An accepted DT yields no warning text at all.
  if (limit.holds(dt)) return "";

  // The classic explanation applies only to rk4 at orders whose limit does not depend on the
  // state.
  const bool classic = options.scheme == "rk4" && limit_known_before_state(options.order);
  std::string text = "DT = " + shortest(dt) + " exceeds the time-step limit " + shortest(limit.dt) +
                     " of the " + std::to_string(n) + "-point grid with a stream of " + shortest(options.stream) +
                     (classic ? "" : " for `twolayer " + options.options_text(n) + "`" + assumed_text(options)) +
                     ": the simulator will refuse this deck with \" TIME STEP TOO LARGE \".\n";
  if (classic) return text + classic_explanation(n, dt, options.stream);
  // The comparison is done in double before the cast: TREF = 10 and a limit of 0.3 give ceil(33.3)
  // = 34. Quotients beyond the int range report that no NDIV fits.
  const double needed = std::ceil(run.TREF / limit.dt);  // an NDIV a deck can hold, or none
  return text + "  The limit is " + limit.rule + " with " + limit.figures() +
         " (u: the largest surface velocity of this deck's state); " +
         (needed <= std::numeric_limits<int>::max()
              ? "NDIV >= " + std::to_string(static_cast<long>(needed)) + " keeps DT below it."
              : std::string("no NDIV a deck can hold keeps DT below it."));
}

}  // namespace twolayer
