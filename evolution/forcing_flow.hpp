#pragma once
// The forcing flow at the points of a displaced boundary: the uniform stream alone, or the stream
// together with the pulsating source row and its image row. Private to evolution/.

#include <cmath>
#include <span>

#include "evolution/forcing.hpp"
#include "spectral/params.hpp"

namespace twolayer::evolution {

// The source lies in the upper layer when it is above the still interface level; the free surface
// feels it only then, the interface feels it on the side of the layer that holds it.
inline bool source_in_upper_layer(const Params& P, const Forcing& F) { return std::abs(F.YSRC) < P.HUPPER; }

// dPhi/dt, and the velocity (-USTRM + dPhi/dx, dPhi/dz) of the forcing flow, at the grid points of
// a boundary, each as N real values.
struct FlowOnGrid {
  std::span<double> PT;
  std::span<double> U;
  std::span<double> V;
};

// The stream alone, for a layer that does not hold the source: PT = 0, U = -USTRM, V = 0.
void stream_on_grid(const Params& P, const Forcing& F, FlowOnGrid flow);

// Source row, image row and stream at the stage time TIME on the boundary points of heights
// z(j) = HEIGHT(j).re + shift (HEIGHT holds grid values in its real parts). The image row is
// mirrored in the horizontal level at depth `mirror_depth` below the still free surface (HUPPER:
// the still interface; HUPPER + HLOWER: the bottom), so that the vertical velocity of source and
// image cancels on that level.
void source_flow_on_grid(const Params& P, const Forcing& F, const ForcingGrid& G, double TIME, double mirror_depth,
                         std::span<const cplx> HEIGHT, double shift, FlowOnGrid flow);

}  // namespace twolayer::evolution
