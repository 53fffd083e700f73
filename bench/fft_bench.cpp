// FAST against FFTW 3's in-place complex transform of the same size, in both directions.
//
// FAST(-1.0) (analysis, scaled by 1/N) is paired with FFTW_FORWARD and FAST(+1.0) (synthesis)
// with FFTW_BACKWARD; FFTW does not scale, while FAST applies the 1/N of the analysis (within its
// last pass).
// FFTW is planned with FFTW_MEASURE on an array of its own allocator; FAST works on a
// std::vector, as the simulator's arrays are.
//
// Each iteration transforms the previous result in place. A transform multiplies the size of
// random data by about sqrt(N) (or divides it, for the scaled analysis), so the data are restored
// from a saved copy every so many iterations, before they could reach subnormal or overflowing
// values; the copy costs well under one percent of a transform.
//
// Run on a quiet machine and keep the minimum over repetitions; on a busy one, interleave the
// repetitions so that FAST and FFTW see the same load:
//   fft_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true

#include <fftw3.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "spectral/fast.hpp"

namespace {

using twolayer::cplx;

std::vector<cplx> random_sequence(std::size_t n) {
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<cplx> a(n);
  for (auto& v : a) v = cplx(u(rng), u(rng));
  return a;
}

// Iterations between restorations: each transform moves the binary exponent by about
// log2(N)/2, so this keeps it within about 2^(+-512) of the start.
std::int64_t refresh_period(std::size_t n) {
  return std::max<std::int64_t>(1, 1024 / std::bit_width(n));
}

void fast_transform(benchmark::State& state, double dir) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const int M = std::bit_width(n) - 1;
  const auto original = random_sequence(n);
  auto a = original;
  twolayer::FourierTransform T(M);
  const std::int64_t period = refresh_period(n);
  std::int64_t count = 0;
  for (auto _ : state) {
    if (++count == period) {
      std::copy(original.begin(), original.end(), a.begin());
      count = 0;
    }
    twolayer::FAST(T, a, dir);
    benchmark::DoNotOptimize(a.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void fftw_transform(benchmark::State& state, int sign) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const auto original = random_sequence(n);
  auto* a = static_cast<fftw_complex*>(fftw_malloc(n * sizeof(fftw_complex)));
  // FFTW_MEASURE overwrites the array while it plans: fill it afterwards.
  fftw_plan plan = fftw_plan_dft_1d(static_cast<int>(n), a, a, sign, FFTW_MEASURE);
  std::memcpy(a, original.data(), n * sizeof(fftw_complex));
  const std::int64_t period = refresh_period(n);
  std::int64_t count = 0;
  for (auto _ : state) {
    if (++count == period) {
      std::memcpy(a, original.data(), n * sizeof(fftw_complex));
      count = 0;
    }
    fftw_execute(plan);
    benchmark::DoNotOptimize(a);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
  fftw_destroy_plan(plan);
  fftw_free(a);
}

}  // namespace

// Registered size by size, so that FAST and FFTW of one size run close together in time.
int main(int argc, char** argv) {
  for (int n : {64, 1024, 2048, 4096, 8192, 16384}) {
    const auto size = [n](benchmark::internal::Benchmark* b) { b->Arg(n); };
    size(benchmark::RegisterBenchmark("FAST_analysis", [](benchmark::State& s) { fast_transform(s, -1.0); }));
    size(benchmark::RegisterBenchmark("FFTW_forward", [](benchmark::State& s) { fftw_transform(s, FFTW_FORWARD); }));
    size(benchmark::RegisterBenchmark("FAST_synthesis", [](benchmark::State& s) { fast_transform(s, +1.0); }));
    size(benchmark::RegisterBenchmark("FFTW_backward", [](benchmark::State& s) { fftw_transform(s, FFTW_BACKWARD); }));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
