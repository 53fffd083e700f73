// The cost of a time step of the default run (N = 4096, forcing and window of the classic program)
// against one FFTW transform of the same size, all measured in one run of this program:
//   BM_FFTW_reference     one in-place complex FFTW transform of 4096 points (the unit of cost);
//   BM_FAST               one synthesis by the simulator's own transform;
//   BM_<routine>/order    each routine of the stage chain on the state of a running model;
//   BM_step/order         one whole time step (four stages and the final combination);
//   BM_step_records/order the same with the step's two result records handed to the record thread,
//                         which formats and writes them while the next steps run (as in a run);
//   BM_records            the two records alone (coefficients of ETA, grid values of ETA and ZETA),
//                         formatted and written on the calling thread.
// The two step benchmarks are timed on the wall clock: the records' thread works beside the step.
// scripts/bench.sh turns the times into the ratios of docs/performance.md.
//
// The records go to files in a temporary directory, recreated every few hundred steps (outside
// the timing) so that the files stay small.

#include <fftw3.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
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
#include "io/result_records.hpp"
#include "model/runge_kutta.hpp"
#include "model/two_layer_model.hpp"
#include "run/record_thread.hpp"
#include "run/stability_monitor.hpp"
#include "run/writers.hpp"
#include "evolution/evolution.hpp"
#include "fields/fields.hpp"
#include "spectral/fast.hpp"

namespace {

using namespace twolayer;

constexpr int kGridExponent = 11;  // N = 4096, the classic grid
constexpr int kPoints = 4096;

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

// A model built from the deck, with a stepper, the writers of units 11 and 16 and its own copies of
// the chain's arrays for the benchmarks of single routines; the state evolves as the benchmarks
// run it and is reset from the initial state every so often.
struct Model {
  Forcing F;
  DeckContents deck;
  TwoLayerModel model;
  State S, S0;
  RungeKutta4 stepper;
  RungeKuttaStages stages;
  Workspace ws;
  ModalCoefficients C;
  BoundaryValues values;
  BoundaryPowers powers;
  State rates;
  double TIME = 0.0;
  std::filesystem::path dir;
  std::unique_ptr<CoefficientRecords> unit11;
  std::unique_ptr<GridRecords> unit16;
  std::unique_ptr<RecordThread> records;
  long steps = 0;

