#pragma once
// The shared parameter block: grid sizes derived from the grid exponent, the run's step count and
// time step, the layer thicknesses and the density ratio. INIT fills one instance once; every
// routine afterwards receives it as a read-only context.

#include <array>
#include <complex>

namespace twolayer {

using cplx = std::complex<double>;

struct Params {
  // Array extent (grid points) and perturbation-order capacity. Their defaults are the compiled
  // limits of the classic program: a 4096-point grid and the linear (order 1) expansion.
  int NDX = 4096;
  int NDP = 1;

  // NUMB[k-1] holds NUMB(k): the perturbation order, the grid exponent m, log2 N, the band limits
  // as one-based indices (N/4+1, N/4+2, 3N/4, 3N/4+1), N, N+1 and the highest kept wavenumber N/4.
  // Loops use the zero-based helpers of spectral/indexing.hpp instead of these values.
  std::array<int, 10> NUMB{};

  // Points across, in y (1: the x-z model, one row), the period in y, and the threads the
  // transforms of a plane grid may use (0: their own choice, spectral/plane_transform.hpp). A grid of NY > 1 rows holds every
  // spectral and grid array row after row, y the slow index (spectral/indexing.hpp).
  int NY = 1;
  double LY = 6.283185307179586;
  int THREADS = 0;
  int NSTEP = 0;
  int NDIV = 0;
  double DT = 0.0;
  double HUPPER = 0.0;
  double HLOWER = 0.0;
  double RHOR = 0.0;

  int numb(int k) const { return NUMB[static_cast<std::size_t>(k - 1)]; }
  int order() const { return NUMB[0]; }
  int grid_exponent() const { return NUMB[1]; }
  int log2n() const { return NUMB[2]; }
  // Elements of every spectral and grid array: NX * NY.
  int points() const { return NUMB[7] * NY; }
  // Points along x (N of the deck, 2^(m+1)) and across, in y.
  int points_x() const { return NUMB[7]; }
  int points_y() const { return NY; }
  bool plane() const { return NY > 1; }
  int kmax() const { return NUMB[9]; }
  // The highest kept wavenumber index across (NY/4; 0 for one row).
  int kmax_y() const { return NY / 4; }
};

// Fills NUMB from the grid exponent m (N = 2^(m+1)) and the perturbation order.
void derive_sizes(Params& p, int m, int order);

// A complete context for a grid of N = 2^(m+1) points, an order and a layer geometry, with
// NDX = N and NDP = order: what unit tests and tools use to call any routine directly.
Params grid_params(int m, int order, double hupper, double hlower, double rhor);

}  // namespace twolayer
