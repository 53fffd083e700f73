#pragma once
// The largest time step at which classical fourth-order Runge-Kutta stays stable on a grid of N
// points: the scheme's stability radius along the imaginary axis, 2 sqrt(2), over the fastest
// frequency the grid carries, the deep-water wave of the highest kept wavenumber kmax = N/4,
// sqrt(kmax), plus its Doppler shift |stream| kmax by the uniform stream. Without a stream this
// is sqrt(8/kmax). The simulator refuses a deck whose DT exceeds it; the deck tool warns.

namespace twolayer {

double time_step_limit(int points, double stream);

}  // namespace twolayer
