// The cost of a time step of the default run (N = 4096, forcing and window of the classic program)
// against one FFTW transform of the same size, all measured in one run of this program:
//   BM_FFTW_reference     one in-place complex FFTW transform of 4096 points (the unit of cost);
//   BM_FAST               one synthesis by the simulator's own transform;
//   BM_<routine>/order    each routine of the stage chain on the state of a running model;
//   BM_step/order         one whole time step (four stages and the final combination);
//   BM_step_records/order the same with the step's two result records formatted and written;
//   BM_records            the two records alone (coefficients of ETA, grid values of ETA and ZETA).
// scripts/bench.sh turns the times into the ratios of docs/performance.md.
//
// The records go to files in a temporary directory, recreated every few hundred steps (outside
// the timing) so that the files stay small.

#include <fftw3.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "bvp/bvp.hpp"
#include "model/boundary_powers.hpp"
#include "model/conditioning.hpp"
#include "io/init.hpp"
#include "io/list_input.hpp"
#include "io/record_writer.hpp"
#include "model/model_state.hpp"
#include "io/result_records.hpp"
#include "model/runge_kutta.hpp"
#include "model/stage_chain.hpp"
#include "evolution/evolution.hpp"
#include "fields/fields.hpp"
#include "spectral/fast.hpp"

namespace {

using namespace twolayer;

constexpr int kGridExponent = 11;  // N = 4096, the classic grid
constexpr int kPoints = 4096;
constexpr int kScratchArrays = 24;  // the pool's size, Scratch's default

// The deck of a two-layer run: surface and interface waves of several wavenumbers over a bottom
// ripple, DT = 0.02 (half the limit of the grid with the stream).
std::string deck_text() {
  std::string text = "0.0 11\n20 1\n0.0 0.4\n1.0 2.0 0.9\n";
  char line[256];
  for (int i = 0; i < kPoints; ++i) {
    const double x = 2.0 * std::numbers::pi * i / kPoints;
    const double eta = 0.01 * std::cos(3 * x) + 0.004 * std::sin(17 * x + 1.0) + 0.001 * std::cos(120 * x);
    const double phi = 0.006 * std::sin(3 * x) - 0.001 * std::cos(17 * x + 1.0);
    const double zeta = 0.02 * std::cos(2 * x + 0.5) + 0.005 * std::sin(40 * x);
    const double psi = 0.003 * std::sin(2 * x + 0.5) + 0.0005 * std::cos(40 * x);
    const double bottom = 0.1 * std::cos(8 * x);
    std::snprintf(line, sizeof line, "%.17g %.17g %.17g %.17g %.17g\n", eta, phi, zeta, psi, bottom);
    text += line;
  }
  return text;
}

// A model after INIT, with its stage tables and result files; the state evolves as the benchmarks
// run it and is reset from the initial state every so often.
struct Model {
  Params P;
  Forcing F;
  ModelState S;
  StageTables T;
  double TIME = 0.0;
  std::filesystem::path dir;
  std::unique_ptr<RecordWriter> unit11, unit16;
  long steps = 0;
  std::vector<cplx> ETA0, POTFS0, ZETA0, PSI0;

