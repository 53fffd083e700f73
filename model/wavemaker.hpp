#pragma once
// The wavemaker zone of --wavemaker BRANCH:K:AMPLITUDE: a relaxation zone that drives the four
// fields toward a linear wave train of one branch, so that a steady train leaves it one way.
//
// The train is the order-1 free wave of the branch at wave vector k = K (cos h, sin h) (h the
// heading, 0 on a row: toward +x), from the coupling of model/linear_propagators.hpp: with v the
// eigenvector of M = K G for the branch's omega^2 (scaled so that the branch's own elevation has
// amplitude AMPLITUDE) the elevations are Re(v e^{i theta}) and the potentials Re(-i G v/omega
// e^{i theta}), theta = k.x - (omega - kx U) t (U the stream toward -x; omega the frequency
// relative to the water).
//
// Inside the zone, a strip in x of width W about X (uniform in y on a plane), the term
//   -sigma(x) (y - R(t) y_train(x, t))
// joins the rates of each field (the potentials taken less their means, as the sponge does).
// sigma(x) = omega/2 p(d/(W/2)), d the distance from X and p the sponge's profile
// (model/sponge.hpp): peak omega/2 at the centre (a peak near omega makes the waves in the zone
// overdamped, and its edges then reflect and let through more); value, slope and curvature zero
// at the zone's edges, so that they reflect little. R(t) = sin^2(pi t/(2 T_R)) for model times
// 0 <= t < T_R (T_R = kRampPeriods wave periods), 1 after: the train is switched on smoothly.
// Outside the zone the equations are free.
//
// Why one train leaves one way: write y = R y_train + e. Outside the zone e is free; inside, it
// is damped at sigma. What would enter the zone from upstream (no waves: e = -y_train there) is
// absorbed in crossing it; downstream y = y_train less the part of e the zone lets through,
// exp(-integral sigma dx / c_g) = exp(-omega W/(4 c_g)) (c_g the group speed along x; e^{-K W/2}
// in deep water; by default the zone lets through 0.2 %, zone_width). What the zone's own
// gradient reflects of e goes upstream, where the sponge takes it.
//
// At orders above 1 the zone relaxes toward the linear train: the bound harmonics are damped
// inside it (toward zero) and form by themselves as the train leaves it; the budget charges the
// zone with the energy it feeds in and takes out alike (its net power, TermPowers::wavemaker).

#include <array>
#include <charconv>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "evolution/state.hpp"
#include "spectral/params.hpp"
#include "spectral/workspace.hpp"

namespace twolayer {

enum class WaveBranch { surface, interface };

struct WavemakerSettings {
  bool on = false;
  WaveBranch branch = WaveBranch::interface;
  double wavenumber = 0.0;  // |k| of the train
  double amplitude = 0.0;   // of the branch's own elevation (eta of the surface branch, zeta of the interface's)
  double x = 1.5707963267948966;  // the zone's centre: a quarter period in, beyond the sponge's layer of width 1
  double width = 0.0;             // the zone's width in x; 0: zone_width's default
  double heading = 0.0;           // degrees from +x toward +y (a plane grid's; 0 on a row)
  // An irregular sea (--wavemaker-spectrum FILE, a row's): the trains amplitude a_i cos(k_i x -
  // w_i t + phase_i), the a_i relative (AMPLITUDE times them); the single train of K when empty.
  // K still sets the zone's default width and its switch-on.
  std::string spectrum;  // the file they were read from
  struct Component {
    double wavenumber, amplitude, phase;
  };
  std::vector<Component> components;
};

// The trains of a spectrum file: lines "K AMPLITUDE PHASE" (K > 0, AMPLITUDE >= 0, PHASE in
// radians), blank lines and lines from '#' on skipped; the problem, naming the file and the line,
// or empty.
std::string read_sea_components(const std::string& path, std::vector<WavemakerSettings::Component>& out);

// Reads "BRANCH:K:AMPLITUDE" (BRANCH surface or interface, K > 0, AMPLITUDE > 0, finite) into
// s (setting on); the problem, in one line, or empty.
std::string read_wavemaker(std::string_view text, WavemakerSettings& s);
// "BRANCH:K:AMPLITUDE" again, each number the shortest text that reads back to it (inline: the
// NetCDF module names it too).
inline std::string wavemaker_text(const WavemakerSettings& s) {
  const auto shortest = [](double value) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
  };
  return std::string(s.branch == WaveBranch::surface ? "surface" : "interface") + ":" + shortest(s.wavenumber) + ":" +
         shortest(s.amplitude);
}
// What is wrong with the zone on this grid (its width, its heading), or empty. points_y, length_y:
// the grid across (1: a row).
std::string wavemaker_problem(const WavemakerSettings& s, int points_y, double length_y);
// What is wrong with a sea's trains on a row of `points` (their number, their wavenumbers), or empty.
std::string sea_problem(const WavemakerSettings& s, int points, int points_y);

