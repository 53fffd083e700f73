#pragma once
// Ratios of hyperbolic functions of the layer thicknesses h1 = HUPPER, h2 = HLOWER:
//   COH(x) = cosh(h1 x) / cosh((h1 + h2) x),   SIH(x) = sinh(h1 x) / cosh((h1 + h2) x).
// They are formed from decaying exponentials only, so nothing overflows however large |x| is: the
// results decay like e^(-h2 |x|) and reach 0 once the exponentials underflow. COH is exactly even
// and SIH exactly odd in x. With HLOWER = 0 they are 1 and tanh(h1 x).

#include "spectral/params.hpp"

namespace twolayer {

double COH(const Params& P, double X);
double SIH(const Params& P, double X);

}  // namespace twolayer
