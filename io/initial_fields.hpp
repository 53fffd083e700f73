#pragma once
// A plane's initial state from a NetCDF file (--initial FILE.nc): the fields eta, phi, zeta, psi and
// bottom on (y, x), with the period in y as the global attribute length_y (the layout the Python
// package's plane recipes write, docs/two-dimensions.md). They replace the deck's fields; the deck
// still gives the grid along x, the layers, the time step and the step count.

#include <string>

#include "io/init.hpp"

namespace twolayer {

// Reads FILE into deck.grid for the plane of deck.P (NX x NY points, period LY). The file's grid
// and period must be the run's; throws RunError naming the file and what is wrong.
void read_initial_fields(const std::string& path, DeckContents& deck);

}  // namespace twolayer
