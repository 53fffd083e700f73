#pragma once
// Test fields made of a few harmonics, sum of a cos(kx) + b sin(kx), with their values, slopes and
// Fourier coefficients in closed form; and the forcing potential evaluated directly, with its
// derivatives taken by central differences.

#include <cmath>
#include <numbers>
#include <vector>

#include "spectral/params.hpp"

namespace twolayer::testing {

struct Harmonic {
  int k;
  double a;  // cos(kx) amplitude
  double b;  // sin(kx) amplitude
};
using Wave = std::vector<Harmonic>;

inline double value(const Wave& w, double x) {
  double v = 0.0;
  for (const auto& h : w) v += h.a * std::cos(h.k * x) + h.b * std::sin(h.k * x);
  return v;
}

inline double slope(const Wave& w, double x) {
  double v = 0.0;
  for (const auto& h : w) v += h.k * (-h.a * std::sin(h.k * x) + h.b * std::cos(h.k * x));
  return v;
}

// Coefficients in the FAST convention: a cos kx + b sin kx = (a - ib)/2 e^{ikx} + (a + ib)/2 e^{-ikx}.
inline std::vector<cplx> coefficients(const Params& p, const Wave& w) {
  const int n = p.points();
  std::vector<cplx> c(static_cast<std::size_t>(n));
  for (const auto& h : w) {
    if (h.k == 0) {
      c[0] += h.a;
      continue;
    }
    c[static_cast<std::size_t>(h.k)] += cplx(h.a, -h.b) / 2.0;
    c[static_cast<std::size_t>(n - h.k)] += cplx(h.a, h.b) / 2.0;
  }
  return c;
}

// Synthesis position of grid index j.
inline double grid_x(const Params& p, int j) { return 2.0 * std::numbers::pi * j / p.points(); }

// A periodic row of line sources of strength Q sin(omega t) at (xs, ys) with its image row at yi.
struct SourceRow {
  double Q, omega, xs, ys, yi;

  // Phi = Q/2 sin(omega t) [ln S1 + ln S2], S = sinh^2((z - level)/2) + sin^2((x - xs)/2).
  long double potential(long double x, long double z, long double t) const {
    const long double sx = std::sin((x - xs) / 2);
    const long double s1 = std::sinh((z - ys) / 2), s2 = std::sinh((z - yi) / 2);
    return 0.5L * Q * std::sin(omega * t) * (std::log(s1 * s1 + sx * sx) + std::log(s2 * s2 + sx * sx));
  }
};

struct Flow {
  double PT, U, V;
};

// Central differences of the potential with step kStep in long double: the truncation error is
// kStep^2/6 times a third derivative, below 1e-9 for points a distance 0.2 or more from a source.
constexpr long double kStep = 1e-5L;

inline Flow differenced_flow(const SourceRow& s, double ustrm, double x, double z, double t) {
  const long double h = kStep;
  auto d = [h](auto f) { return static_cast<double>((f(h) - f(-h)) / (2 * h)); };
  Flow f;
  f.PT = d([&](long double e) { return s.potential(x, z, t + e); });
  f.U = -ustrm + d([&](long double e) { return s.potential(x + e, z, t); });
  f.V = d([&](long double e) { return s.potential(x, z + e, t); });
  return f;
}

}  // namespace twolayer::testing
