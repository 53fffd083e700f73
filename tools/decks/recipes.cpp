/*
 * Turns each recipe's options into Fourier coefficients added to a DeckSpectra and returns one
 * account line per recipe. The wave recipes build the elevation spectrum of the own boundary (a
 * cosine, a Gaussian packet, a periodic sech^2 or random values) and hand it to add_one_way_wave.
 * The ripple recipe writes BOTTOM directly. Bad options are refused with std::invalid_argument,
 * and anything the grid or the 2 pi period cannot hold becomes a warning in the DeckSpectra.
 */
#include "tools/decks/recipes.hpp"

#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <vector>

#include "spectral/indexing.hpp"
#include "tools/decks/one_way_wave.hpp"

namespace twolayer {
namespace {

std::string sprint(const char* pattern, auto... values) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, pattern, values...);
  return buffer;
}

// Frequency, speeds and elevation ratio of the free wave of wavenumber k.
std::string describe_wave(const Params& P, double k, Branch branch) {
  const LinearMode mode = linear_mode(P, k, branch);
  const double cg = group_velocity(P, k, branch);
  return sprint("omega %.6g, period %.6g, phase speed %.6g, group velocity %.6g, %s/%s elevation %.4g", mode.omega,
                2.0 * std::numbers::pi / mode.omega, mode.omega / k, cg,
                branch == Branch::surface ? "interface" : "surface", branch_name(branch),
                branch == Branch::surface ? mode.zeta : mode.eta);
}

void check_direction(int direction) {
  if (direction != 1 && direction != -1) throw std::invalid_argument("the direction of travel is +1 or -1");
}

// Fourier coefficients of the periodic sum of amplitude exp(-(x-x0)^2/(2 w^2)) cos(k0 (x-x0)):
// (amplitude w / (2 sqrt(2 pi))) [exp(-w^2 (k-k0)^2 / 2) + exp(-w^2 (k+k0)^2 / 2)] exp(-i k x0).
std::vector<cplx> gaussian_packet(const Params& P, double amplitude, double x0, double w, double k0) {
  std::vector<cplx> c(static_cast<std::size_t>(P.points()));
  const double scale = amplitude * w / (2.0 * std::sqrt(2.0 * std::numbers::pi));
  for_each_kept(P, [&](int i) {
    const double k = wavenumber(P, i);
    // Both Gaussians are evaluated at each kept k, so the entries at negative wavenumbers mirror
    // those at positive ones.
    const double envelope = std::exp(-0.5 * w * w * (k - k0) * (k - k0)) + std::exp(-0.5 * w * w * (k + k0) * (k + k0));
    c[static_cast<std::size_t>(i)] = scale * envelope * std::polar(1.0, -k * x0);
  });
  return c;
}

// Warnings about a Gaussian packet (`what`) that the grid or the period cannot hold.
void warn_of_packet(DeckSpectra& s, const std::string& what, double w, double k0) {
  const Params& P = s.P;
  // The envelope at the highest kept wavenumber, relative to its peak. With w = 1 and |k0| = kmax
  // - 6 it is exp(-18) ≈ 1.5e-8, above 1e-8, so a warning is given.
  const double beyond = std::exp(-0.5 * w * w * (P.kmax() - std::abs(k0)) * (P.kmax() - std::abs(k0)));
  if (std::abs(k0) > P.kmax() || beyond > 1e-8)
    s.warnings.push_back(what + sprint("'s spectrum reaches the highest kept wavenumber %d (cut at %.1e)", P.kmax(),
                                       beyond));
  // The envelope half a period (pi) from its centre, relative to its peak. w = 1 gives exp(-4.93)
  // ≈ 7.2e-3 and a warning; w = 0.5 gives about 2.7e-9 and none.
  const double overlap = std::exp(-0.5 * std::numbers::pi * std::numbers::pi / (w * w));
  if (overlap > 1e-6)
    s.warnings.push_back(what + sprint(" overlaps its periodic images (%.1e at half a period)", overlap));
}

// A uniform variate in (0, 1) from the raw 32-bit output of the engine, which the standard fixes,
// so a seed gives the same deck with every standard library.
double uniform(std::mt19937& rng) { return (static_cast<double>(rng()) + 0.5) / 4294967296.0; }

}  // namespace

std::string add_mode(DeckSpectra& s, const ModeRecipe& r) {
  const Params& P = s.P;
  check_direction(r.direction);
  // The mean and any wavenumber above the kept band are refused before a coefficient is written.
  if (r.k < 1 || r.k > P.kmax())
    throw std::invalid_argument(sprint("mode wavenumber %d is outside the kept band 1..%d", r.k, P.kmax()));
  std::vector<cplx> c(static_cast<std::size_t>(P.points()));
  // Half the amplitude goes to k and its conjugate to N - k, so the pair synthesises to a cosine
  // of the full amplitude, and exp(-i k phase_x) puts a crest at phase_x. An amplitude of 0.2
  // stores 0.1 at each index.
  const cplx half = 0.5 * r.amplitude * std::polar(1.0, -r.k * r.phase_x);
  c[static_cast<std::size_t>(r.k)] = half;
  c[static_cast<std::size_t>(P.points() - r.k)] = std::conj(half);
  add_one_way_wave(s, r.branch, r.direction, c);
  return sprint("%s mode k = %d, amplitude %g, travelling toward %cx: ", branch_name(r.branch), r.k, r.amplitude,
                r.direction > 0 ? '+' : '-') +
         describe_wave(P, r.k, r.branch);
}

