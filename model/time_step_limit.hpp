#pragma once
// The largest time step at which classical fourth-order Runge-Kutta stays stable: the scheme's
// stability radius along the imaginary axis, 2 sqrt(2), over the fastest frequency the run
// carries, the deep-water wave of the highest carried wavenumber kmax, sqrt(kmax), plus its
// Doppler shift kmax (|U| + u) by the uniform stream U and by the horizontal velocity u of the
// flow at the surface:
//   DT <= 2 sqrt(2) / (sqrt(kmax) + kmax (|U| + u)).
// kmax is the kept band N/4 unless a filter carries less (model/spectral_filter.hpp); u counts at
// order >= 2 only, where the short waves ride on the longer ones (at order 1 the waves are
// advected by the stream alone). Without stream and flow this is sqrt(8/kmax). The simulator
// refuses a deck whose DT exceeds it; the deck tool warns; the run's monitor warns.

#include <string>

namespace twolayer {

// points: the grid size N; kmax <= 0 means N/4.
double time_step_limit(int points, double stream, double surface_speed = 0.0, double kmax = 0.0);

// The figures of the limit in one line, for the line after " TIME STEP TOO LARGE ":
// "DT = 0.04 > 2 sqrt(2)/(sqrt(kmax) + kmax (|U| + u)) = 0.0281 with kmax = 1024, U = 0.035, u = 0.0315".
std::string time_step_figures(double dt, int points, double stream, double surface_speed = 0.0, double kmax = 0.0);

}  // namespace twolayer
