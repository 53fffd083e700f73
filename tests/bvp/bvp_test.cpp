#include "bvp/bvp.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "spectral/indexing.hpp"
#include "tests/bvp/bvp_problem.hpp"

namespace twolayer {
namespace {

using testing::BvpProblem;
using testing::max_abs;
using testing::random_real_spectrum;

constexpr double eps = std::numeric_limits<double>::epsilon();
const cplx kSentinel(7.0, -7.0);

std::vector<ColumnArray<cplx>*> outputs(BvpProblem& b) {
  return {&b.CUA, &b.CUB, &b.CLA, &b.CLB, &b.CSA, &b.CBA, &b.CSB, &b.CBB, &b.CDA, &b.CDB, &b.CPA, &b.CPB};
}

void randomise_state(BvpProblem& b, unsigned seed, double elevation) {
  std::mt19937 rng(seed);
  b.POTFS = random_real_spectrum(b.P(), rng, 1.0);
  b.PSI = random_real_spectrum(b.P(), rng, 1.0);
  b.ETA = random_real_spectrum(b.P(), rng, elevation);
  b.ZETA = random_real_spectrum(b.P(), rng, elevation);
  b.BOTTOM = random_real_spectrum(b.P(), rng, elevation);
}

// Order 1 reads only the two potentials: the elevations are poisoned to prove it. The surface
// potential is the datum itself, the interface data vanish, and nothing outside column 1 and the
// kept band is written.
TEST(Bvp, OrderOneIsTheLinearSolutionOfThePotentials) {
  const double r = 0.7;
  BvpProblem b(3, 3, 0.4, 0.6, r);
  b.P().NUMB[0] = 1;
  randomise_state(b, 2u, 0.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (auto* pow : {&b.ETAPOW, &b.ZETAPOW, &b.BOTPOW}) std::fill(pow->data().begin(), pow->data().end(), nan);
  std::fill(b.ZETA.begin(), b.ZETA.end(), cplx(nan, nan));
  std::fill(b.BOTTOM.begin(), b.BOTTOM.end(), cplx(nan, nan));
  std::fill(b.PSIB.data().begin(), b.PSIB.data().end(), kSentinel);
  for (auto* a : outputs(b)) std::fill(a->data().begin(), a->data().end(), kSentinel);

  b.solve();

  EXPECT_EQ(max_abs(b.PSIB.data()), 0.0);
  for_each_kept(b.P(), [&](int i) {
    EXPECT_EQ(b.CUA.column(1)[i], b.POTFS[i]);
    EXPECT_EQ(b.CSA.column(1)[i], b.POTFS[i]);
  });
  for (auto* a : outputs(b)) {
    for (int i = 0; i < b.n(); ++i) {
      EXPECT_EQ(a->column(1)[i] == kSentinel, !is_kept(b.P(), i)) << "index " << i;
      EXPECT_EQ(a->column(2)[i], kSentinel);
      EXPECT_EQ(a->column(3)[i], kSentinel);
    }
  }

  // The mean mode: both potentials constant, CLA = PSI + r POTFS, every re-expansion follows.
  const cplx s = b.POTFS[0], psi = b.PSI[0], lower = psi + r * s;
  const struct {
    const ColumnArray<cplx>& array;
    cplx expected;
    const char* name;
  } mean[] = {{b.CUA, s, "CUA"},   {b.CUB, 0.0, "CUB"},   {b.CLA, lower, "CLA"}, {b.CLB, 0.0, "CLB"},
              {b.CSB, 0.0, "CSB"}, {b.CBA, lower, "CBA"}, {b.CBB, 0.0, "CBB"},   {b.CDA, s - lower, "CDA"},
              {b.CDB, 0.0, "CDB"}, {b.CPA, psi, "CPA"},   {b.CPB, 0.0, "CPB"}};
  for (const auto& m : mean) EXPECT_LE(std::abs(m.array.column(1)[0] - m.expected), 4 * eps) << m.name;
}

// Every order J solves the still-level problem whose data the lower orders give: the re-expansions
// about each level reproduce the data, CSA = SRF_J, CPA = PSI_J, k CDB = JMP_J and k CBB = BOT_J,
// with SRF_1 = POTFS, PSI_1 = PSI, JMP_1 = BOT_1 = 0. On the full grid with a deep lower layer
// (cosh overflows for most modes) every coefficient stays finite.
TEST(Bvp, ReexpansionsReproduceTheDataOfEveryOrder) {
  struct Case {
    int m, orders;
    double h1, h2, r, elevation;
  };
  for (const Case& c : {Case{4, 4, 0.5, 0.8, 0.6, 0.05}, Case{11, 3, 1.0, 10.0, 0.97, 0.002}}) {
    SCOPED_TRACE(::testing::Message() << "m = " << c.m << " h2 = " << c.h2);
    BvpProblem b(c.m, c.orders, c.h1, c.h2, c.r);
    randomise_state(b, 4u, c.elevation);
    b.form_powers();
    b.solve();

    const int n = b.n();
    std::vector<cplx> srf(n), psi(n), jmp(n), bot(n);
    for (int J = 1; J <= c.orders; ++J) {
      SCOPED_TRACE(::testing::Message() << "order " << J);
      for (auto* a : outputs(b))
        for_each_kept(b.P(), [&](int i) {
          ASSERT_TRUE(std::isfinite(a->column(J)[i].real()) && std::isfinite(a->column(J)[i].imag()));
        });
      if (J == 1) {
        srf = b.POTFS;
        psi = b.PSI;
        std::fill(jmp.begin(), jmp.end(), cplx{});
        std::fill(bot.begin(), bot.end(), cplx{});
      } else {
        BVPPHIU(b.P(), b.grid.WKTAB, b.ETAPOW, J, b.C.surface, srf, b.ws);
        BVPPSI(b.P(), b.grid.WKTAB, b.ZETAPOW, J, b.C.interface_psi, psi, b.ws);
        BVPPHI(b.P(), b.grid.WKTAB, b.ZETAPOW, b.ZETA, J, b.C.jump, jmp, b.ws);
        BVPPHI(b.P(), b.grid.WKTAB, b.BOTPOW, b.BOTTOM, J, b.C.bottom, bot, b.ws);
        EXPECT_EQ(testing::max_abs_diff(b.PSIB.column(J), psi), 0.0);
      }
      // Rounding relative to the largest datum and coefficient of the order.
      double scale = std::max({max_abs(srf), max_abs(psi), max_abs(jmp), max_abs(bot)});
      for_each_kept(b.P(), [&](int i) {
        const double k = std::abs(wavenumber(b.P(), i));
        scale = std::max({scale, k * std::abs(b.CUB.column(J)[i]), k * std::abs(b.CLA.column(J)[i]),
                          k * std::abs(b.CLB.column(J)[i])});
      });
      const double tol = 32 * eps * scale;
      for_each_kept(b.P(), [&](int i) {
        const double k = wavenumber(b.P(), i);
        EXPECT_LE(std::abs(b.CSA.column(J)[i] - srf[i]), tol) << "surface, k = " << k;
        EXPECT_LE(std::abs(b.CPA.column(J)[i] - psi[i]), tol) << "interface, k = " << k;
        if (k == 0) return;
        EXPECT_LE(std::abs(k * b.CDB.column(J)[i] - jmp[i]), tol) << "jump, k = " << k;
        EXPECT_LE(std::abs(k * b.CBB.column(J)[i] - bot[i]), tol) << "bottom, k = " << k;
      });
    }
  }
}

TEST(Bvp, FlatBoundariesLeaveHigherOrdersZero) {
  BvpProblem b(4, 4, 0.5, 0.8, 0.6);
  randomise_state(b, 6u, 0.0);
  b.form_powers();
  b.solve();
  EXPECT_GT(max_abs(b.CUA.column(1)), 0.0);
  for (int J = 2; J <= 4; ++J)
    for (auto* a : {&b.CUA, &b.CUB, &b.CLA, &b.CLB, &b.PSIB}) EXPECT_EQ(max_abs(a->column(J)), 0.0) << "order " << J;
}

}  // namespace
}  // namespace twolayer
