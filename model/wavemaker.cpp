/*
 * Reads and checks the wavemaker options and builds the zone that relaxes the fields toward a
 * linear wave train. read_wavemaker and read_sea_components fill WavemakerSettings from a
 * BRANCH:K:AMPLITUDE option and from a spectrum file. wavemaker_problem and sea_problem then check
 * the settings against the grid. linear_train gives each train's frequency, group speed and modal
 * shape from the coupled linear modes. The Wavemaker constructor forms the relaxation rate and the
 * phase factors once; add_rate then puts the fields on the grid at each evaluation, forms −sigma
 * (field − target) inside the zone and adds it to the rates.
 */
#include "model/wavemaker.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

#include "model/linear_propagators.hpp"
#include "model/sponge.hpp"
#include "model/grid_term.hpp"
#include "spectral/indexing.hpp"
#include "spectral/real_pairs.hpp"

namespace twolayer {
namespace {

// Gives the shortest decimal text that reads back to the value, used to quote options in messages.
std::string shortest(double value) {
  char text[32];
  return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

// A finite number filling all of `text`, or false.
bool whole_number(std::string_view text, double& value) {
  // from_chars must consume every character, so "2.5x", a leading space or a leading '+' fail.
  // "inf" and "nan" parse but are refused by the finiteness test.
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// The frequency of the branch at |k| = q, relative to the water.
double branch_frequency(const Params& P, WaveBranch branch, double q, double tension) {
  // Index 0 of the squared frequencies is the surface branch and index 1 the interface branch, as
  // in linear_train.
  return std::sqrt(squared_frequencies(P, mode_coupling(P, q, tension), q)[branch == WaveBranch::surface ? 0 : 1]);
}

}  // namespace

std::string read_wavemaker(std::string_view text, WavemakerSettings& s) {
  const std::string form = "--wavemaker takes BRANCH:K:AMPLITUDE (surface or interface, a wavenumber above 0, an "
                           "amplitude above 0), not '" + std::string(text) + "'";
  const std::size_t first = text.find(':');
  // If the first colon is missing, the second search is skipped. Both colons must exist, so
  // "surface:2" fails while "surface:2:0.01" gives K = 2 and amplitude 0.01.
  const std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
  if (second == std::string_view::npos) return form;
  const std::string_view branch = text.substr(0, first);
  double k = 0.0, amplitude = 0.0;
  if ((branch != "surface" && branch != "interface") ||
      !whole_number(text.substr(first + 1, second - first - 1), k) || !whole_number(text.substr(second + 1), amplitude) ||
      k <= 0.0 || amplitude <= 0.0)
    return form;
  // The settings change only after every part has been read, so a refused option leaves s
  // untouched.
  s.on = true;
  s.branch = branch == "surface" ? WaveBranch::surface : WaveBranch::interface;
  s.wavenumber = k;
  s.amplitude = amplitude;
  return {};
}

std::string wavemaker_problem(const WavemakerSettings& s, int points_y, double length_y) {
  const double two_pi = 2.0 * std::numbers::pi;
  if (!std::isfinite(s.x)) return "the wavemaker's centre (--wavemaker-x) must be a finite number";
  // A width of 0 passes this check, and zone_width then derives the width from the train. The
  // limit pi is half the 2 pi period.
  if (!std::isfinite(s.width) || s.width < 0.0 || s.width > std::numbers::pi)
    return "the wavemaker's width (--wavemaker-width) must be above 0 and at most pi (half the period), not " +
           shortest(s.width);
  if (!std::isfinite(s.heading) || std::abs(s.heading) >= 90.0)
    return "the wavemaker's heading (--wavemaker-heading) must be a number of degrees strictly between -90 and 90 "
           "(its zone is a strip across x), not " + shortest(s.heading);
  if (points_y == 1 && s.heading != 0.0) return "--wavemaker-heading turns the train on a plane grid (--points-y)";
  // A train oblique to x must fit the period in y, or its crests would break where the period closes.
  const double waves_across = s.wavenumber * std::sin(s.heading * std::numbers::pi / 180.0) * length_y / two_pi;
  if (std::abs(waves_across - std::round(waves_across)) > 1e-6 * std::max(1.0, std::abs(waves_across)))
    return "the wavemaker's train must fit the period in y: K sin(heading) LY/(2 pi) = " + shortest(waves_across) +
           " is not a whole number of waves";
  return {};
}

std::string read_sea_components(const std::string& path, std::vector<WavemakerSettings::Component>& out) {
  std::ifstream in(path);
  if (!in) return "cannot read the wavemaker's spectrum " + path;
  out.clear();
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // Text from '#' onward is dropped and lines with no words are skipped, so comments and blank
    // lines are allowed.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string word;
    double v[3];
    int count = 0;
    while (words >> word) {
      // A fourth word or a word that is not a finite number fails at once, with the line counted
      // from 1.
      if (count == 3 || !whole_number(word, v[count]))
        return "the wavemaker's spectrum " + path + ": line " + std::to_string(number) +
               " is not \"K AMPLITUDE PHASE\" (three finite numbers)";
      ++count;
    }
    if (count == 0) continue;
    if (count != 3 || v[0] <= 0.0 || v[1] < 0.0)
      return "the wavemaker's spectrum " + path + ": line " + std::to_string(number) +
             " is not \"K AMPLITUDE PHASE\" with K > 0 and AMPLITUDE >= 0";
    out.push_back({v[0], v[1], v[2]});
  }
  // bad() tells a read error apart from the end of the file, which also stops getline.
  if (in.bad()) return "cannot read the wavemaker's spectrum " + path;
  if (out.empty()) return "the wavemaker's spectrum " + path + " holds no train";
  return {};
}

std::string sea_problem(const WavemakerSettings& s, int points, int points_y) {
  if (s.components.empty()) return {};
  if (points_y > 1) return "--wavemaker-spectrum is a row's: a plane grid takes one train (--wavemaker-heading)";
  // add_rate holds the current amplitudes of all trains in one work array, so their count is
  // bounded by the points along x.
  if (s.components.size() > static_cast<std::size_t>(points))
    return "the wavemaker's spectrum " + s.spectrum + " holds " + std::to_string(s.components.size()) +
           " trains, more than the " + std::to_string(points) + " points along x";
  for (const WavemakerSettings::Component& c : s.components)
    if (c.wavenumber > points / 4)
      return "the wavemaker's spectrum " + s.spectrum + " has a train of K = " + shortest(c.wavenumber) +
             ", beyond the kept band (|k| <= " + std::to_string(points / 4) + ")";
  return {};
}

double LinearTrain::period() const { return 2.0 * std::numbers::pi / omega; }

LinearTrain linear_train(const Params& P, const WavemakerSettings& s, double stream, double tension) {
  LinearTrain t;
  const double q = s.wavenumber, heading = s.heading * std::numbers::pi / 180.0;
  t.kx = q * std::cos(heading);
  t.ky = q * std::sin(heading);
  const ModeCoupling c = mode_coupling(P, q, tension);
  const bool surface = s.branch == WaveBranch::surface;
  // omega is the branch frequency relative to the water. frequency subtracts kx times the stream
  // and sets the train's time phase in add_rate.
  t.omega = std::sqrt(squared_frequencies(P, c, q)[surface ? 0 : 1]);
  t.frequency = t.omega - t.kx * stream;
  // The group speed dw/dq by a central difference (its error ~ (dq/q)^2, far below what it judges).
  const double dq = 1e-4 * q;
  t.group_speed = (branch_frequency(P, s.branch, q + dq, tension) - branch_frequency(P, s.branch, q - dq, tension)) /
                  (2.0 * dq);
  // The eigenvector of M = K G for omega^2: the branch's own elevation 1, the other from the row
  // of M - omega^2 whose diagonal is the other branch's (far from omega^2, no cancellation).
  const auto& K = c.K;
  const auto& G = c.G;
  // M[i][j] = K[i][j] G[j]. For the surface branch, v0 = 1 and the second row, M10 v0 + (M11 − w2)
  // v1 = 0, gives v1. The interface branch mirrors this with the first row.
  const double M[2][2] = {{K[0][0] * G[0], K[0][1] * G[1]}, {K[1][0] * G[0], K[1][1] * G[1]}};
  const double w2 = t.omega * t.omega;
  const double v[2] = {surface ? 1.0 : -M[0][1] / (M[0][0] - w2), surface ? -M[1][0] / (M[1][1] - w2) : 1.0};
  // shape holds (eta, phi, zeta, psi) per unit amplitude. Each potential is −i G v/omega times its
  // elevation, which puts it a quarter period out of phase.
  t.shape = {v[0], cplx(0.0, -G[0] * v[0] / t.omega), v[1], cplx(0.0, -G[1] * v[1] / t.omega)};
  return t;
}

double zone_width(const Params& P, const WavemakerSettings& s, double stream, double tension) {
  if (s.width > 0.0) return s.width;
  const LinearTrain t = linear_train(P, s, stream, tension);
  const double along = std::abs(t.group_speed * std::cos(s.heading * std::numbers::pi / 180.0));
  // exp(-kWavemakerRate omega W/(2 c_g)) = exp(-2 pi).
  return std::min(std::numbers::pi, 4.0 * std::numbers::pi * along / (kWavemakerRate * t.omega));
}

Wavemaker::Wavemaker(const Params& P, const WavemakerSettings& settings, double stream, double tension)
    : settings_(settings) {
  // A wavemaker that is off keeps every table empty, and settings_ keeps the options as given.
  if (!settings.on) return;
  // The resolved width replaces the given one, so that leak() sees the width actually used.
  settings_.width = zone_width(P, settings, stream, tension);
  train_ = linear_train(P, settings, stream, tension);
  const int nx = P.points_x(), ny = P.points_y();
  const double two_pi = 2.0 * std::numbers::pi;
  sigma_.resize(static_cast<std::size_t>(nx));
  along_.resize(static_cast<std::size_t>(nx));
  across_.resize(static_cast<std::size_t>(ny));
  for (int j = 0; j < nx; ++j) {
    const double x = two_pi * static_cast<double>(j) / static_cast<double>(nx);
    // This is the periodic distance to the centre. For x = 0.1 and a centre at 6.2, |x − centre| =
    // 6.1 and 2 pi − 6.1 ≈ 0.18, so the shorter way round is taken.
    double d = std::fmod(std::abs(x - settings.x), two_pi);
    d = std::min(d, two_pi - d);
    sigma_[static_cast<std::size_t>(j)] = kWavemakerRate * train_.omega * sponge_profile(d, 0.5 * settings_.width);
    along_[static_cast<std::size_t>(j)] = std::polar(1.0, train_.kx * x);
  }
  for (int r = 0; r < ny; ++r)
    across_[static_cast<std::size_t>(r)] = std::polar(1.0, train_.ky * P.LY * static_cast<double>(r) / static_cast<double>(ny));
  // An irregular sea (a row's): each train's own shape and phases.
  for (const WavemakerSettings::Component& c : settings.components) {
    WavemakerSettings one = settings;
    one.wavenumber = c.wavenumber;
    sea_.push_back(linear_train(P, one, stream, tension));
    // The option's amplitude scales each component's own complex amplitude.
    sea_amplitude_.push_back(settings.amplitude * std::polar(c.amplitude, c.phase));
    for (int j = 0; j < nx; ++j)
      sea_along_.push_back(std::polar(1.0, c.wavenumber * two_pi * static_cast<double>(j) / static_cast<double>(nx)));
  }
}

double Wavemaker::ramp(double t) const {
  const double rise = kRampPeriods * train_.period();
  // The ramp rises as sin² over kRampPeriods periods: it is 0 at and before t = 0, 0.5 halfway up
  // (sin²(pi/4)), and 1 from the end of the rise on.
  if (t <= 0.0) return 0.0;
  if (t >= rise) return 1.0;
  const double s = std::sin(0.5 * std::numbers::pi * t / rise);
  return s * s;
}

double Wavemaker::leak() const {
  // The integral of sigma over the zone: the peak times W/2 (the profile's mean over each half is 1/2).
  const double along = std::abs(train_.group_speed * std::cos(settings_.heading * std::numbers::pi / 180.0));
  // With the width that zone_width derives, uncapped, this is exp(−2 pi) ≈ 0.0019.
  return std::exp(-0.5 * kWavemakerRate * train_.omega * settings_.width / along);
}

void Wavemaker::add_rate(const Params& P, Workspace& ws, const State& y, double t, State& rates, State* term) const {
  ScratchFrame frame(ws);
  const std::span<cplx> WORK = frame.take();
  const int nx = P.points_x(), ny = P.points_y();
  // The train's complex amplitude now, ramped: amplitude R(t) e^{-i frequency t}.
  const cplx now = settings_.amplitude * ramp(t) * std::polar(1.0, -train_.frequency * t);
  // A sea's trains now, ramped, in a work array (their count is at most the points along x).
  const std::span<cplx> sea_now = frame.take();
  for (std::size_t c = 0; c < sea_.size(); ++c)
    sea_now[c] = ramp(t) * sea_amplitude_[c] * std::polar(1.0, -sea_[c].frequency * t);
  const auto& shape = train_.shape;
  // Elevations together, potentials together, as the sponge pairs them.
  const struct {
    const std::vector<cplx>& a;
    const std::vector<cplx>& b;
    cplx shape_a, shape_b;
    std::vector<cplx>& rate_a;
    std::vector<cplx>& rate_b;
    std::vector<cplx>* term_a;
    std::vector<cplx>* term_b;
  } pairs[] = {{y.ETA, y.ZETA, shape[0], shape[2], rates.ETA, rates.ZETA, term ? &term->ETA : nullptr,
                term ? &term->ZETA : nullptr},
               {y.POTFS, y.PSI, shape[1], shape[3], rates.POTFS, rates.PSI, term ? &term->POTFS : nullptr,
                term ? &term->PSI : nullptr}};
  // Each pair is put on the grid together, with a in the real part and b in the imaginary part of
  // WORK, the same layout the target is built in. WORK is then turned in place into the relaxation
  // term.
  for (const auto& p : pairs) {
    synthesise_pair(P, ws.fft, p.a, p.b, WORK);
    const bool potentials = &p.a == &y.POTFS;
    // For the potentials, the real parts of their mode-0 coefficients are subtracted, so the
    // relaxation does not act on their constant levels.
    const cplx mean = potentials ? cplx(p.a[0].real(), p.b[0].real()) : cplx{};
    const cplx shape_a = now * p.shape_a, shape_b = now * p.shape_b;
    for (int r = 0; r < ny; ++r) {
      for (int j = 0; j < nx; ++j) {
        const double s = sigma_[static_cast<std::size_t>(j)];
        // Grid points are stored row by row with x fastest, so row r, column j sits at r·nx + j.
        const auto at = static_cast<std::size_t>(r * nx + j);
        // Outside the zone the term is zero and no target is formed.
        if (s == 0.0) {
          WORK[at] = 0.0;
          continue;
        }
        cplx target;
        if (sea_.empty()) {
          const cplx phase = along_[static_cast<std::size_t>(j)] * across_[static_cast<std::size_t>(r)];
          target = cplx((shape_a * phase).real(), (shape_b * phase).real());
        } else {
          for (std::size_t c = 0; c < sea_.size(); ++c) {
            const cplx phase = sea_now[c] * sea_along_[c * static_cast<std::size_t>(nx) + static_cast<std::size_t>(j)];
            // Potentials take shape entries 1 and 3 and elevations take 0 and 2, following the
            // (eta, phi, zeta, psi) layout.
            target += cplx((sea_[c].shape[potentials ? 1 : 0] * phase).real(),
                           (sea_[c].shape[potentials ? 3 : 2] * phase).real());
          }
        }
        // This relaxes toward the target at the local rate: −sigma (field − mean − target).
        WORK[at] = (WORK[at] - mean - target) * -s;
      }
    }
    // add_grid_term adds the grid term to the rates of both fields of the pair, and to term as
    // well when the model keeps the terms apart.
    add_grid_term(P, ws.fft, WORK, p.rate_a, p.rate_b, p.term_a, p.term_b);
  }
}

}  // namespace twolayer
