// The cost of a time step on the plane grid (NX x NY points, transforms by FFTW) against the x-z
// model on one row of the same number of points (the simulator's own transform), all in one run:
//   BM_step_row/order/N               one RungeKutta4 step of the x-z model on N points;
//   BM_step_plane/order/NX/threads    one step of the plane NX x NX (threads 0: every core);
//   BM_rates_row, BM_rates_plane      one evaluation of the rates alone (a quarter of the step's);
//   BM_transform_row/N                one synthesis and one analysis of N points (FAST);
//   BM_transform_plane/NX/threads     one complex synthesis and analysis of the plane;
//   BM_real_plane/NX/threads          one real synthesis and analysis of the plane (c2r, r2c).
// Every step is timed on the wall clock: the transforms of a plane may run on several threads.
// The state is a few oblique waves of moderate steepness on the surface and the interface over a
// bottom with some relief; no window, no stream, no source, no records.
//
//   plane_bench --memory   builds the 256 x 256 model at order 3, takes two steps and prints the
//                          heap its arrays take and the process's peak resident memory, in bytes.
// scripts/bench.sh runs both and prints the ratios of docs/two-dimensions.md.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "model/memory_estimate.hpp"
#include "model/runge_kutta.hpp"
#include "model/two_layer_model.hpp"
#include "spectral/fast.hpp"

