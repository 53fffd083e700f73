#pragma once
// The modal coefficients of the boundary-value solution, one column per perturbation order.
//
// A pair (A, B) holds one potential as two coefficient families per Fourier mode. For the layers'
// own potentials the basis functions are fixed (bvp/bvp.hpp); for a re-expansion about a still
// level the pair stands for sum [A cosh(k s) + B sinh(k s)] e^{ikx}, s the height above the level.
// Pairs travel as one value, so that no call can swap the two families or take one layer's A with
// another's B.

#include <cstddef>
#include <utility>

#include "spectral/columns.hpp"
#include "spectral/params.hpp"

namespace twolayer {

struct ModePair {
  ModePair(std::size_t extent, int orders) : A(extent, orders), B(extent, orders) {}
  ModePair(ColumnArray<cplx> a, ColumnArray<cplx> b) : A(std::move(a)), B(std::move(b)) {}
  ColumnArray<cplx> A, B;
};

struct ModalCoefficients {
  ModalCoefficients(std::size_t extent, int orders)
      : upper(extent, orders),
        lower(extent, orders),
        surface(extent, orders),
        bottom(extent, orders),
        jump(extent, orders),
        interface_psi(extent, orders),
        PSIB(extent, orders) {}

  ModePair upper;          // CUA, CUB: the upper layer's potential
  ModePair lower;          // CLA, CLB: the lower layer's potential
  ModePair surface;        // CSA, CSB: phi_u about z = 0
  ModePair bottom;         // CBA, CBB: phi_l about the bottom
  ModePair jump;           // CDA, CDB: phi_u - phi_l about z = -h1
  ModePair interface_psi;  // CPA, CPB: phi_l - r phi_u about z = -h1
  // Column J >= 2: the interface datum of order J (column 1 is zero).
  ColumnArray<cplx> PSIB;
};

}  // namespace twolayer
