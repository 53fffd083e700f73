#pragma once
// Exact harmonic potentials of the two layers, for checking the field routines against closed
// forms. A mode of wavenumber q of a layer is A*C(z) + B*S(z) times exp(iqx), with the basis
// functions of the modal form:
//   upper: C = cosh(q(z+HUPPER))/cosh(q*HUPPER),        S = sinh(qz)/cosh(q*HUPPER);
//   lower: C = cosh(q(z+HUPPER+HLOWER))/cosh(q*HLOWER), S = sinh(q(z+HUPPER))/cosh(q*HLOWER).
// Each is written here as a sum of two exponentials exp(+-|q|z + offset), so that any vertical
// derivative is exact and a very deep layer overflows nothing.

#include <array>
#include <cmath>
#include <complex>
#include <span>

#include "spectral/params.hpp"
#include "tests/fields/field_routines.hpp"

namespace twolayer::testing {

struct HarmonicMode {
  int q;
  cplx A;  // amplitude of the cosh-type basis function (CUA or CLA)
  cplx B;  // amplitude of the sinh-type basis function (CUB or CLB)
};

// coef * exp(sigma*|q|*z + offset)
struct ExpTerm {
  double coef;
  double sigma;
  double offset;
};
using ExpPair = std::array<ExpTerm, 2>;

// The two basis functions of a layer for wavenumber q.
inline std::array<ExpPair, 2> basis(const Params& P, Layer layer, int q) {
  const double a = std::abs(q);
  const double sg = q > 0 ? 1.0 : (q < 0 ? -1.0 : 0.0);
  const double hu = P.HUPPER;
  const double hl = P.HLOWER;
  if (layer == Layer::upper) {
    const double den = 1.0 + std::exp(-2.0 * a * hu);  // cosh(a hu) = exp(a hu) * den / 2
    return {{{{{1.0 / den, 1.0, 0.0}, {1.0 / den, -1.0, -2.0 * a * hu}}},
             {{{sg / den, 1.0, -a * hu}, {-sg / den, -1.0, -a * hu}}}}};
  }
  const double den = 1.0 + std::exp(-2.0 * a * hl);  // cosh(a hl) = exp(a hl) * den / 2
  return {{{{{1.0 / den, 1.0, a * hu}, {1.0 / den, -1.0, -a * hu - 2.0 * a * hl}}},
           {{{sg / den, 1.0, a * hu - a * hl}, {-sg / den, -1.0, -a * hu - a * hl}}}}};
}

// d-th vertical derivative of one basis function at z.
inline double derivative(const ExpPair& f, int q, int d, double z) {
  const double a = std::abs(q);
  double sum = 0.0;
  for (const ExpTerm& t : f) sum += t.coef * std::pow(t.sigma * a, d) * std::exp(t.sigma * a * z + t.offset);
  return sum;
}

// d-th vertical derivative at level z of one mode, as a complex amplitude of exp(iqx).
inline cplx mode_derivative(const Params& P, Layer layer, const HarmonicMode& m, int d, double z) {
  const auto [C, S] = basis(P, layer, m.q);
  return m.A * derivative(C, m.q, d, z) + m.B * derivative(S, m.q, d, z);
}

// d-th vertical derivative at (x, z) of the real part of the sum of the modes: the physical field
// that the routines evaluate (they keep the real part of every synthesised term).
inline double field_derivative(const Params& P, Layer layer, std::span<const HarmonicMode> modes, int d, double x,
                               double z) {
  double sum = 0.0;
  for (const HarmonicMode& m : modes)
    sum += (mode_derivative(P, layer, m, d, z) * std::polar(1.0, m.q * x)).real();
  return sum;
}

// Still level about which a routine expands.
inline double still_level(const Params& P, Level level) { return level == Level::surface ? 0.0 : -P.HUPPER; }

}  // namespace twolayer::testing
