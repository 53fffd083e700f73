/*
 * Builds deck spectra from data: a periodised Gaussian bottom bump, a field interpolated from a
 * file of samples, and a raised mean level. Each recipe turns grid values into a band-limited
 * spectrum with kept_spectrum and adds it into the coefficient vector that coefficients_of picks,
 * so recipes stack on one DeckSpectra. Each returns a one-line account, and add_bump may also push
 * a warning onto s.warnings. simulator_refusal then asks the simulator's own INIT whether a
 * finished deck is accepted.
 */
#include "tools/decks/data_recipes.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "spectral/fast.hpp"
#include "spectral/indexing.hpp"
#include "tools/decks/one_way_wave.hpp"

namespace twolayer {
namespace {

constexpr double kPeriod = 2.0 * std::numbers::pi;

// Any enumerator past psi, bottom included, lands on BOTTOM.
std::vector<cplx>& coefficients_of(DeckSpectra& s, DeckField f) {
  switch (f) {
    case DeckField::eta: return s.ETA;
    case DeckField::phi: return s.POTFS;
    case DeckField::zeta: return s.ZETA;
    case DeckField::psi: return s.PSI;
    default: return s.BOTTOM;
  }
}

const char* field_name(DeckField f) {
  static constexpr const char* names[] = {"eta", "phi", "zeta", "psi", "bottom"};
  // Indexed by the enumerator's value, so this list must follow the enum's declaration order.
  return names[static_cast<int>(f)];
}

// The kept spectrum of grid values.
std::vector<cplx> kept_spectrum(const Params& P, const std::vector<double>& grid) {
  std::vector<cplx> c(grid.begin(), grid.end());
  FourierTransform transform(P.log2n());
  // The -1 transform takes grid values to coefficients, and clear_band drops the wavenumbers the
  // deck does not keep.
  FAST(transform, c, -1.0);
  clear_band(P, std::span<cplx>(c));
  return c;
}

}  // namespace

DeckField deck_field(const std::string& name) {
  for (DeckField f : {DeckField::eta, DeckField::phi, DeckField::zeta, DeckField::psi, DeckField::bottom})
    if (name == field_name(f)) return f;
  throw std::invalid_argument("no field named " + name);
}

std::string add_bump(DeckSpectra& s, const BumpRecipe& r) {
  const Params& P = s.P;
  // Written as a negated comparison so that a NaN width is rejected too.
  if (!(r.width > 0.0)) throw std::invalid_argument("the bump width must be positive");
  // A NaN amplitude also fails here, while a negative one (a trench) passes.
  if (!(r.amplitude < P.HLOWER))
    throw std::invalid_argument("a bump of height " + shortest(r.amplitude) + " reaches the still interface (HLOWER = " +
                                shortest(P.HLOWER) + ")");
  const int n = P.points();
  std::vector<double> grid(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double x = kPeriod * i / n;
    // Summing the copies shifted by -3..3 periods makes the Gaussian periodic; the nearest image
    // left out is at least 6 pi away.
    for (int image = -3; image <= 3; ++image) {
      const double d = x - r.centre + image * kPeriod;
      grid[static_cast<std::size_t>(i)] += r.amplitude * std::exp(-d * d / (2.0 * r.width * r.width));
    }
  }
  // Added rather than assigned, so it builds on whatever bottom earlier recipes made.
  const auto c = kept_spectrum(P, grid);
  for (std::size_t i = 0; i < c.size(); ++i) s.BOTTOM[i] += c[i];
  std::string text = "bottom bump at x = " + shortest(r.centre) + ", width " + shortest(r.width) + ", height " +
                     shortest(r.amplitude);
  // Its spectrum falls as exp(-(k w)^2/2): at the kept band's edge it should be negligible.
  if (r.width * P.kmax() < 6.0)
    s.warnings.push_back("the bottom bump at x = " + shortest(r.centre) +
                         " is narrower than the grid resolves; the bottom is truncated at |k| = N/4");
  return text;
}

std::vector<std::pair<double, double>> read_samples(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::invalid_argument("cannot open the samples file " + path);
  std::vector<std::pair<double, double>> samples;
  std::string line;
  // Skipped lines still count, so an error names the line as it stands in the file.
  for (long number = 1; std::getline(in, line); ++number) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream fields(line);
    double x = 0.0, v = 0.0;
    // Anything after the first two numbers on a line is ignored.
    if (!(fields >> x >> v) || !std::isfinite(x) || !std::isfinite(v))
      throw std::invalid_argument(path + ", line " + std::to_string(number) + ": not two finite numbers (x value)");
    samples.emplace_back(x, v);
  }
  // bad() reports a read failure, not the normal end of file.
  if (in.bad()) throw std::invalid_argument("cannot read the samples file " + path);
  if (samples.size() < 2) throw std::invalid_argument(path + " holds fewer than two samples");
  return samples;
}

