#include "spectral/layer_depth.hpp"

#include <cmath>

namespace twolayer {
namespace {

// The three exponentials of both ratios, all of a non-positive argument s = -|X|:
// multiplying numerator and denominator of each ratio by e^((h1+h2)|X|) leaves
//   cosh(h1 x) -> (e^((2h1+h2)s) + e^(h2 s)) / 2,  cosh((h1+h2)x) -> (1 + e^(2(h1+h2)s)) / 2.
// Both signs of X use the same s, which makes the evenness and oddness exact.
struct DecayingTerms {
  double wide;    // e^((2 h1 + h2) s)
  double narrow;  // e^(h2 s)
  double denominator;  // 1 + e^(2 (h1 + h2) s)
};

DecayingTerms decaying_terms(const Params& P, double s) {
  const double a = P.HUPPER;
  const double b = P.HLOWER;
  return {std::exp((2.0 * a + b) * s), std::exp(b * s), 1.0 + std::exp(2.0 * (a + b) * s)};
}

double non_positive(double X) { return X > 0.0 ? -X : X; }

}  // namespace

double COH(const Params& P, double X) {
  const DecayingTerms t = decaying_terms(P, non_positive(X));
  return (t.wide + t.narrow) / t.denominator;
}

double SIH(const Params& P, double X) {
  const DecayingTerms t = decaying_terms(P, non_positive(X));
  // sinh(h1 x) has the sign of x; for X = 0 the difference is +0.
  return X > 0.0 ? (t.narrow - t.wide) / t.denominator : (t.wide - t.narrow) / t.denominator;
}

}  // namespace twolayer
