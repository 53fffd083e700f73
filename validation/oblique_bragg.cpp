// Class I Bragg resonance over oblique bottom ripples: a linear surface wave of wave vector k_s
// over ripples b = d cos(k_b . x) drives, at second order, the waves of wave vector k_s + k_b and
// k_s - k_b through the bottom's flux. Where the interface branch has the surface wave's frequency
// at |k_s + k_b|, the interface wave there grows linearly in time; at k_s - k_b, off resonance,
// it beats and stays bounded. The program runs the plane model at order 2 and compares the
// amplitude of each interface mode with linear theory, step by step.
//
// Theory (g = 1, layers h1 over h2, density ratio r, bottom at z = -H + b). On flat layers, for a
// wave vector of length k and the boundary values (eta, phi, zeta, psi) of the model,
//   d eta/dt = k tanh(k h1) phi + k B / cosh(k h1),   d zeta/dt = k B,
//   d phi/dt = -eta,                                  d psi/dt = -(1 - r) zeta,
//   B = (psi + r phi / cosh(k h1) + W / (k sinh(k h2))) / (coth(k h2) + r tanh(k h1)),
// where W is the vertical velocity the bottom imposes at z = -H (zero on a flat bottom): the
// Laplace solutions of both layers, matched in potential jump and normal velocity at the
// interface. To first order in b the bottom condition is W = div(b grad phi2) at z = -H, so a
// surface wave whose lower-layer potential at the bottom has coefficient P at k_s gives at
// k_s +- k_b the flux W = -((k_s +- k_b) . k_s) (d/2) P. Each mode of the 4 x 4 system above, of
// frequency w and left eigenvector l (l . v = 1), has the amplitude c = l . X; forced at the
// surface wave's frequency w_s it obeys dc/dt = -i w c + (l . F) W e^{-i w_s t}, F the system's
// response to unit W, so that from rest
//   |c(t)| = |l . F W| |sin(D t / 2) / (D / 2)|,   D = w_s - w:
// t |l . F W| at resonance (D = 0), a bounded beat off resonance.
//
//   oblique_bragg [--check]   prints the run's figures; --check also fails (exit 1) when the
//                             measured amplitudes stray from theory by more than 2 % of the
//                             resonant mode's final amplitude.

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "model/runge_kutta.hpp"
#include "model/two_layer_model.hpp"

