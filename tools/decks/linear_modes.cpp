#include "tools/decks/linear_modes.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

namespace twolayer {
namespace {

// 1/cosh(x) without forming cosh, which overflows for |x| beyond about 710.
double sech(double x) {
  const double e = std::exp(-std::abs(x));
  return 2.0 * e / (1.0 + e * e);
}

}  // namespace

const char* branch_name(Branch branch) { return branch == Branch::surface ? "surface" : "interface"; }

ModeCoupling mode_coupling(const Params& P, double k) {
  // The coupling is even in k (k tanh(k h) and the factors 1/cosh are), so work with |k|.
  const double q = std::abs(k);
  const double r = P.RHOR;
  const double t1 = std::tanh(q * P.HUPPER), s1 = sech(q * P.HUPPER);
  const double t2 = std::tanh(q * P.HLOWER);
  const double d = 1.0 + r * t1 * t2;  // common divisor of the closed-form order-1 solution
  // Interface coefficient of the upper potential: CUB = (t2 psi + r t2 s1 phi) / d.
  // Surface vertical velocity k (t1 phi + s1 CUB); interface vertical velocity k CUB.
  return {q * (t1 + r * t2 * s1 * s1 / d), q * t2 * s1 / d, q * r * t2 * s1 / d, q * t2 / d};
}

LinearMode linear_mode(const Params& P, double k, Branch branch) {
  if (k == 0.0) throw std::domain_error("a linear mode needs a non-zero wavenumber");
  const double r = P.RHOR;
  if (branch == Branch::interface && !(r < 1.0))
    throw std::domain_error("the interface carries no wave unless RHOR < 1 (RHOR = " + std::to_string(r) + ")");

  const ModeCoupling c = mode_coupling(P, k);
  // M = K G.
  const double m11 = c.K11, m12 = c.K12 * (1.0 - r), m21 = c.K21, m22 = c.K22 * (1.0 - r);
  const double off = m12 * m21;  // >= 0 for 0 <= r <= 1: the roots are real
  const double half = 0.5 * (m11 - m22);
  const double root = std::sqrt(half * half + off);
  // a = omega_s^2 - m22 and b = omega_s^2 - m11, both >= 0 with a b = off; the larger one is
  // formed directly and the other from the product, so neither suffers cancellation.
  double a, b;
  if (half >= 0.0) {
    a = half + root;
    b = a > 0.0 ? off / a : 0.0;
  } else {
    b = root - half;
    a = off / b;
  }
  const double omega_s2 = m11 + b;

  LinearMode mode{};
  double own, other;  // eigenvector components on the branch's own boundary and on the other
  if (branch == Branch::surface) {
    mode.omega = std::sqrt(omega_s2);
    // (M - omega_s^2) v = 0 is solved by (m12, b) and by (a, m21); take the larger form.
    if (a * a + m21 * m21 >= m12 * m12 + b * b) {
      own = a, other = m21;
    } else {
      own = m12, other = b;
    }
  } else {
    // det M = (1 - r) k^2 t1 t2 / d, formed in closed form; omega_i^2 = det M / omega_s^2.
    const double q = std::abs(k);
    const double t1 = std::tanh(q * P.HUPPER), t2 = std::tanh(q * P.HLOWER);
    const double det = (1.0 - r) * q * q * t1 * t2 / (1.0 + r * t1 * t2);
    mode.omega = std::sqrt(det / omega_s2);
    // omega_i^2 - m11 = -a and omega_i^2 - m22 = -b: solved by (m12, -a) and by (-b, m21).
    if (m12 * m12 + a * a >= b * b + m21 * m21) {
      own = -a, other = m12;
    } else {
      own = m21, other = -b;
    }
  }
  if (!(std::abs(own) > 1e-14 * std::abs(other)))
    throw std::domain_error(std::string("the ") + branch_name(branch) +
                            " mode leaves its own boundary at rest at k = " + std::to_string(k));
  const double ratio = other / own;
  mode.eta = branch == Branch::surface ? 1.0 : ratio;
  mode.zeta = branch == Branch::surface ? ratio : 1.0;
  return mode;
}

double group_velocity(const Params& P, double k, Branch branch) {
  // Centred difference: with a relative step of 1e-5 the truncation (step^2) and the rounding
  // (eps / step) both stay near 1e-10 of omega / k.
  const double h = 1e-5 * std::abs(k);
  return (linear_mode(P, k + h, branch).omega - linear_mode(P, k - h, branch).omega) / (2.0 * h);
}

}  // namespace twolayer
