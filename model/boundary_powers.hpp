#pragma once
// FRES: grid values and powers of the three boundary elevations, which the perturbation expansion
// needs about the still levels. Column 1 of each table holds the grid values of the elevation;
// column j = 2 .. order-1 holds its j-th power, formed on the grid one factor at a time with
// everything above wavenumber N/4 removed after each product (so a square entering a cube is
// truncated before the third factor). Columns from the order on are left as they are.

#include <cstddef>
#include <span>

#include "evolution/state.hpp"
#include "spectral/columns.hpp"
#include "spectral/params.hpp"
#include "spectral/workspace.hpp"

namespace twolayer {

// The power tables of the free surface, the interface and the bottom, (N, order) each.
struct BoundaryPowers {
  BoundaryPowers(std::size_t extent, int orders);
  ColumnArray<double> ETAPOW, ZETAPOW, BOTPOW;
};

void FRES(const Params& P, const State& y, std::span<const cplx> BOTTOM, BoundaryPowers& powers, Workspace& ws);

// The tables of the free surface and the interface together, the moving boundaries the stages
// need (the bottom's never changes during a run), the two real elevations sharing each transform
// (so their values differ from FRES's by rounding); and the tables of one elevation, as FRES
// forms each of its three.
void moving_boundary_powers(const Params& P, const State& y, BoundaryPowers& powers, Workspace& ws);
void elevation_powers(const Params& P, std::span<const cplx> ELEV, Columns<double> POWERS, Workspace& ws);

}  // namespace twolayer
