#pragma once
// The forcing flow at points of a displaced boundary: the uniform stream alone, or the stream
// together with the pulsating source row and its image row. Private to evolution/.

#include <cmath>

#include "evolution/forcing.hpp"
#include "spectral/params.hpp"

namespace twolayer::evolution {

// dPhi/dt and the velocity (-USTRM + dPhi/dx, dPhi/dz) of the forcing flow at one point.
struct FlowAtPoint {
  double PT;
  double U;
  double V;
};

// The source lies in the upper layer when it is above the still interface level; the free surface
// feels it only then, the interface feels it on the side of the layer that holds it.
inline bool source_in_upper_layer(const Params& P, const Forcing& F) { return std::abs(F.YSRC) < P.HUPPER; }

// The forcing of a layer that does not hold the source: the stream alone.
inline FlowAtPoint stream_only(const Forcing& F) { return {0.0, -F.USTRM, 0.0}; }

// The source row at one stage time, with its image row mirrored in the horizontal level at depth
// `mirror_depth` below the still free surface (HUPPER: the still interface; HUPPER + HLOWER: the
// bottom), so that the vertical velocity of source and image cancels on that level.
class SourceFlow {
 public:
  SourceFlow(const Params& P, const Forcing& F, double TIME, double mirror_depth);

  // The flow at the boundary point of grid index i whose height is z. The point is placed at
  // x = 2*pi*(i+1)/N, one grid spacing beyond the position 2*pi*i/N of synthesis: this is how the
  // forcing is laid on the grid (with XSRC = pi the source row sits under index N/2 - 1).
  FlowAtPoint at(int i, double z) const;

 private:
  double USTRM_;
  double XSRC_;
  double YSRC_;
  double image_offset_;  // twice the mirror depth: the image row lies at z = -image_offset_ - YSRC
  double grid_spacing_numerator_;  // 2*pi, formed as pi*2
  double points_;
  double rate_;       // QSRC*OMEGA*cos(OMEGA*TIME)/2, the factor of dPhi/dt
  double amplitude_;  // QSRC*sin(OMEGA*TIME)/4, the factor of both velocity components
};

}  // namespace twolayer::evolution