namespace {

using namespace twolayer;
using Vector = std::array<cplx, 4>;  // (eta, phi, zeta, psi) at one wave vector
using Matrix = std::array<Vector, 4>;

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The layers and the plane: h1 = h2 = 0.5, the period 2 pi along x and 4 pi across, so that a
// wave vector of indices (i, j) is (i, j / 2).
constexpr double kUpper = 0.5, kLower = 0.5, kPeriodY = 2.0 * kTwoPi;

struct WaveVector {
  int i, j;  // indices along x and across
  double x() const { return i; }
  double y() const { return kTwoPi / kPeriodY * j; }
  double length() const { return std::hypot(x(), y()); }
};
WaveVector operator+(WaveVector a, WaveVector b) { return {a.i + b.i, a.j + b.j}; }
WaveVector operator-(WaveVector a, WaveVector b) { return {a.i - b.i, a.j - b.j}; }
double dot(WaveVector a, WaveVector b) { return a.x() * b.x() + a.y() * b.y(); }

// The surface wave, the ripples and the two driven wave vectors: k_s = (1, 1/2), k_b = (6, -2),
// k_s + k_b = (7, -3/2) of length 7.159, k_s - k_b = (-5, 5/2) of length 5.590.
constexpr WaveVector kSurface{1, 1}, kRipple{6, -4};
constexpr double kWaveAmplitude = 0.01, kRippleAmplitude = 0.02;

// The two frequencies (surface, interface) of wave number k on flat layers.
std::array<double, 2> frequencies(double k, double r) {
  const double c1 = 1.0 / std::tanh(k * kUpper), c2 = 1.0 / std::tanh(k * kLower);
  const double A = r + c1 * c2, B = k * (c1 + c2), C = (1.0 - r) * k * k;
  const double fast = (B + std::sqrt(B * B - 4.0 * A * C)) / (2.0 * A);
  return {std::sqrt(fast), std::sqrt(C / (A * fast))};
}

// The density ratio at which the interface wave at |k_s + k_b| has the surface wave's frequency
// (bisection: the interface frequency falls as r rises to 1, the surface one hardly moves).
double resonant_density_ratio() {
  const double ks = kSurface.length(), kt = (kSurface + kRipple).length();
  auto mismatch = [&](double r) { return frequencies(ks, r)[0] - frequencies(kt, r)[1]; };
  double lo = 0.5, hi = 0.99;
  if (mismatch(lo) * mismatch(hi) > 0.0) throw std::runtime_error("no resonant density ratio in [0.5, 0.99]");
  for (int n = 0; n < 200 && hi - lo > 1e-15; ++n) {
    const double mid = 0.5 * (lo + hi);
    (mismatch(lo) * mismatch(mid) <= 0.0 ? hi : lo) = mid;
  }
  return 0.5 * (lo + hi);
}

// The flat-layer system at wave number k: the 4 x 4 rate matrix and the response to unit W.
struct Layers {
  double k, r;
  double t1() const { return std::tanh(k * kUpper); }
  double c1() const { return std::cosh(k * kUpper); }
  double s2() const { return std::sinh(k * kLower); }
  double denominator() const { return 1.0 / std::tanh(k * kLower) + r * t1(); }
  // B of the theory, from phi, psi and the bottom flux W.
  cplx matching(cplx phi, cplx psi, cplx W) const { return (psi + r * phi / c1() + W / (k * s2())) / denominator(); }
  Vector rates(const Vector& X, cplx W = 0.0) const {
    const cplx B = matching(X[1], X[3], W);
    return {k * t1() * X[1] + k * B / c1(), -X[0], k * B, -(1.0 - r) * X[2]};
  }
  Vector forcing() const { return rates({}, 1.0); }
  // The lower-layer potential at the bottom (flat), k B / (k sinh(k h2)).
  cplx bottom_potential(const Vector& X) const { return matching(X[1], X[3], 0.0) / s2(); }
  // The mode of frequency w travelling along the wave vector (X ~ e^{-i w t}), scaled to phi = 1.
  Vector mode(double w) const {
    const cplx lambda(0.0, -w);
    // zeta = k B / lambda, psi = -(1 - r) zeta / lambda and B's definition give B.
    const cplx B = r / c1() / (denominator() + (1.0 - r) * k / (lambda * lambda));
    return {-lambda, 1.0, k * B / lambda, -(1.0 - r) * k * B / (lambda * lambda)};
  }
};

// Solves M x = b (Gaussian elimination with partial pivoting).
Vector solve(Matrix M, Vector b) {
  for (int c = 0; c < 4; ++c) {
    int p = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::abs(M[r][c]) > std::abs(M[p][c])) p = r;
    std::swap(M[c], M[p]);
    std::swap(b[c], b[p]);
    for (int r = c + 1; r < 4; ++r) {
      const cplx f = M[r][c] / M[c][c];
      for (int j = c; j < 4; ++j) M[r][j] -= f * M[c][j];
      b[r] -= f * b[c];
    }
  }
  Vector x{};
  for (int c = 3; c >= 0; --c) {
    cplx s = b[c];
    for (int j = c + 1; j < 4; ++j) s -= M[c][j] * x[j];
    x[c] = s / M[c][c];
  }
  return x;
}

