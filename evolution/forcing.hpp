#pragma once
// The forcing flow: a uniform stream of speed USTRM toward -x and a 2*pi-periodic row of line
// sources at (XSRC, YSRC) pulsating with strength QSRC sin(OMEGA t), with their image row in the
// still interface (source in the upper layer) or in the bottom (source in the lower layer).

namespace twolayer {

struct Forcing {
  double USTRM = 0.035;
  double OMEGA = 4.0;
  double QSRC = 1.0e-7;
  double XSRC = 3.141592653589793;
  double YSRC = -0.001;
};

}  // namespace twolayer