std::string add_packet(DeckSpectra& s, const PacketRecipe& r) {
  const Params& P = s.P;
  check_direction(r.direction);
  // Written as !(x > 0.0), so NaN is refused as well as zero and negative values.
  if (!(r.width > 0.0)) throw std::invalid_argument("the packet width must be positive");
  if (!(r.carrier > 0.0)) throw std::invalid_argument("the packet's carrier wavenumber must be positive");
  add_one_way_wave(s, r.branch, r.direction, gaussian_packet(P, r.amplitude, r.centre, r.width, r.carrier));
  // The distance the centre moves at the carrier's group velocity over NSTEP steps of DT. A group
  // velocity of 0.5 with 250 steps of 0.04 gives 5, negated for direction -1.
  const double travel = r.direction * group_velocity(P, r.carrier, r.branch) * P.NSTEP * P.DT;
  warn_of_packet(s, sprint("the %s packet at x = %g", branch_name(r.branch), r.centre), r.width, r.carrier);
  return sprint("%s packet at x = %g, width %g, carrier k = %g, amplitude %g, travelling toward %cx: ",
                branch_name(r.branch), r.centre, r.width, r.carrier, r.amplitude, r.direction > 0 ? '+' : '-') +
         describe_wave(P, r.carrier, r.branch) + sprint("; its centre moves %.4g over the run (no stream)", travel);
}

SolitonTheory soliton_theory(const Params& P, double amplitude) {
  SolitonTheory t{};
  // omega/k = c0 - beta k^2 + O(k^4): two small wavenumbers give both (k h below 0.1 for h <= 1).
  const double k1 = 0.05, k2 = 0.1;
  // Solving c1 = c0 - beta k1^2 and c2 = c0 - beta k2^2 for the two unknowns gives the beta and c0
  // lines below; linear_mode throws std::domain_error here unless RHOR < 1.
  const double c1 = linear_mode(P, k1, Branch::interface).omega / k1;
  const double c2 = linear_mode(P, k2, Branch::interface).omega / k2;
  t.beta = (c1 - c2) / (k2 * k2 - k1 * k1);
  t.c0 = c1 + t.beta * k1 * k1;
  const double h1 = P.HUPPER, h2 = P.HLOWER, r = P.RHOR;
  t.alpha = 1.5 * t.c0 * (h1 * h1 - r * h2 * h2) / (h1 * h2 * (h1 + r * h2));
  // Refuses a zero amplitude, opposite signs and NaN before the square root for lambda.
  if (!(t.alpha * amplitude > 0.0))
    throw std::invalid_argument(sprint("an interfacial solitary wave on these layers has the sign of alpha = %.4g: "
                                       "amplitude %g has the other sign (or is zero)",
                                       t.alpha, amplitude));
  t.lambda = std::sqrt(12.0 * t.beta / (t.alpha * amplitude));
  // A sech^2 of height a and width lambda integrates to 2 a lambda, so its mean over 2 pi is a
  // lambda / pi. The speed then adds alpha times this level to c0 + alpha a / 3.
  t.level = -amplitude * t.lambda / std::numbers::pi;  // minus the mean of the periodic sum
  t.speed = t.c0 + t.alpha * (amplitude / 3.0 + t.level);
  return t;
}

std::string add_soliton(DeckSpectra& s, const SolitonRecipe& r) {
  const Params& P = s.P;
  check_direction(r.direction);
  const SolitonTheory t = soliton_theory(P, r.amplitude);
  // The periodic sum of a sech^2((x - x0)/lambda) has the coefficients
  // (a lambda^2 k / 2) / sinh(pi lambda k / 2) exp(-i k x0); the mean (k = 0) is left out.
  std::vector<cplx> c(static_cast<std::size_t>(P.points()));
  for_each_kept(P, [&](int i) {
    const double k = wavenumber(P, i);
    if (k == 0.0) return;
    const double q = 0.5 * std::numbers::pi * t.lambda * k;
    // Beyond |q| = 700, sinh would overflow and the coefficient is negligible, so it is set to
    // zero. As k tends to 0 the formula tends to a lambda / pi, the mean that the level removes.
    const double value = std::abs(q) > 700.0 ? 0.0 : 0.5 * r.amplitude * t.lambda * t.lambda * k / std::sinh(q);
    c[static_cast<std::size_t>(i)] = value * std::polar(1.0, -k * r.centre);
  });
  add_one_way_wave(s, Branch::interface, r.direction, c);
  std::string text = sprint("interfacial solitary wave at x = %g, amplitude %g, travelling toward %cx: long-wave speed "
                            "c0 %.6g, alpha %.6g, beta %.6g, width lambda %.4g, level far from the crest %.4g, speed %.6g; "
                            "its crest moves %.4g over the run (no stream)",
                            r.centre, r.amplitude, r.direction > 0 ? '+' : '-', t.c0, t.alpha, t.beta, t.lambda, t.level,
                            t.speed,
                            r.direction * t.speed * P.NSTEP * P.DT);
  if (t.lambda > 0.5)
    s.warnings.push_back(sprint("the solitary wave's lambda %.3g is wide for the 2 pi period", t.lambda));
  return text;
}