// The order-1 train: frequency relative to the water, wave vector, frequency in the fixed frame
// (omega - kx U), group speed relative to the water, and per unit amplitude the complex amplitudes
// of (ETA, POTFS, ZETA, PSI): field = amplitude Re(shape e^{i (k.x - frequency t)}).
struct LinearTrain {
  double omega = 0.0, kx = 0.0, ky = 0.0, frequency = 0.0, group_speed = 0.0;
  std::array<cplx, 4> shape{};
  double period() const;  // 2 pi/omega
};
LinearTrain linear_train(const Params& P, const WavemakerSettings& s, double stream, double tension);

// The zone's peak rate as a fraction of the train's frequency.
inline constexpr double kWavemakerRate = 0.5;
// Without --sponge-rate, the absorbing layers' peak rate is at most this share of the generated
// train's frequency: a peak near the frequency of a slow interface train reflects a few per cent of
// it (interface:8 on layers 1 and 2, RHOR 0.8, omega 0.94: 4.1 % of the amplitude back at the rate
// 1, 1.3 % at omega/2, 0.6 % at omega/3; validation/wavemaker.py).
inline constexpr double kSpongeRateOfTrain = 1.0 / 3.0;
// Wave periods over which the train is switched on.
inline constexpr double kRampPeriods = 3.0;
// Where the zone and the sponge both act above this share of their peaks, the run warns.
inline constexpr double kZoneInSponge = 0.1;
// The zone's leak above which the run warns: the train leaving it is short by as much (1 %).
inline constexpr double kWavemakerLeak = 0.01;

// The zone's width: the one given, else the width that lets through exp(-2 pi) (0.2 %) of what
// crosses it, 8 pi c_g/omega along x (two wavelengths in deep water, four for long waves), at most pi.
double zone_width(const Params& P, const WavemakerSettings& s, double stream, double tension);

class Wavemaker {
 public:
  Wavemaker() = default;  // none
  Wavemaker(const Params& P, const WavemakerSettings& settings, double stream, double tension);

  bool active() const { return !sigma_.empty(); }
  const WavemakerSettings& settings() const { return settings_; }
  const LinearTrain& train() const { return train_; }
  // sigma at the grid points of a row, x = 2 pi j/N (every row has the same).
  std::span<const double> sigma() const { return sigma_; }
  // R(t): 0 before t = 0, rising smoothly to 1 over kRampPeriods periods.
  double ramp(double t) const;
  // The fraction of a wave crossing the zone that it lets through, exp(-integral sigma dx/c_g).
  double leak() const;

  // rates += -sigma (y - R(t) y_train(t)) (y_train the sea's sum when it has one) on the kept band of each field (y's potentials less
  // their means). When `term` is given, the term itself is also written there (the budget's).
  void add_rate(const Params& P, Workspace& ws, const State& y, double t, State& rates, State* term) const;

 private:
  WavemakerSettings settings_{};  // its width resolved (zone_width)
  LinearTrain train_{};
  std::vector<double> sigma_;       // along x
  std::vector<cplx> along_, across_;  // e^{i kx x_j}, e^{i ky y_r}
  // An irregular sea's trains: each one's train, complex amplitude a_i e^{i phase_i} and e^{i k_i x_j}.
  std::vector<LinearTrain> sea_;
  std::vector<cplx> sea_amplitude_, sea_along_;
};

}  // namespace twolayer
