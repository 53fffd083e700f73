#pragma once
// FRES: grid values and powers of the three boundary elevations, which the perturbation expansion
// needs about the still levels. Column 1 of each table holds the grid values of the elevation;
// column j = 2 .. NUMB(1)-1 holds its j-th power, formed on the grid one factor at a time with
// everything above wavenumber N/4 removed after each product (so a square entering a cube is
// truncated before the third factor). Columns from NUMB(1) on are left as they are.

#include <span>

#include "spectral/columns.hpp"
#include "spectral/params.hpp"
#include "spectral/scratch.hpp"

namespace twolayer {

void FRES(const Params& P, std::span<const cplx> ETA, std::span<const cplx> ZETA, std::span<const cplx> BOTTOM,
          Columns<double> ETAPOW, Columns<double> ZETAPOW, Columns<double> BOTPOW, Scratch& scratch);

// The tables of one elevation, as FRES forms each of its three; and the tables of the free surface
// and the interface together, the moving boundaries the stages need (the bottom's never changes
// during a run), the two real elevations sharing each transform (so their values differ from
// FRES's by rounding).
void moving_boundary_powers(const Params& P, std::span<const cplx> ETA, std::span<const cplx> ZETA,
                            Columns<double> ETAPOW, Columns<double> ZETAPOW, Scratch& scratch);
void elevation_powers(const Params& P, std::span<const cplx> ELEV, Columns<double> POWERS, Scratch& scratch);

}  // namespace twolayer