// The interface mode of frequency w at a wave vector: its right eigenvector v, of interface
// elevation 1, and the left one l (l . v = 1, l . u = 0 for the other three modes), from the four
// modes' matrix V: l is the row of V^{-1} that belongs to v, i.e. V^T l = e.
struct Mode {
  Vector v, l;
};
Mode interface_mode(const Layers& L) {
  const auto w = frequencies(L.k, L.r);
  Matrix V;  // V[row][column]: columns the modes e^{-i w t}, e^{+i w t} of both branches
  const std::array<double, 4> ws{w[1], -w[1], w[0], -w[0]};
  for (int c = 0; c < 4; ++c) {
    Vector m = L.mode(ws[c]);
    if (c == 0) {  // the interface mode scaled to zeta = 1: its amplitude c is its interface elevation
      const cplx z = m[2];
      for (cplx& v : m) v /= z;
    }
    // The mode must be an eigenvector of the rates: d/dt X = -i w X.
    const Vector d = L.rates(m);
    for (int row = 0; row < 4; ++row) {
      if (std::abs(d[row] - cplx(0.0, -ws[c]) * m[row]) > 1e-12 * (1.0 + std::abs(m[row]))) {
        throw std::logic_error("a flat-layer mode is not an eigenvector of the rates");
      }
      V[row][c] = m[row];
    }
  }
  Matrix VT;
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) VT[a][b] = V[b][a];
  Mode mode;
  for (int row = 0; row < 4; ++row) mode.v[row] = V[row][0];
  mode.l = solve(VT, {1.0, 0.0, 0.0, 0.0});
  return mode;
}

cplx dot(const Vector& a, const Vector& b) {
  cplx s = 0.0;
  for (int n = 0; n < 4; ++n) s += a[n] * b[n];
  return s;
}

std::size_t index_of(const Params& P, WaveVector k) {
  const int nx = P.points_x(), ny = P.points_y();
  return static_cast<std::size_t>(((k.j % ny + ny) % ny) * nx + (k.i % nx + nx) % nx);
}

Vector state_at(const State& y, std::size_t i) { return {y.ETA[i], y.POTFS[i], y.ZETA[i], y.PSI[i]}; }

// One driven wave vector: its interface mode, the flux the surface wave drives there and the
// theory's amplitude at time t.
struct Driven {
  const char* name;
  WaveVector k;
  double w;  // the interface frequency at |k|
  Mode mode;
  cplx drive;  // l . F W at t = 0
  double expected(double t, double ws) const {
    const double D = ws - w;
    return std::abs(drive) * (std::abs(D) * t < 1e-9 ? t : std::abs(2.0 * std::sin(0.5 * D * t) / D));
  }
};