  explicit Model(int order)
      : deck(read_deck(order)),
        model(deck.P, F, true, deck.grid.bottom),
        S(model.analyse(deck.grid)),
        S0(S),
        stepper(deck.P),
        stages(kPoints),
        ws(deck.P),
        C(kPoints, order),
        values(kPoints),
        powers(kPoints, order),
        rates(kPoints) {
    std::string pattern = (std::filesystem::temp_directory_path() / "twolayer_bench_XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    open_records();
    // One evaluation so that every intermediate array holds the values of a running model.
    model.evaluate_rates(S, TIME);
    C = model.coefficients();
    values = model.boundary_values();
    powers = model.powers();
  }
  static DeckContents read_deck(int order) {
    ListReader text = ListReader::from_text(deck_text(), "benchmark deck");
    return INIT(text, kPoints, order, Forcing{});
  }
  ~Model() {
    records.reset();
    unit11.reset();
    unit16.reset();
    std::filesystem::remove_all(dir);
  }
  const Params& P() const { return model.params(); }
  void open_records() {
    unit11 = std::make_unique<CoefficientRecords>(model.params(), (dir / "fort.11").string());
    unit16 = std::make_unique<GridRecords>(model.params(), (dir / "fort.16").string());
    std::vector<std::unique_ptr<StepWriter>> writers;
    writers.push_back(std::make_unique<CoefficientRecords>(model.params(), (dir / "thread.11").string()));
    writers.push_back(std::make_unique<GridRecords>(model.params(), (dir / "thread.16").string()));
    RecordedFields fields;
    fields.start_ETA = fields.end_elevations = true;
    records = std::make_unique<RecordThread>(kPoints, fields, std::move(writers));
  }
  // Every 32 steps the initial state again (the order-3 expansion of this state, which carries
  // short waves, stays finite for some 90 steps: it must not be timed on values that are not
  // numbers); every 256 fresh result files.
  void refresh(benchmark::State& state) {
    ++steps;
    if (steps % 32 != 0) return;
    state.PauseTiming();
    S = S0;
    if (steps % 256 == 0) {
      unit11->close();
      unit16->close();
      records->close();
      open_records();
    }
    state.ResumeTiming();
  }
  void write_records() {
    const StepView view{stepper.clock(), stepper.start_of_step(), S};
    unit11->write(view);
    unit16->write(view);
  }
  // The step of the simulator's time loop.
  void step(bool with_records) {
    stepper.step(model, S);
    if (with_records) records->write(StepView{stepper.clock(), stepper.start_of_step(), S});
  }
  Boundaries boundaries() const {
    return {{S.ETA, powers.ETAPOW}, {S.ZETA, powers.ZETAPOW}, {model.bottom(), powers.BOTPOW}};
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
  FourierTransform T(kGridExponent + 1);
  double dir = 1.0;
  for (auto _ : state) {
    FAST(T, a, dir);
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
    const Params& P = m.P();                            \
    const WavenumberTable& WKTAB = m.model.wavenumbers(); \
    (void)P;                                            \
    (void)WKTAB;                                        \
    for (auto _ : state) {                              \
      call;                                             \
      benchmark::ClobberMemory();                       \
    }                                                   \
  }                                                     \
  BENCHMARK(BM_##name)->Arg(1)->Arg(3)

CHAIN_BENCHMARK(condition_window, m.model.condition(m.S, true));
CHAIN_BENCHMARK(condition_band, m.model.condition(m.S, false));
CHAIN_BENCHMARK(FRES, FRES(P, m.S, m.model.bottom(), m.powers, m.ws));
CHAIN_BENCHMARK(BVP, BVP(P, WKTAB, m.S.POTFS, m.S.PSI, m.boundaries(), m.C, m.ws));
CHAIN_BENCHMARK(VELOU, VELOU(P, WKTAB, m.C.upper, m.powers.ZETAPOW, m.values.VUPI, m.ws));
CHAIN_BENCHMARK(VELOL, VELOL(P, WKTAB, m.C.lower, m.powers.ZETAPOW, m.values.VLOI, m.ws));
CHAIN_BENCHMARK(PHIU, PHIU(P, WKTAB, m.C.upper, m.powers.ZETAPOW, m.values.PUPI, m.ws));
CHAIN_BENCHMARK(PHIL, PHIL(P, WKTAB, m.C.lower, m.powers.ZETAPOW, m.values.PLOI, m.ws));
CHAIN_BENCHMARK(RIGHTI, RIGHTI(P, WKTAB, m.model.forcing(), m.TIME, m.S, m.values, m.rates, m.ws));
CHAIN_BENCHMARK(VELO, VELO(P, WKTAB, m.C.upper, m.powers.ETAPOW, m.values.VSURF, m.ws));
CHAIN_BENCHMARK(RIGHTS, RIGHTS(P, WKTAB, m.model.forcing(), m.TIME, m.S, m.values, m.rates, m.ws));
CHAIN_BENCHMARK(SUMA_UPFR, {
  SUMA(P, 2, m.stages, m.S);
  UPFR(P, P.DT, 2, m.rates, m.stages);
});
CHAIN_BENCHMARK(evaluate_rates, m.model.evaluate_rates(m.S, m.TIME));

void BM_step(benchmark::State& state) {
  Model& m = model(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    m.step(false);
    m.refresh(state);
  }
}
BENCHMARK(BM_step)->Arg(1)->Arg(3)->UseRealTime();

void BM_step_records(benchmark::State& state) {
  Model& m = model(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    m.step(true);
    m.refresh(state);
  }
}
BENCHMARK(BM_step_records)->Arg(1)->Arg(3)->UseRealTime();

// What a nonlinear run adds to a step: the low-pass filter (the default at order >= 2: the rate's
// term, once per stage) and the stability monitor (a pass over the four spectra and one paired
// transform).
void BM_filter(benchmark::State& state) {
  Model& m = model(static_cast<int>(state.range(0)));
  const SpectralFilter filter(m.P(), resolved_filter({}, kPoints, 3), Forcing{}.USTRM);
  const State y = m.S;
  State rates = m.S;
  for (auto _ : state) {
    filter.add_rate(m.P(), y, rates, nullptr);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_filter)->Arg(3);

void BM_monitor(benchmark::State& state) {
  Model& m = model(static_cast<int>(state.range(0)));
  std::FILE* quiet = std::fopen("/dev/null", "w");
  {
    const StabilityMonitor monitor(m.model, m.stepper, Forcing{}.USTRM, quiet);
    const StepView view{m.stepper.clock(), m.S, m.S};
    for (auto _ : state) {
      monitor.check(view);
      benchmark::ClobberMemory();
    }
  }
  std::fclose(quiet);
}
BENCHMARK(BM_monitor)->Arg(3);

void BM_records(benchmark::State& state) {
  Model& m = model(1);
  for (auto _ : state) {
    m.write_records();
    m.refresh(state);
  }
}
BENCHMARK(BM_records);

// The bytes of the arrays a default run holds, as the counter `bytes`: the model's (state, rates,
// tables, bottom, powers, coefficients, boundary values, work pool), the stepper's stages and the
// writers' grid copies.
void BM_model_arrays(benchmark::State& state) {
  const std::size_t n = kPoints, c = sizeof(cplx), d = sizeof(double);
  const std::size_t states = 1 + 1 + 5;               // the state, the rates, the stage base and increments
  const std::size_t spectra = 4 * states + 1 + 5 + 2;  // + bottom, boundary values, grid copies
  const std::size_t coefficients = 13;                 // six modal pairs and PSIB, one order
  const std::size_t tables = 5 + 3;                    // wavenumber table, three power tables
  const std::size_t pool = 24;
  const std::size_t bytes = n * c * (spectra + coefficients + pool) + n * d * tables;
  for (auto _ : state) benchmark::DoNotOptimize(bytes);
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_model_arrays)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
