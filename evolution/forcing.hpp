#pragma once
// The forcing flow: a uniform stream of speed USTRM toward -x and a 2*pi-periodic row of line
// sources at (XSRC, YSRC) pulsating with strength QSRC sin(OMEGA t), with their image row in the
// still interface (source in the upper layer) or in the bottom (source in the lower layer).

#include <vector>

#include "spectral/params.hpp"

namespace twolayer {

struct Forcing {
  double USTRM = 0.035;
  double OMEGA = 4.0;
  double QSRC = 1.0e-7;
  double XSRC = 3.141592653589793;
  double YSRC = -0.001;
};

// The horizontal part of the source row's flow on the grid, which depends on the grid point alone:
// sin^2 X and sin 2X, X = (x - XSRC)/2, at the forcing's position x = 2 pi (j+1)/N of grid index j
// (one grid spacing beyond the position 2 pi j/N of synthesis; with XSRC = pi the source row sits
// under index N/2 - 1). Built once per run, so that the time loop evaluates no sine.
// It carries the forcing constants it was built from.
struct ForcingGrid {
  ForcingGrid() = default;
  ForcingGrid(const Params& P, const Forcing& F);
  Forcing constants;
  std::vector<double> sin_squared;  // sin^2 X
  std::vector<double> sin_double;   // sin 2X
};

}  // namespace twolayer