std::string add_samples(DeckSpectra& s, const SamplesRecipe& r) {
  const Params& P = s.P;
  auto samples = read_samples(r.file);
  // Periodic: each x taken into [0, 2 pi), sorted, with the first sample repeated one period on.
  for (auto& [x, v] : samples) x -= kPeriod * std::floor(x / kPeriod);
  std::sort(samples.begin(), samples.end());
  // The copy one period on lets the interval from the last sample wrap round to the first.
  samples.emplace_back(samples.front().first + kPeriod, samples.front().second);
  const int n = P.points();
  std::vector<double> grid(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    double x = kPeriod * i / n;
    // This holds because front >= 0, x < 2 pi and back = front + 2 pi. So upper_bound never
    // returns end, and after - 1 never precedes begin.
    if (x < samples.front().first) x += kPeriod;  // now samples.front() <= x < samples.back()
    const auto after = std::upper_bound(samples.begin(), samples.end(), x,
                                        [](double v, const std::pair<double, double>& p) { return v < p.first; });
    const auto& [x0, v0] = *(after - 1);
    const auto& [x1, v1] = *after;
    // Linear between neighbours: samples (1, 0) and (3, 2) give 1 at x = 2.
    grid[static_cast<std::size_t>(i)] = x1 > x0 ? v0 + (v1 - v0) * (x - x0) / (x1 - x0) : v0;
  }
  const auto c = kept_spectrum(P, grid);
  // The count leaves out the repeated wrap-around sample.
  std::string text = std::string(field_name(r.field)) + " from " + std::to_string(samples.size() - 1) +
                     " samples of " + r.file;
  if (r.direction == 0) {
    auto& target = coefficients_of(s, r.field);
    // With no direction, the spectrum goes straight into the named field.
    for (std::size_t i = 0; i < c.size(); ++i) target[i] += c[i];
    return text;
  }
  if (r.field != DeckField::eta && r.field != DeckField::zeta)
    throw std::invalid_argument("only an elevation (eta or zeta) can be made to travel one way");
  if (r.direction != 1 && r.direction != -1) throw std::invalid_argument("the direction of travel must be 1 or -1");
  // The surface elevation drives the surface branch and the interface elevation drives the
  // interface branch.
  add_one_way_wave(s, r.field == DeckField::eta ? Branch::surface : Branch::interface, r.direction, c);
  return text + (r.direction > 0 ? ", travelling toward +x" : ", travelling toward -x") + " by linear theory";
}

std::string add_level(DeckSpectra& s, const LevelRecipe& r) {
  if (r.field == DeckField::phi || r.field == DeckField::psi)
    throw std::invalid_argument("a mean level belongs to an elevation: eta, zeta or bottom");
  // Coefficient 0 is the k = 0 mean, so no other wavenumber changes.
  coefficients_of(s, r.field)[0] += r.value;
  return "mean level of " + std::string(field_name(r.field)) + " raised by " + shortest(r.value);
}

}  // namespace twolayer

#include "io/init.hpp"
#include "io/io_error.hpp"
#include "io/list_input.hpp"

namespace twolayer {

// Checks the deck as text, so INIT reads the same shortest-form values the simulator would. A
// RunError's message becomes the refusal.
std::string simulator_refusal(const Deck& deck, const DeckRunOptions& options, bool judge_time_step) {
  std::ostringstream text;
  write_deck(text, deck);
  ListReader reader = ListReader::from_text(text.str(), "deck");
  Forcing forcing;
  forcing.USTRM = options.stream;
  try {
    INIT(reader, deck.run.points(), options.order, forcing, scheme_named(options.scheme));
  } catch (const RunError& e) {
    const std::string message = e.what();
    // Only a time-step refusal is dropped; any other refusal is still returned.
    if (!judge_time_step && message.starts_with(" TIME STEP TOO LARGE ")) return {};
    return message;
  }
  return {};
}

}  // namespace twolayer
