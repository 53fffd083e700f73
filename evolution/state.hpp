#pragma once
// The prognostic state: the Fourier coefficients (N each, spectral/indexing.hpp) of the four
// fields the run advances,
//   ETA    the free-surface elevation,
//   POTFS  the upper-layer potential on the free surface,
//   ZETA   the interface elevation,
//   PSI    the lower-layer potential minus RHOR times the upper-layer potential, on the interface.
// The same value holds their time derivatives (the rates) and the Runge-Kutta increments.
//
// BoundaryValues: the potentials and vertical velocities on the displaced boundaries that the
// field routines evaluate and the two right-hand sides read.

#include <array>
#include <cstddef>
#include <vector>

#include "spectral/params.hpp"

namespace twolayer {

struct State {
  State() = default;
  explicit State(std::size_t points) : ETA(points), POTFS(points), ZETA(points), PSI(points) {}

  std::vector<cplx> ETA, POTFS, ZETA, PSI;

  // The four fields in the order above, for operations that treat them alike.
  std::array<std::vector<cplx>*, 4> fields() { return {&ETA, &POTFS, &ZETA, &PSI}; }
  std::array<const std::vector<cplx>*, 4> fields() const { return {&ETA, &POTFS, &ZETA, &PSI}; }
};

struct BoundaryValues {
  explicit BoundaryValues(std::size_t points)
      : VSURF(points), VUPI(points), PUPI(points), VLOI(points), PLOI(points) {}

  std::vector<cplx> VSURF;       // vertical velocity of the upper layer on the free surface
  std::vector<cplx> VUPI, PUPI;  // vertical velocity and potential of the upper layer on the interface
  std::vector<cplx> VLOI, PLOI;  // vertical velocity and potential of the lower layer on the interface
};

}  // namespace twolayer
