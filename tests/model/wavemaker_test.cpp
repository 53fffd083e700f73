// The wavemaker zone: its train is a free wave of its branch, the zone leaves that train alone,
// its switch-on and its profile, and how its option reads.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "model/linear_propagators.hpp"
#include "model/two_layer_model.hpp"
#include "model/wavemaker.hpp"
#include "spectral/indexing.hpp"
#include "tests/support/spectra.hpp"

namespace twolayer {
namespace {

// The train's shape is an eigenvector of the order-1 operator L(k) (stream and tension included)
// with eigenvalue -i times its frequency in the fixed frame, for either branch; the branch's own
// elevation is 1. Tolerance: rounding of a 4x4 product (1e-12 of the largest entry).
TEST(Wavemaker, TrainIsAFreeWaveOfItsBranch) {
  const struct {
    WaveBranch branch;
    double stream, tension, hupper;
  } cases[] = {{WaveBranch::surface, 0.0, 0.0, 1.0},   {WaveBranch::interface, 0.0, 0.0, 1.0},
               {WaveBranch::surface, 0.05, 0.01, 0.3}, {WaveBranch::interface, 0.05, 0.01, 0.3},
               {WaveBranch::interface, 0.0, 0.0, 0.05}};
  for (const auto& c : cases) {
    Params P = grid_params(4, 1, c.hupper, 2.0, 0.8);  // N = 32
    P.DT = 0.05;
    WavemakerSettings s;
    s.on = true;
    s.branch = c.branch;
    s.wavenumber = 3.0;
    s.amplitude = 1.0;
    const LinearTrain t = linear_train(P, s, c.stream, c.tension);
    const LinearPropagators L(P, c.stream, P.DT, c.tension);
    cplx out[4];
    apply(L.L[3], t.shape.data(), out);  // mode k = 3 at element 3 on a row
    double largest = 0.0;
    for (const cplx v : t.shape) largest = std::max(largest, std::abs(v) * t.omega);
    for (int f = 0; f < 4; ++f)
      EXPECT_LT(std::abs(out[f] - cplx(0.0, -t.frequency) * t.shape[static_cast<std::size_t>(f)]), 1e-12 * largest)
          << "field " << f << " hupper " << c.hupper;
    EXPECT_EQ(t.shape[c.branch == WaveBranch::surface ? 0 : 2], cplx(1.0));
    EXPECT_NEAR(t.frequency, t.omega - 3.0 * c.stream, 1e-15);
    // The group speed: the slope of omega(k), against a wider central difference.
    s.wavenumber = 3.01;
    const double up = linear_train(P, s, 0.0, c.tension).omega;
    s.wavenumber = 2.99;
    const double down = linear_train(P, s, 0.0, c.tension).omega;
    EXPECT_NEAR(t.group_speed, (up - down) / 0.02, 1e-4 * t.group_speed);
  }
}

// Past its switch-on, the zone adds nothing to the rates of a state that is its train (to the
// rounding of the transforms: 1e-13 of the peak rate times the amplitude), and with the state at
// rest it drives toward the train (its term is not zero). Both on a row and on a plane grid with
// an oblique train that fits the period across.
TEST(Wavemaker, ZoneLeavesItsTrainAlone) {
  const double t = 200.0;
  for (const int ny : {1, 16}) {
    Params P = grid_params(5, 1, 1.0, 2.0, 0.8);  // N = 64
    if (ny > 1) {
      P.NY = ny;
      P.LY = 2.0 * std::numbers::pi;
    }
    WavemakerSettings s;
    s.on = true;
    s.wavenumber = ny > 1 ? std::hypot(4.0, 1.0) : 4.0;
    s.heading = ny > 1 ? std::atan2(1.0, 4.0) * 180.0 / std::numbers::pi : 0.0;
    s.amplitude = 0.01;
    s.x = 3.0;
    ASSERT_EQ(wavemaker_problem(s, ny, P.LY), "");
    const std::vector<double> flat(static_cast<std::size_t>(P.points()));
    Forcing F;
    F.USTRM = 0.0;
    F.QSRC = 0.0;
    TwoLayerModel model(P, F, false, flat, {FilterShape::off, 0.0}, 0.0, {}, s);
    const Wavemaker& zone = model.wavemaker();
    ASSERT_TRUE(zone.active());
    ASSERT_EQ(zone.ramp(t), 1.0);
    const LinearTrain& train = zone.train();
    GridFields grid(flat.size());
    std::vector<double>* fields[4] = {&grid.eta, &grid.phi, &grid.zeta, &grid.psi};
    for (int r = 0; r < ny; ++r)
      for (int j = 0; j < P.points_x(); ++j) {
        const double x = 2.0 * std::numbers::pi * j / P.points_x(), y = P.LY * r / ny;
        const cplx phase = std::polar(s.amplitude, train.kx * x + train.ky * y - train.frequency * t);
        for (int f = 0; f < 4; ++f)
          (*fields[f])[static_cast<std::size_t>(r * P.points_x() + j)] = (train.shape[static_cast<std::size_t>(f)] * phase).real();
      }
    const State y = model.analyse(grid);
    for (const bool at_rest : {false, true}) {
      State rates(flat.size()), term(flat.size());
      zone.add_rate(P, model.workspace(), at_rest ? State(flat.size()) : y, t, rates, &term);
      double largest = 0.0;
      for (const auto* f : rates.fields()) largest = std::max(largest, testing::max_abs(*f));
      const double scale = 0.5 * train.omega * s.amplitude;
      if (at_rest)
        EXPECT_GT(largest, 0.05 * scale) << ny;
      else
        EXPECT_LT(largest, 1e-13 * scale) << ny;
      EXPECT_EQ(testing::max_abs_diff(rates.ZETA, term.ZETA), 0.0);  // the term kept apart is the one added
    }
  }
}

// The rate: peak omega/2 at the centre, zero from half the width on (periodic distance), the
// default width two wavelengths; the switch-on rises from 0 to 1 over kRampPeriods periods.
TEST(Wavemaker, ProfileAndSwitchOn) {
  const Params P = grid_params(5, 1, 1.0, 2.0, 0.8);  // N = 64
  WavemakerSettings s;
  s.on = true;
  s.wavenumber = 8.0;
  s.amplitude = 0.01;
  s.x = 0.2;  // the zone wraps around x = 0
  const Wavemaker zone(P, s, 0.0, 0.0);
  // Deep water (K h = 8 and 16): two wavelengths, to 2e-6 (the layers are not quite deep).
  EXPECT_NEAR(zone_width(P, s, 0.0, 0.0), 0.5 * std::numbers::pi, 1e-5);
  const auto sigma = zone.sigma();
  const double dx = 2.0 * std::numbers::pi / 64;
  for (int j = 0; j < 64; ++j) {
    const double d = std::abs(std::remainder(j * dx - 0.2, 2.0 * std::numbers::pi));
    EXPECT_EQ(sigma[static_cast<std::size_t>(j)] > 0.0, d < 0.5 * zone.settings().width) << j;
    EXPECT_LE(sigma[static_cast<std::size_t>(j)], 0.5 * zone.train().omega);
  }
  const double period = zone.train().period();
  const struct {
    double t, R;
  } ramp[] = {{-1.0, 0.0}, {0.0, 0.0}, {1.5 * period, 0.5}, {3.0 * period, 1.0}, {100.0 * period, 1.0}};
  for (const auto& c : ramp) EXPECT_NEAR(zone.ramp(c.t), c.R, 1e-15) << c.t;
}

TEST(Wavemaker, ReadsBranchWavenumberAndAmplitude) {
  WavemakerSettings s;
  EXPECT_EQ(read_wavemaker("interface:8:0.002", s), "");
  EXPECT_TRUE(s.on);
  EXPECT_EQ(s.branch, WaveBranch::interface);
  EXPECT_EQ(s.wavenumber, 8.0);
  EXPECT_EQ(s.amplitude, 0.002);
  EXPECT_EQ(wavemaker_text(s), "interface:8:0.002");
  EXPECT_EQ(read_wavemaker("surface:2.5:1e-3", s), "");
  EXPECT_EQ(s.branch, WaveBranch::surface);
  for (const char* bad : {"", "interface", "interface:8", "wind:8:0.1", "surface:0:0.1", "surface:8:-1",
                          "surface:8:0.1:2", "surface:nan:0.1", "surface: 8:0.1", "surface:8:inf"}) {
    WavemakerSettings b;
    EXPECT_NE(read_wavemaker(bad, b), "") << bad;
  }
}

// A sea is the sum of its trains: two trains of half the amplitude each, in phase at the same K,
// drive the zone as the single train does (to 1e-12 of the rates: the sums' rounding), from a state
// that is not the train; and a train of zero amplitude adds only the relaxation toward rest.
TEST(Wavemaker, SeaOfTrainsSumsThem) {
  Params P = grid_params(5, 1, 1.0, 2.0, 0.8);  // N = 64
  WavemakerSettings single;
  single.on = true;
  single.wavenumber = 4.0;
  single.amplitude = 0.01;
  single.x = 3.0;
  WavemakerSettings sea = single;
  sea.components = {{4.0, 0.5, 0.3}, {4.0, 0.5, 0.3}, {6.0, 0.0, 1.0}};
  single.amplitude = 0.01 * std::cos(0.0);
  const std::vector<double> flat(64);
  Forcing F;
  F.USTRM = 0.0;
  F.QSRC = 0.0;
  TwoLayerModel a(P, F, false, flat, {FilterShape::off, 0.0}, 0.0, {}, single);
  TwoLayerModel b(P, F, false, flat, {FilterShape::off, 0.0}, 0.0, {}, sea);
  State y(64);
  y.ZETA[3] = y.ZETA[61] = 0.002;
  // The phase 0.3 of the sea's trains is the single train 0.3/frequency earlier.
  const double t = 50.0, shift = 0.3 / a.wavemaker().train().frequency;
  State ra(64), rb(64);
  a.wavemaker().add_rate(P, a.workspace(), y, t - shift, ra, nullptr);
  b.wavemaker().add_rate(P, b.workspace(), y, t, rb, nullptr);
  double largest = 0.0;
  for (const auto* f : ra.fields()) largest = std::max(largest, testing::max_abs(*f));
  for (std::size_t f = 0; f < 4; ++f)
    EXPECT_LT(testing::max_abs_diff(*ra.fields()[f], *rb.fields()[f]), 1e-12 * largest) << f;
}

// Spectrum files: "K AMPLITUDE PHASE" per line, comments and blank lines skipped; a bad line is
// named with its number.
TEST(Wavemaker, ReadsSeaComponents) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "twolayer_sea_test.txt";
  const struct {
    const char* text;
    std::size_t trains;
    const char* problem;  // a part of the message, or "" for none
  } cases[] = {{"# k a phase\n8 0.5 0\n\n9 0.25 1.5 # a comment\n", 2, ""},
               {"8 0.5\n", 0, "line 1 is not"},
               {"8 0.5 0\n-1 0.5 0\n", 0, "line 2 is not"},
               {"8 0.5 0 1\n", 0, "line 1 is not"},
               {"8 x 0\n", 0, "line 1 is not"},
               {"# nothing\n", 0, "holds no train"}};
  for (const auto& c : cases) {
    std::ofstream(file) << c.text;
    std::vector<WavemakerSettings::Component> out;
    const std::string problem = read_sea_components(file.string(), out);
    if (*c.problem == '\0') {
      EXPECT_EQ(problem, "") << c.text;
      EXPECT_EQ(out.size(), c.trains) << c.text;
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << c.text << ": " << problem;
    }
  }
  std::filesystem::remove(file);
  std::vector<WavemakerSettings::Component> out;
  EXPECT_NE(read_sea_components((file.string() + ".missing"), out).find("cannot read"), std::string::npos);
}

}  // namespace
}  // namespace twolayer
