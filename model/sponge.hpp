#pragma once
// The absorbing layers of --window sponge: a damping rate sigma(x) per unit time, peak `rate` at
// the ends of the period (x = 0 = 2 pi) and falling smoothly to zero at `width` from them, entering
// the evolution as the term -sigma(x) y of each of the four fields' rates (of the potentials less
// their means, which carry no physics). Being a rate, it is
// integrated by the scheme's stages like any other term and the result converges in DT at the
// scheme's order (unlike the classic window, a factor applied once per step).
//
// Profile, d the distance of the grid point x = 2 pi j/N from the nearest end, u = d/width:
//   sigma = rate (1 - u)^3 (1 + 3u + 6u^2) for u < 1, 0 beyond:
// flat at the ends, and with value, slope and curvature zero where it meets the interior, so that
// the layer's edge reflects little.

#include <span>
#include <vector>

#include "evolution/state.hpp"
#include "spectral/params.hpp"
#include "spectral/workspace.hpp"

namespace twolayer {

struct SpongeSettings {
  bool on = false;
  double width = 1.0;  // of each layer, in x
  double rate = 1.0;   // peak damping rate, per unit time
  // On a plane grid, layers also at both ends of the period in y (the same width, as a fraction
  // of the period: width/(2 pi) of LY); the rate at a point is the larger of the two.
  bool across = false;
};

class Sponge {
 public:
  Sponge() = default;  // none
  Sponge(const Params& P, SpongeSettings settings);

  bool active() const { return !sigma_.empty(); }
  const SpongeSettings& settings() const { return settings_; }
  // sigma at the N grid points (empty: no sponge).
  std::span<const double> sigma() const { return sigma_; }

  // rates += -sigma y on the kept band of each field (y's potentials taken less their means). When `term` is given, the term itself is
  // also written there (kept band; the budget charges it with the power it absorbs).
  void add_rate(const Params& P, Workspace& ws, const State& y, State& rates, State* term) const;

 private:
  SpongeSettings settings_{};
  std::vector<double> sigma_;
};

// The profile's value at distance d from the nearest end: the one place it is defined.
double sponge_profile(double d, double width);

// The width of the layers when --sponge-width is not given: 1.25 wavelengths of the longest
// energetic wave of the initial state, and at least 1. Measured at peak rate 1
// (validation/sponge_reflection.py, docs/time-stepping.md), a layer that wide reflects at most 3e-4 of
// a surface or interface packet's energy; one of 0.64 to 1 wavelength up to about 1 %, one of half a
// wavelength 10 % or more. No wider than kWidestSponge, which leaves the interior half the period.
inline constexpr double kSpongeWavelengths = 1.25;
inline constexpr double kWidestSponge = 1.5707963267948966;  // pi/2
// The wavelength along x of the longest wave among those that hold all but 1 % of the energy of the
// elevations eta and zeta (grid values on P's grid; r eta_k^2 on the surface, (1 - r) zeta_k^2 on
// the interface): the longer waves hold at most 1 % together. Along x, the direction the layers
// absorb in; a plane's rows are analysed one at a time, so the measure takes the memory of one row.
// 0 when the elevations are flat.
double longest_energetic_wavelength(const Params& P, std::span<const double> eta, std::span<const double> zeta);

// The width that follows `wavelength` (0: no energetic wave: the width 1), unbounded; a run takes
// at most kWidestSponge of it and warns beyond.
double sponge_width_for(double wavelength);

// The largest peak rate times DT that the explicit stages of either scheme integrate well: the
// damping term's eigenvalue -rate DT must stay well inside their stability region (which ends
// near -2.8); measured with etdrk4 at DT 4, the budget's residual is 3 % at 2 and the run
// diverges at 2.8.
inline constexpr double kSpongeRateTimesStep = 2.0;

}  // namespace twolayer