namespace {

using namespace twolayer;

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kUpper = 1.0, kLower = 2.0, kDensityRatio = 0.9;

// One progressive wave of the initial state: wave vector (kx, ky), amplitude, on the surface
// (interface false) or the interface. Its potential is the deep-water one of its frequency,
// a sqrt(g/k) with g = 1, a quarter period ahead of the elevation.
struct Wave {
  int kx, ky;
  double amplitude;
  bool interface;
};

// Steepness |k| a of 0.1 and 0.03 on the surface, 0.07 and 0.03 on the interface, oblique to both
// axes; the bottom relief is a twentieth of the lower layer's depth.
constexpr Wave kWaves[] = {{3, 2, 0.028, false}, {9, -5, 0.003, false}, {2, 1, 0.03, true}, {5, 4, 0.005, true}};

double bottom_at(double x, double y) { return 0.1 * std::cos(4.0 * x + 3.0 * y) + 0.05 * std::sin(x - 6.0 * y); }

// The grid values of the state on the grid of P. On one row (the x-z model) every wave runs
// along x with the wavenumber nearest its |k|, and the bottom is its section y = 0.
GridFields initial_fields(const Params& P) {
  GridFields g(static_cast<std::size_t>(P.points()));
  const int nx = P.points_x(), ny = P.points_y();
  for (int r = 0; r < ny; ++r) {
    for (int c = 0; c < nx; ++c) {
      const double x = kTwoPi * c / nx, y = P.LY * r / ny;
      const auto i = static_cast<std::size_t>(r * nx + c);
      for (const Wave& w : kWaves) {
        const double k = std::hypot(w.kx, kTwoPi / P.LY * w.ky);
        const double phase = P.plane() ? w.kx * x + kTwoPi / P.LY * w.ky * y : std::round(k) * x;
        const double elevation = w.amplitude * std::cos(phase),
                     potential = w.amplitude / std::sqrt(k) * std::sin(phase);
        (w.interface ? g.zeta : g.eta)[i] += elevation;
        (w.interface ? g.psi : g.phi)[i] += potential;
      }
      g.bottom[i] = bottom_at(x, y);
    }
  }
  return g;
}

// The parameters of NX x NY points (NY = 1: the x-z model on NX points) at an order.
Params grid_of(int nx, int ny, int order, int threads) {
  Params P = grid_params(static_cast<int>(std::lround(std::log2(nx))) - 1, order, kUpper, kLower, kDensityRatio);
  P.NY = ny;
  P.LY = kTwoPi;
  P.THREADS = threads;
  P.DT = 0.01;
  return P;
}

Forcing no_forcing() {
  Forcing F;
  F.USTRM = 0.0;
  F.QSRC = 0.0;
  return F;
}

// A model with its state and stepper; the state goes back to the initial one every 32 steps
// (outside the timing), so that every step is timed on the values of a running model.
struct Case {
  explicit Case(const Params& P)
      : model(P, no_forcing(), false, initial_fields(P).bottom),
        y(model.analyse(initial_fields(P))),
        y0(y),
        stepper(P) {
    model.evaluate_rates(y, 0.0);
  }
  void refresh(benchmark::State& state) {
    if (++steps % 32 != 0) return;
    state.PauseTiming();
    y = y0;
    state.ResumeTiming();
  }
  TwoLayerModel model;
  State y, y0;
  RungeKutta4 stepper;
  long steps = 0;
};

// Each case is built once and kept for the run, since the repetitions interleave.
Case& case_of(int nx, int ny, int order, int threads) {
  static std::map<std::tuple<int, int, int, int>, std::unique_ptr<Case>> cases;
  auto& c = cases[{nx, ny, order, threads}];
  if (!c) c = std::make_unique<Case>(grid_of(nx, ny, order, threads));
  return *c;
}

int arg(const benchmark::State& state, int i) { return static_cast<int>(state.range(i)); }

void BM_step_row(benchmark::State& state) {
  Case& c = case_of(arg(state, 1), 1, arg(state, 0), 1);
  for (auto _ : state) {
    c.stepper.step(c.model, c.y);
    c.refresh(state);
  }
}
BENCHMARK(BM_step_row)->ArgsProduct({{1, 3}, {16384, 65536}})->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_step_plane(benchmark::State& state) {
  const int nx = arg(state, 1);
  Case& c = case_of(nx, nx, arg(state, 0), arg(state, 2));
  for (auto _ : state) {
    c.stepper.step(c.model, c.y);
    c.refresh(state);
  }
}
BENCHMARK(BM_step_plane)
    ->Args({1, 128, 1})
    ->Args({3, 128, 1})
    ->Args({1, 256, 1})
    ->Args({3, 256, 1})
    ->Args({3, 256, 2})
    ->Args({1, 256, 0})
    ->Args({3, 256, 0})
    ->Args({1, 512, 0})
    ->Args({3, 512, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_rates_row(benchmark::State& state) {
  Case& c = case_of(arg(state, 1), 1, arg(state, 0), 1);
  for (auto _ : state) benchmark::DoNotOptimize(c.model.evaluate_rates(c.y, 0.0));
}
BENCHMARK(BM_rates_row)->Args({3, 65536})->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_rates_plane(benchmark::State& state) {
  const int nx = arg(state, 1);
  Case& c = case_of(nx, nx, arg(state, 0), arg(state, 2));
  for (auto _ : state) benchmark::DoNotOptimize(c.model.evaluate_rates(c.y, 0.0));
}
BENCHMARK(BM_rates_plane)->Args({3, 256, 1})->Args({3, 256, 2})->UseRealTime()->Unit(benchmark::kMillisecond);

// Smooth values of unit size, so that a round trip keeps them in range.
std::vector<cplx> test_values(std::size_t n) {
  std::vector<cplx> a(n);
  for (std::size_t i = 0; i < n; ++i)
    a[i] = cplx(std::sin(0.1 * static_cast<double>(i)), std::cos(0.37 * static_cast<double>(i)));
  return a;
}

void BM_transform_row(benchmark::State& state) {
  const int n = arg(state, 0);
  FourierTransform T(static_cast<int>(std::lround(std::log2(n))));
  std::vector<cplx> a = test_values(static_cast<std::size_t>(n));
  for (auto _ : state) {
    FAST(T, a, 1.0);
    FAST(T, a, -1.0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_transform_row)->Arg(65536)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_transform_plane(benchmark::State& state) {
  const int nx = arg(state, 0);
  const Params P = grid_of(nx, nx, 1, arg(state, 1));
  PlaneTransform T(nx, nx, arg(state, 1));
  std::vector<cplx> a = test_values(static_cast<std::size_t>(nx) * static_cast<std::size_t>(nx));
  for (auto _ : state) {
    T.run(P, a, 1.0);
    T.run(P, a, -1.0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_transform_plane)->Args({256, 1})->Args({256, 2})->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_real_plane(benchmark::State& state) {
  const int nx = arg(state, 0);
  const Params P = grid_of(nx, nx, 1, arg(state, 1));
  PlaneTransform T(nx, nx, arg(state, 1));
  const std::vector<cplx> values = test_values(static_cast<std::size_t>(P.points()));
  std::vector<cplx> X(values.size());
  std::vector<double> grid(values.size());
  {  // a real field's kept spectrum: the analysis of the real parts
    for (std::size_t i = 0; i < values.size(); ++i) grid[i] = values[i].real();
    T.analyse_real(P, grid, X);
  }
  for (auto _ : state) {
    T.synthesise_real(X, grid);
    T.analyse_real(P, grid, X);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_real_plane)->Args({256, 1})->Args({256, 2})->UseRealTime()->Unit(benchmark::kMicrosecond);

// Bytes in use on the heap, small blocks and mapped ones.
std::size_t heap_in_use() {
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The process's peak resident memory so far (VmHWM of /proc/self/status), in bytes.
std::size_t peak_resident() {
  const char* path = "/proc/self/status";
  std::ifstream in(path);
  if (!in) throw std::runtime_error(std::string("cannot open ") + path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) != 0) continue;
    char* end = nullptr;
    const unsigned long long kb = std::strtoull(line.c_str() + 6, &end, 10);
    if (end == line.c_str() + 6 || std::strstr(end, "kB") == nullptr) {
      throw std::runtime_error(std::string("unreadable VmHWM line in ") + path + ": " + line);
    }
    return static_cast<std::size_t>(kb) * 1024;
  }
  throw std::runtime_error(std::string("no VmHWM line in ") + path);
}

// The 256 x 256 model at order 3 on every core, its state and stepper: the heap they take (the
// bytes of their arrays, the transforms' buffers and plans included), the peak resident memory of
// the process after two steps, and the same at the start (the program and its libraries).
int report_memory() {
  const std::size_t start_peak = peak_resident();
  const Params P = grid_of(256, 256, 3, 0);
  const GridFields g = initial_fields(P);
  const std::size_t before = heap_in_use();
  {
    TwoLayerModel model(P, no_forcing(), false, g.bottom);
    State y = model.analyse(g);
    RungeKutta4 stepper(P);
    const std::size_t arrays = heap_in_use() - before;
    for (int s = 0; s < 2; ++s) stepper.step(model, y);
    if (!std::isfinite(y.ETA[1].real())) throw std::runtime_error("the 256 x 256 model did not stay finite");
    std::printf("arrays %zu\npeak %zu\nstart %zu\nestimate %zu\n", arrays, peak_resident(), start_peak,
                run_memory_bytes(P.points(), P.order()));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--memory") == 0) {
    try {
      return report_memory();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "plane_bench: %s\n", e.what());
      return 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
