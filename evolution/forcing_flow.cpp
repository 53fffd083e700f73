#include "evolution/forcing_flow.hpp"

#include <numbers>

namespace twolayer::evolution {

SourceFlow::SourceFlow(const Params& P, const Forcing& F, double TIME, double mirror_depth)
    : USTRM_(F.USTRM),
      XSRC_(F.XSRC),
      YSRC_(F.YSRC),
      image_offset_(2.0 * mirror_depth),
      grid_spacing_numerator_(std::numbers::pi * 2.0),
      points_(static_cast<double>(P.points())),
      rate_(0.5 * F.QSRC * F.OMEGA * std::cos(F.OMEGA * TIME)),
      amplitude_(0.25 * F.QSRC * std::sin(F.OMEGA * TIME)) {}

// Phi = QSRC/2 sin(OMEGA t) [ln S1 + ln S2], with S = sinh^2 Y + sin^2 X, X = (x - XSRC)/2 and
// Y = (z - level)/2 for the source and for its image; its derivatives in closed form.
FlowAtPoint SourceFlow::at(int i, double z) const {
  const double X = (grid_spacing_numerator_ * static_cast<double>(i + 1) / points_ - XSRC_) / 2.0;
  const double Y1 = (z - YSRC_) / 2.0;
  const double Y2 = (image_offset_ + z + YSRC_) / 2.0;

  const double sin_x = std::sin(X);
  const double sinh_y1 = std::sinh(Y1);
  const double sinh_y2 = std::sinh(Y2);
  const double S1 = sinh_y1 * sinh_y1 + sin_x * sin_x;
  const double S2 = sinh_y2 * sinh_y2 + sin_x * sin_x;

  // Two logarithms rather than one of S1*S2: near a source S1 is tiny while S2 is not, and the
  // product could underflow where each factor does not.
  FlowAtPoint f;
  f.PT = rate_ * (std::log(S1) + std::log(S2));
  f.U = -USTRM_ + amplitude_ * std::sin(2.0 * X) * (1.0 / S1 + 1.0 / S2);
  f.V = amplitude_ * (std::sinh(2.0 * Y1) / S1 + std::sinh(2.0 * Y2) / S2);
  return f;
}

}  // namespace twolayer::evolution