int run(bool check) {
  const double r = resonant_density_ratio();
  Params P = grid_params(5, 2, kUpper, kLower, r);  // 64 points along x: |k| up to 16 kept
  P.NY = 64;
  P.LY = kPeriodY;
  P.THREADS = 1;
  const double ws = frequencies(kSurface.length(), r)[0];
  const double period = kTwoPi / ws;
  P.DT = period / 200.0;
  const int steps = 200 * 25;  // 25 periods of the surface wave

  // The bottom ripples on the grid; the surface wave as the travelling surface mode along k_s.
  GridFields grid(static_cast<std::size_t>(P.points()));
  for (int row = 0; row < P.points_y(); ++row)
    for (int c = 0; c < P.points_x(); ++c) {
      const double x = kTwoPi * c / P.points_x(), y = P.LY * row / P.points_y();
      grid.bottom[static_cast<std::size_t>(row * P.points_x() + c)] =
          kRippleAmplitude * std::cos(kRipple.x() * x + kRipple.y() * y);
    }
  Forcing none;
  none.USTRM = 0.0;
  none.QSRC = 0.0;
  TwoLayerModel model(P, none, false, grid.bottom);
  State y(static_cast<std::size_t>(P.points()));
  const Layers surface_layers{kSurface.length(), r};
  Vector Xs = surface_layers.mode(ws);
  const cplx scale = 0.5 * kWaveAmplitude / Xs[0];  // eta = a cos(k_s . x) at t = 0
  for (cplx& v : Xs) v *= scale;
  const std::size_t at = index_of(P, kSurface), mirror = index_of(P, WaveVector{-kSurface.i, -kSurface.j});
  for (auto [field, n] : {std::pair{&y.ETA, 0}, std::pair{&y.POTFS, 1}, std::pair{&y.ZETA, 2}, std::pair{&y.PSI, 3}}) {
    (*field)[at] = Xs[static_cast<std::size_t>(n)];
    (*field)[mirror] = std::conj(Xs[static_cast<std::size_t>(n)]);
  }
  const cplx bottom_potential = surface_layers.bottom_potential(Xs);

  std::vector<Driven> driven;
  for (auto [name, k, ripple] : {std::tuple{"k_s + k_b (resonant)", kSurface + kRipple, 0.5 * kRippleAmplitude},
                                 std::tuple{"k_s - k_b (off resonance)", kSurface - kRipple, 0.5 * kRippleAmplitude}}) {
    const Layers L{k.length(), r};
    const Mode mode = interface_mode(L);
    const cplx W = -dot(k, kSurface) * ripple * bottom_potential;
    driven.push_back({name, k, frequencies(k.length(), r)[1], mode, dot(mode.l, L.forcing()) * W});
  }

  std::printf("layers h1 = %.2f, h2 = %.2f, density ratio %.10f (resonant), order 2, %d x %d points\n", kUpper, kLower,
              r, P.points_x(), P.points_y());
  std::printf(
      "surface wave k_s = (%g, %g), |k_s| = %.4f, amplitude %g, frequency %.6f; ripples k_b = (%g, %g), "
      "amplitude %g\n",
      kSurface.x(), kSurface.y(), kSurface.length(), kWaveAmplitude, ws, kRipple.x(), kRipple.y(), kRippleAmplitude);
  for (const Driven& d : driven) {
    std::printf("%-26s k = (%g, %g), |k| = %.4f, interface frequency %.6f (detuning %+.4f), theory |l.F W| = %.4e\n",
                d.name, d.k.x(), d.k.y(), d.k.length(), d.w, ws - d.w, std::abs(d.drive));
  }

  RungeKutta4 stepper(P);
  std::printf("\n%8s %9s", "t", "periods");
  for (std::size_t n = 0; n < driven.size(); ++n) {
    std::printf("   %-12s %-12s %-12s", n == 0 ? "|c+| model" : "|c-| model", "theory", "|zeta|");
  }
  std::printf("\n");
  double worst = 0.0;  // the largest |model - theory| of either mode's amplitude
  std::vector<double> last(driven.size());
  for (int s = 0; s <= steps; ++s) {
    if (s > 0) stepper.step(model, y);
    const double t = s * P.DT;
    const bool print = s % 500 == 0;
    if (print) std::printf("%8.2f %9.2f", t, t / period);
    for (std::size_t n = 0; n < driven.size(); ++n) {
      const Driven& d = driven[n];
      const std::size_t i = index_of(P, d.k);
      const double c = std::abs(dot(d.mode.l, state_at(y, i))), want = d.expected(t, ws);
      worst = std::max(worst, std::abs(c - want));
      last[n] = c;
      if (print) std::printf("   %-12.4e %-12.4e %-12.4e", c, want, std::abs(y.ZETA[i]));
    }
    if (print) std::printf("\n");
    if (!std::isfinite(y.ETA[at].real())) throw std::runtime_error("the run did not stay finite");
  }
  const double resonant_final = last[0], off_final = last[1];
  // The growth rate: the resonant amplitude over time from the last step.
  const double rate = resonant_final / (steps * P.DT);
  std::printf("\nresonant growth rate: model %.5e, theory %.5e (ratio %.4f)\n", rate, std::abs(driven[0].drive),
              rate / std::abs(driven[0].drive));
  std::printf(
      "off resonance: largest amplitude %.3e in theory (%.1f %% of the resonant one at the end), at the end "
      "%.3e\n",
      2.0 * std::abs(driven[1].drive) / std::abs(ws - driven[1].w),
      100.0 * 2.0 * std::abs(driven[1].drive) / std::abs(ws - driven[1].w) / resonant_final, off_final);
  std::printf(
      "largest |model - theory| of either amplitude over the run: %.3e (%.2f %% of the resonant one at the "
      "end)\n",
      worst, 100.0 * worst / resonant_final);
  if (check && worst > 0.02 * resonant_final) {
    std::fprintf(stderr, "oblique_bragg: the amplitudes stray from theory by more than 2 %%\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 2 && std::strcmp(argv[1], "--check") == 0;
  if (argc > 2 || (argc == 2 && !check)) {
    std::fprintf(stderr, "usage: oblique_bragg [--check]\n");
    return 2;
  }
  try {
    const int status = run(check);
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
      throw std::runtime_error("could not write the figures to standard output");
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "oblique_bragg: %s\n", e.what());
    return 1;
  }
}