std::string add_random(DeckSpectra& s, const RandomRecipe& r) {
  const Params& P = s.P;
  if (r.kcut < 1 || r.kcut > P.kmax())
    throw std::invalid_argument(sprint("random cut-off wavenumber %d is outside 1..%d", r.kcut, P.kmax()));
  std::mt19937 rng(r.seed);
  const auto n = static_cast<std::size_t>(P.points());
  for (const Branch branch : {Branch::surface, Branch::interface}) {
    // Draw both directions before testing the rms, so that a branch left out does not shift the
    // random numbers of the other one.
    std::vector<cplx> toward[2] = {std::vector<cplx>(n), std::vector<cplx>(n)};
    for (auto& c : toward) {
      for (int k = 1; k <= r.kcut; ++k) {
        // Rayleigh modulus and uniform phase: a complex normal amplitude.
        const double taper = std::exp(-2.0 * (double(k) / r.kcut) * (double(k) / r.kcut));
        const cplx v =
            taper * std::sqrt(-std::log(uniform(rng))) * std::polar(1.0, 2.0 * std::numbers::pi * uniform(rng));
        c[static_cast<std::size_t>(k)] = v;
        c[n - static_cast<std::size_t>(k)] = std::conj(v);
      }
    }
    const double target = branch == Branch::surface ? r.surface_rms : r.interface_rms;
    if (target == 0.0) continue;
    double mean_square = 0.0;  // of the own elevation, both directions together (Parseval)
    // The scale then makes the rms of the own elevation equal the target: a mean_square of 4 with
    // a target of 0.1 gives a scale of 0.05.
    for (std::size_t i = 0; i < n; ++i) mean_square += std::norm(toward[0][i] + toward[1][i]);
    const double scale = target / std::sqrt(mean_square);
    for (int d = 0; d < 2; ++d) {
      for (auto& v : toward[d]) v *= scale;
      // Index 0 travels toward +x and index 1 toward -x; the other boundary and the potentials
      // follow from the branch's linear mode.
      add_one_way_wave(s, branch, d == 0 ? 1 : -1, toward[d]);
    }
  }
  return sprint("random state, seed %u, wavenumbers 1..%d, rms elevation %g (surface waves) and %g (interface waves)",
                r.seed, r.kcut, r.surface_rms, r.interface_rms);
}

std::string add_ripple(DeckSpectra& s, const RippleRecipe& r) {
  const Params& P = s.P;
  // |amplitude| must stay below HLOWER so that the bottom never reaches the still interface; NaN
  // fails this test too.
  if (!(std::abs(r.amplitude) < P.HLOWER))
    throw std::invalid_argument(
        sprint("a ripple of amplitude %g reaches the still interface (HLOWER = %g)", r.amplitude, P.HLOWER));
  if (!(r.k >= 0.0)) throw std::invalid_argument("the ripple wavenumber must not be negative");
  std::string text;
  // A positive patch width gives a Gaussian-enveloped ripple with any non-negative k; a width of 0
  // gives a pure cosine over the period, which needs a whole k.
  if (r.patch_width > 0.0) {
    warn_of_packet(s, sprint("the bottom ripple patch at x = %g", r.centre), r.patch_width, r.k);
    const auto c = gaussian_packet(P, r.amplitude, r.centre, r.patch_width, r.k);
    for (std::size_t i = 0; i < c.size(); ++i) s.BOTTOM[i] += c[i];
    text = sprint("bottom ripple patch at x = %g, width %g, k = %g, amplitude %g", r.centre, r.patch_width, r.k,
                  r.amplitude);
  } else {
    const int k = static_cast<int>(r.k);
    // The cast truncates, so a fractional k such as 2.5 becomes 2, differs from r.k and is
    // refused.
    if (k != r.k || k < 1 || k > P.kmax())
      throw std::invalid_argument(
          sprint("a ripple over the whole period needs a whole wavenumber in 1..%d (got %g)", P.kmax(), r.k));
    const cplx half = 0.5 * r.amplitude * std::polar(1.0, -k * r.centre);
    s.BOTTOM[static_cast<std::size_t>(k)] += half;
    s.BOTTOM[static_cast<std::size_t>(P.points() - k)] += std::conj(half);
    text = sprint("bottom ripple k = %d, amplitude %g", k, r.amplitude);
  }
  return text;
}

}  // namespace twolayer
