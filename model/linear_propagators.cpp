#include "model/linear_propagators.hpp"

#include <cmath>
#include <numbers>

#include "spectral/indexing.hpp"

namespace twolayer {
namespace {

// 1/cosh(x) without forming cosh, which overflows for |x| beyond about 710.
double sech(double x) {
  const double e = std::exp(-std::abs(x));
  return 2.0 * e / (1.0 + e * e);
}

// The scalar functions of the scheme at one point z.
struct Values {
  cplx q, f1, f2, f3;
};

// phi_1, phi_2, phi_3 at z: by their series near 0 (where the closed forms cancel), else closed.
std::array<cplx, 3> phi123(cplx z) {
  if (std::abs(z) < 1.0) {
    std::array<cplx, 3> sums{};
    for (int n = 1; n <= 3; ++n) {
      cplx term = 1.0;  // z^m/(m + n)! for m = 0
      for (int f = 2; f <= n; ++f) term /= static_cast<double>(f);
      cplx sum = term;
      for (int m = 1; m < 30; ++m) {
        term *= z / static_cast<double>(m + n);
        sum += term;
      }
      sums[static_cast<std::size_t>(n - 1)] = sum;
    }
    return sums;
  }
  const cplx e = std::exp(z);
  return {(e - 1.0) / z, (e - 1.0 - z) / (z * z), (e - 1.0 - z - 0.5 * z * z) / (z * z * z)};
}

Values values_at(cplx z) {
  const auto [p1, p2, p3] = phi123(z);
  const cplx half = phi123(0.5 * z)[0];
  return {0.5 * half, p1 - 3.0 * p2 + 4.0 * p3, p2 - 2.0 * p3, 4.0 * p3 - p2};
}

// The divided difference f[z1, z2] of each scalar function: the difference quotient where the two
// points are apart, else the contour integral (1/2 pi i) of f(w)/((w - z1)(w - z2)) over the
// circle of radius 1 about their midpoint, by the trapezoidal rule (exact to rounding for points
// well inside the circle).
Values divided_difference(cplx z1, cplx z2) {
  if (std::abs(z1 - z2) >= 0.5) {
    const Values a = values_at(z1), b = values_at(z2);
    const cplx d = z1 - z2;
    return {(a.q - b.q) / d, (a.f1 - b.f1) / d, (a.f2 - b.f2) / d, (a.f3 - b.f3) / d};
  }
  constexpr int kPoints = 64;
  const cplx c = 0.5 * (z1 + z2);
  Values sum{};
  for (int m = 0; m < kPoints; ++m) {
    const cplx u = std::polar(1.0, 2.0 * std::numbers::pi * (m + 0.5) / kPoints);
    const cplx w = c + u;
    const cplx weight = u / ((w - z1) * (w - z2));
    const Values v = values_at(w);
    sum.q += weight * v.q;
    sum.f1 += weight * v.f1;
    sum.f2 += weight * v.f2;
    sum.f3 += weight * v.f3;
  }
  const double n = kPoints;
  return {sum.q / n, sum.f1 / n, sum.f2 / n, sum.f3 / n};
}

// Places the 2x2 blocks of one branch: B = diag(P, Q) and A B = [[0, K Q], [-G P, 0]] on
// (ETA, POTFS, ZETA, PSI), with the elevations (ETA, ZETA) and the potentials (POTFS, PSI).
struct Blocks {
  ModeMatrix B, AB;
};
constexpr int kEta = 0, kPotfs = 1, kZeta = 2, kPsi = 3;
constexpr int kElevation[2] = {kEta, kZeta}, kPotential[2] = {kPotfs, kPsi};

ModeMatrix& add(ModeMatrix& out, cplx a, const ModeMatrix& M) {
  for (std::size_t e = 0; e < 16; ++e) out[e] += a * M[e];
  return out;
}

}  // namespace

ModeCoupling mode_coupling(const Params& P, double q, double tension) {
  const double r = P.RHOR;
  const double t1 = std::tanh(q * P.HUPPER), s1 = sech(q * P.HUPPER), t2 = std::tanh(q * P.HLOWER);
  const double d = 1.0 + r * t1 * t2;
  return {{{q * (t1 + r * t2 * s1 * s1 / d), q * t2 * s1 / d}, {q * r * t2 * s1 / d, q * t2 / d}},
          {1.0, 1.0 - r + tension * q * q}};  // gravity, the density jump and the tension
}

double mode_energy(const ModeCoupling& c, double r, cplx eta, cplx potfs, cplx zeta, cplx psi) {
  const cplx eta_t = c.K[0][0] * potfs + c.K[0][1] * psi;
  const cplx zeta_t = c.K[1][0] * potfs + c.K[1][1] * psi;
  return 0.5 * (r * std::norm(eta) + c.G[1] * std::norm(zeta) +
                (r * std::conj(potfs) * eta_t + std::conj(psi) * zeta_t).real());
}

std::array<double, 2> squared_frequencies(const Params& P, const ModeCoupling& c, double q) {
  const double r = P.RHOR;
  const double t1 = std::tanh(q * P.HUPPER), t2 = std::tanh(q * P.HLOWER);
  const double d = 1.0 + r * t1 * t2;
  const auto& K = c.K;
  const auto& G = c.G;
  const double M[2][2] = {{K[0][0] * G[0], K[0][1] * G[1]}, {K[1][0] * G[0], K[1][1] * G[1]}};
  const double half = 0.5 * (M[0][0] - M[1][1]), off = M[0][1] * M[1][0];
  const double root = std::sqrt(half * half + off);
  const double bs = half >= 0.0 ? (half + root > 0.0 ? off / (half + root) : 0.0) : root - half;
  const double ws2 = M[0][0] + bs;
  const double det = G[1] * q * q * t1 * t2 / d;  // det K G
  return {ws2, ws2 > 0.0 ? det / ws2 : 0.0};
}

LinearPropagators::LinearPropagators(const Params& P, double stream, double h, double tension,
                                     std::span<const double> damping) {
  // The modes of half the spectrum: their elements, |k| and kx.
  std::vector<double> wavenumber, along;
  for_each_kept_row(P, [&](int r, int) {
    for (int c = 0; c <= P.kmax(); ++c) {
      element.push_back(r * P.points_x() + c);
      along.push_back(c);
      wavenumber.push_back(P.plane() ? std::hypot(static_cast<double>(c), 2.0 * std::numbers::pi / P.LY * wavenumber_y(P, r))
                                     : static_cast<double>(c));
    }
  });
  const int modes = static_cast<int>(element.size());
  for (auto* table : {&L, &E, &E2, &Q, &F1, &F2, &F3}) table->assign(static_cast<std::size_t>(modes), ModeMatrix{});
  const ModeMatrix identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  // The mean mode: no linear part; the scheme is then classical Runge-Kutta for it.
  E[0] = E2[0] = identity;
  for (std::size_t e = 0; e < 16; ++e) {
    Q[0][e] = 0.5 * h * identity[e];
    F1[0][e] = F2[0][e] = F3[0][e] = h / 6.0 * identity[e];
  }

  for (int k = 1; k < modes; ++k) {
    const auto i = static_cast<std::size_t>(k);
    const double q = wavenumber[i];
    const ModeCoupling coupling = mode_coupling(P, q, tension);
    const auto& K = coupling.K;
    const auto& G = coupling.G;
    const double doppler = along[i] * stream;  // kx U
    // The rate filter's damping: a multiple of the identity, so it commutes with A and moves both
    // branches' points z+- by -h nu alike.
    const double nu = damping.empty() ? 0.0 : damping[static_cast<std::size_t>(element[i])];

    ModeMatrix A{};
    for (int a = 0; a < 2; ++a)
      for (int b = 0; b < 2; ++b) {
        A[static_cast<std::size_t>(4 * kElevation[a] + kPotential[b])] = K[a][b];
      }
    for (int a = 0; a < 2; ++a) A[static_cast<std::size_t>(4 * kPotential[a] + kElevation[a])] = -G[a];
    L[i] = A;
    for (int f = 0; f < 4; ++f) L[i][static_cast<std::size_t>(5 * f)] += cplx(nu == 0.0 ? 0.0 : -nu, doppler);

    // M = K G and N = G K, their eigenvalues w_s^2 >= w_i^2 (squared_frequencies).
    const double M[2][2] = {{K[0][0] * G[0], K[0][1] * G[1]}, {K[1][0] * G[0], K[1][1] * G[1]}};
    const double Nm[2][2] = {{G[0] * K[0][0], G[0] * K[0][1]}, {G[1] * K[1][0], G[1] * K[1][1]}};
    const std::array<double, 2> lambda = squared_frequencies(P, coupling, q);

    Blocks branch[2]{};
    const bool distinct = lambda[0] - lambda[1] > 1e-14 * lambda[0];
    for (int j = 0; j < 2; ++j) {
      ModeMatrix& B = branch[j].B;
      if (distinct) {
        const double other = lambda[1 - j], scale = 1.0 / (lambda[j] - lambda[1 - j]);
        for (int a = 0; a < 2; ++a)
          for (int b = 0; b < 2; ++b) {
            const double delta = a == b ? other : 0.0;
            B[static_cast<std::size_t>(4 * kElevation[a] + kElevation[b])] = (M[a][b] - delta) * scale;
            B[static_cast<std::size_t>(4 * kPotential[a] + kPotential[b])] = (Nm[a][b] - delta) * scale;
          }
      } else if (j == 0) {
        for (int f = 0; f < 4; ++f) B[static_cast<std::size_t>(5 * f)] = 1.0;
      }
      // A B, the matrix product on (ETA, POTFS, ZETA, PSI).
      for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
          cplx s = 0.0;
          for (int m = 0; m < 4; ++m) s += A[static_cast<std::size_t>(4 * row + m)] * B[static_cast<std::size_t>(4 * m + col)];
          branch[j].AB[static_cast<std::size_t>(4 * row + col)] = s;
        }
    }

    for (int j = 0; j < 2; ++j) {
      const double w = std::sqrt(lambda[j]);
      const ModeMatrix& B = branch[j].B;
      const ModeMatrix& AB = branch[j].AB;
      // Exponentials in closed form: (e^{z+} + e^{z-})/2 = e^{i h k U} cos(h w) and
      // e^{z+} - e^{z-} over z+ - z- = e^{i h k U} sin(h w)/w (the step h in front of A B).
      for (const auto& [table, step] : {std::pair{&E, h}, std::pair{&E2, 0.5 * h}}) {
        const cplx shift = std::polar(nu == 0.0 ? 1.0 : std::exp(-step * nu), step * doppler);
        const double theta = step * w;
        const double sinc = theta > 1e-8 ? std::sin(theta) / theta : 1.0 - theta * theta / 6.0;
        add((*table)[i], shift * std::cos(theta), B);
        add((*table)[i], shift * sinc * step, AB);
      }
      const double decay = nu == 0.0 ? 0.0 : -h * nu;  // +0 without it: the unfiltered arithmetic
      const cplx zp(decay, h * (doppler + w)), zm(decay, h * (doppler - w));
      const Values vp = values_at(zp), vm = values_at(zm), dd = divided_difference(zp, zm);
      add(Q[i], 0.5 * h * (vp.q + vm.q), B);
      add(Q[i], h * h * dd.q, AB);
      add(F1[i], 0.5 * h * (vp.f1 + vm.f1), B);
      add(F1[i], h * h * dd.f1, AB);
      add(F2[i], 0.5 * h * (vp.f2 + vm.f2), B);
      add(F2[i], h * h * dd.f2, AB);
      add(F3[i], 0.5 * h * (vp.f3 + vm.f3), B);
      add(F3[i], h * h * dd.f3, AB);
    }
  }
}

}  // namespace twolayer
