// The record writer against snprintf("%.17g"), std::to_chars and, where installed, {fmt} on the
// same numbers: one record of the 8192 grid values of a 4096-point step (surface and interface
// elevations of a few hundredths, interleaved), each way formatted into a buffer and handed to the
// file in one write. The writer formats with std::to_chars itself, so the difference between the
// two is what the writer adds around the formatting (its buffer, the blanks, the checked write).
// Items per second are numbers per second.

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "io/record_writer.hpp"

#ifdef TWOLAYER_BENCH_FMT
#include <fmt/compile.h>
#include <fmt/format.h>
#endif

namespace {

constexpr int kPoints = 4096;

std::vector<double> grid_values() {
  std::vector<double> v;
  for (int j = 0; j < kPoints; ++j) {
    const double x = 2.0 * std::numbers::pi * j / kPoints;
    v.push_back(0.01 * std::cos(3 * x) + 0.004 * std::sin(17 * x + 1.0) + 0.001 * std::cos(120 * x));
    v.push_back(0.02 * std::cos(2 * x + 0.5) + 0.005 * std::sin(40 * x));
  }
  return v;
}

// A file in a temporary directory, started again every 256 records (outside the timing).
class ScratchFile {
 public:
  ScratchFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "twolayer_writer_XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
  }
  ~ScratchFile() { std::filesystem::remove_all(dir_); }
  std::string path() const { return (dir_ / "fort.16").string(); }

 private:
  std::filesystem::path dir_;
};

void BM_record_writer(benchmark::State& state) {
  const auto values = grid_values();
  ScratchFile file;
  auto writer = std::make_unique<twolayer::RecordWriter>(file.path(), "unit 16");
  writer->reserve(values.size());
  int records = 0;
  for (auto _ : state) {
    writer->put(std::span<const double>(values));  // as the simulator writes its records
    writer->end_record();
    if (++records % 256 == 0) {
      state.PauseTiming();
      writer->close();
      writer = std::make_unique<twolayer::RecordWriter>(file.path(), "unit 16");
      writer->reserve(values.size());
      state.ResumeTiming();
    }
  }
  writer->close();
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_record_writer);

// The same record through a formatting function into a buffer, and one fwrite.
template <class Format>
void buffered_record(benchmark::State& state, Format format) {
  const auto values = grid_values();
  ScratchFile file;
  std::vector<char> buffer(values.size() * 32);
  std::FILE* out = std::fopen(file.path().c_str(), "w");
  std::setvbuf(out, nullptr, _IONBF, 0);
  int records = 0;
  for (auto _ : state) {
    char* p = buffer.data();
    for (double v : values) {
      p = format(p, v);
      *p++ = ' ';
    }
    p[-1] = '\n';
    std::fwrite(buffer.data(), 1, static_cast<std::size_t>(p - buffer.data()), out);
    if (++records % 256 == 0) {
      state.PauseTiming();
      std::fclose(out);
      out = std::fopen(file.path().c_str(), "w");
      std::setvbuf(out, nullptr, _IONBF, 0);
      state.ResumeTiming();
    }
  }
  std::fclose(out);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

void BM_snprintf_17g(benchmark::State& state) {
  buffered_record(state, [](char* p, double v) { return p + std::snprintf(p, 32, "%.17g", v); });
}
BENCHMARK(BM_snprintf_17g);

void BM_std_to_chars(benchmark::State& state) {
  buffered_record(state, [](char* p, double v) { return std::to_chars(p, p + 32, v).ptr; });
}
BENCHMARK(BM_std_to_chars);

#ifdef TWOLAYER_BENCH_FMT
// {fmt}'s shortest round-trip formatting (the Dragonbox algorithm). Its choice between the fixed
// and the scientific form differs from std::to_chars for some numbers, not its digits.
void BM_fmt_shortest(benchmark::State& state) {
  buffered_record(state, [](char* p, double v) { return fmt::format_to(p, FMT_COMPILE("{}"), v); });
}
BENCHMARK(BM_fmt_shortest);
#endif

}  // namespace

BENCHMARK_MAIN();