  explicit Model(int order) : S(kPoints, order) {
    P.NDX = kPoints;
    P.NDP = order;
    double TREF = 0.0;
    ListReader deck = ListReader::from_text(deck_text(), "benchmark deck");
    INIT(P, deck, F, S, TREF);
    T = prepare_stages(P, F, true, S);
    ETA0 = S.ETA;
    POTFS0 = S.POTFS;
    ZETA0 = S.ZETA;
    PSI0 = S.PSI;
    std::string pattern = (std::filesystem::temp_directory_path() / "twolayer_bench_XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    open_records();
    // One stage so that every intermediate array holds the values of a running model.
    run_stage(P, F, T, 1, TIME, S);
  }
  ~Model() {
    unit11.reset();
    unit16.reset();
    std::filesystem::remove_all(dir);
  }
  void open_records() {
    unit11 = std::make_unique<RecordWriter>((dir / "fort.11").string(), "unit 11");
    unit16 = std::make_unique<RecordWriter>((dir / "fort.16").string(), "unit 16");
    unit11->reserve(kPoints + 2);
    unit16->reserve(2 * kPoints);
  }
  // Every 32 steps the initial state again (the order-3 expansion of this state, which carries
  // short waves, stays finite for some 90 steps: it must not be timed on values that are not
  // numbers); every 256 fresh result files.
  void refresh(benchmark::State& state) {
    ++steps;
    if (steps % 32 != 0) return;
    state.PauseTiming();
    S.ETA = ETA0;
    S.POTFS = POTFS0;
    S.ZETA = ZETA0;
    S.PSI = PSI0;
    if (steps % 256 == 0) {
      unit11->close();
      unit16->close();
      open_records();
    }
    state.ResumeTiming();
  }
  void write_records(int ISTEP) {
    WRIT(P, ISTEP, S.ETA, *unit11);
    write_grid_record(P, S.ETA, S.ZETA, S.OUTETA, S.OUTZETA, *unit16);
  }
  // The step of the simulator's time loop.
  void step(int ISTEP, bool records) {
    for (int ISTAGE = 1; ISTAGE <= 4; ++ISTAGE) {
      run_stage(P, F, T, ISTAGE, TIME, S);
      if (records && ISTAGE == 1) WRIT(P, ISTEP, S.ETA, *unit11);
    }
    SUMA(P, 5, S.RKETA, S.RKPOTFS, S.RKZETA, S.RKPSI, S.RKBASE, S.ETA, S.POTFS, S.ZETA, S.PSI);
    if (records) write_grid_record(P, S.ETA, S.ZETA, S.OUTETA, S.OUTZETA, *unit16);
  }
};

Model& model(int order) {
  static Model order1(1);
  static Model order3(3);
  return order == 1 ? order1 : order3;
}

void BM_FFTW_reference(benchmark::State& state) {
  auto* a = static_cast<fftw_complex*>(fftw_malloc(kPoints * sizeof(fftw_complex)));
  fftw_plan plan = fftw_plan_dft_1d(kPoints, a, a, FFTW_FORWARD, FFTW_MEASURE);
  for (int i = 0; i < kPoints; ++i) {
    a[i][0] = std::sin(0.1 * i);
    a[i][1] = std::cos(0.37 * i);
  }
  const double scale = 1.0 / kPoints;
  int count = 0;
  for (auto _ : state) {
    fftw_execute(plan);
    benchmark::DoNotOptimize(a);
    benchmark::ClobberMemory();
    if (++count == 2) {  // forward twice multiplies by N^2: keep the values in range
      state.PauseTiming();
      for (int i = 0; i < kPoints; ++i) a[i][0] *= scale, a[i][1] *= scale;
      state.ResumeTiming();
      count = 0;
    }
  }
  fftw_destroy_plan(plan);
  fftw_free(a);
}
BENCHMARK(BM_FFTW_reference);

void BM_FAST(benchmark::State& state) {
  std::vector<cplx> a(kPoints);
  for (int i = 0; i < kPoints; ++i) a[i] = cplx(std::sin(0.1 * i), std::cos(0.37 * i));
  prepare_transform(kGridExponent + 1);
  double dir = 1.0;
  for (auto _ : state) {
    FAST(a, kGridExponent + 1, dir);
    dir = -dir;  // synthesis and analysis in turn keep the values in range
    benchmark::DoNotOptimize(a.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FAST);

// The routines of the chain, each on the arrays of a running model.
#define CHAIN_BENCHMARK(name, call)                     \
  void BM_##name(benchmark::State& state) {             \
    Model& m = model(static_cast<int>(state.range(0))); \
    const Params& P = m.P;                              \
    ModelState& S = m.S;                                \
    (void)P;                                            \
    for (auto _ : state) {                              \
      call;                                             \
      benchmark::ClobberMemory();                       \
    }                                                   \
  }                                                     \
  BENCHMARK(BM_##name)->Arg(1)->Arg(3)

CHAIN_BENCHMARK(condition_window, condition_state(P, m.T.WINDOW, S.ETA, S.POTFS, S.ZETA, S.PSI));
CHAIN_BENCHMARK(condition_band, condition_state(P, {}, S.ETA, S.POTFS, S.ZETA, S.PSI));
CHAIN_BENCHMARK(FRES, FRES(P, S.ETA, S.ZETA, S.BOTTOM, S.ETAPOW, S.ZETAPOW, S.BOTPOW, S.scratch));
CHAIN_BENCHMARK(BVP,
                BVP(P, S.POTFS, S.PSI, S.ETAPOW, S.ZETAPOW, S.BOTPOW, S.WKTAB, S.ETA, S.ZETA, S.BOTTOM, S.PSIB, S.CUA,
                    S.CUB, S.CLA, S.CLB, S.CSA, S.CBA, S.CSB, S.CBB, S.CDA, S.CDB, S.CPA, S.CPB, S.scratch));
CHAIN_BENCHMARK(VELOU, VELOU(P, S.ZETAPOW, S.WKTAB, S.CUA, S.CUB, S.VUPI, S.scratch));
CHAIN_BENCHMARK(VELOL, VELOL(P, S.ZETAPOW, S.WKTAB, S.CLA, S.CLB, S.VLOI, S.scratch));
CHAIN_BENCHMARK(PHIU, PHIU(P, S.ZETAPOW, S.WKTAB, S.CUA, S.CUB, S.PUPI, S.scratch));
CHAIN_BENCHMARK(PHIL, PHIL(P, S.ZETAPOW, S.WKTAB, S.CLA, S.CLB, S.PLOI, S.scratch));
CHAIN_BENCHMARK(RIGHTI, RIGHTI(P, S.DZETA, S.DPSI, S.ZETA, S.VUPI, S.VLOI, S.PUPI, S.PLOI, S.WKTAB, m.F, m.T.forcing,
                               m.TIME, S.scratch));
CHAIN_BENCHMARK(VELO, VELO(P, S.CUA, S.CUB, S.ETAPOW, S.VSURF, S.WKTAB, S.scratch));
CHAIN_BENCHMARK(RIGHTS,
                RIGHTS(P, S.DETA, S.DPOTFS, S.ETA, S.POTFS, S.VSURF, S.WKTAB, m.F, m.T.forcing, m.TIME, S.scratch));
CHAIN_BENCHMARK(SUMA_UPFR, {
  SUMA(P, 2, S.RKETA, S.RKPOTFS, S.RKZETA, S.RKPSI, S.RKBASE, S.ETA, S.POTFS, S.ZETA, S.PSI);
  UPFR(P, 2, S.RKETA, S.RKPOTFS, S.RKZETA, S.RKPSI, S.DZETA, S.DPSI, S.DETA, S.DPOTFS);
});
CHAIN_BENCHMARK(evaluate_rates, evaluate_rates(P, m.F, m.T, m.TIME, S));

void BM_step(benchmark::State& state) {
  Model& m = model(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    m.step(1, false);
    m.refresh(state);
  }
}
BENCHMARK(BM_step)->Arg(1)->Arg(3);

void BM_step_records(benchmark::State& state) {
  Model& m = model(static_cast<int>(state.range(0)));
  int ISTEP = 1;
  for (auto _ : state) {
    m.step(ISTEP++, true);
    m.refresh(state);
  }
}
BENCHMARK(BM_step_records)->Arg(1)->Arg(3);

void BM_records(benchmark::State& state) {
  Model& m = model(1);
  int ISTEP = 1;
  for (auto _ : state) {
    m.write_records(ISTEP++);
    m.refresh(state);
  }
}
BENCHMARK(BM_records);

// The bytes of the model's arrays (model/model_state.hpp) at the defaults, as the counter
// `bytes`: every array of the state, the Runge-Kutta storage, the tables, the coefficients, the
// evaluated fields, the output copies and the pool of work arrays.
std::size_t model_array_bytes(const ModelState& S) {
  std::size_t bytes = 0;
  for (const auto* v : {&S.ETA, &S.POTFS, &S.ZETA, &S.PSI, &S.BOTTOM, &S.DETA, &S.DPOTFS, &S.DZETA, &S.DPSI, &S.VSURF,
                        &S.VUPI, &S.PUPI, &S.VLOI, &S.PLOI, &S.OUTETA, &S.OUTZETA})
    bytes += v->size() * sizeof(cplx);
  for (const auto* a : {&S.RKBASE, &S.RKETA, &S.RKPOTFS, &S.RKZETA, &S.RKPSI, &S.CUA, &S.CUB, &S.CLA, &S.CLB, &S.CSA,
                        &S.CSB, &S.CBA, &S.CBB, &S.CDA, &S.CDB, &S.CPA, &S.CPB, &S.PSIB})
    bytes += a->data().size() * sizeof(cplx);
  for (const auto* a : {&S.WKTAB, &S.ETAPOW, &S.ZETAPOW, &S.BOTPOW}) bytes += a->data().size() * sizeof(double);
  bytes += S.scratch.extent() * sizeof(cplx) * kScratchArrays;
  return bytes;
}

void BM_model_arrays(benchmark::State& state) {
  const ModelState S(kPoints, 1);
  for (auto _ : state) benchmark::DoNotOptimize(&S);
  state.counters["bytes"] = static_cast<double>(model_array_bytes(S));
}
BENCHMARK(BM_model_arrays)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
