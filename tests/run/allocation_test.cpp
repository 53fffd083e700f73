// The time loop allocates nothing: a run of five steps asks the heap for exactly as many blocks as
// a run of one step, everything being allocated before the first step.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>

#include "run/simulation.hpp"
#include "tests/support/deck_text.hpp"

namespace {

std::atomic<long> allocations{0};

}  // namespace

// Counting replacements of the global allocation functions (for this test program only). They
// take their blocks from malloc, so free is the matching release; the compiler cannot see that
// pairing through the replacement.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace twolayer {
namespace {

namespace fs = std::filesystem;

long allocations_of_run(int nstep, const fs::path& dir, bool checkpoints = false) {
  testing::DeckHeader h;
  h.m = 4;
  h.nstep = nstep;
  std::ofstream(dir / "deck") << testing::deck_text(h, testing::two_waves);
  ::setenv("FORT10", (dir / "deck").c_str(), 1);
  ::setenv("FORT11", (dir / "spectrum").c_str(), 1);
  ::setenv("FORT16", (dir / "grid").c_str(), 1);
  ::setenv("FORT12", (dir / "energy").c_str(), 1);
  ::setenv("FORT13", (dir / "budget").c_str(), 1);
  RunSettings settings;
  settings.points = 32;
  settings.order = 3;      // the nonlinear paths too, with the default filter and the stability monitor
  settings.energy = true;  // and the diagnostics: unit 12 and the two-layer budget of unit 13
  settings.budget = true;
  settings.quiet = true;
  // The manifest beside the units, rewritten after every recorded step (its shortest refresh).
  settings.manifest = (dir / "manifest.json").string();
  settings.netcdf_options.sync_every = 1;
  if (checkpoints) {
    ::setenv("FORT17", (dir / "probes").c_str(), 1);
    settings.probes = {0.5, 2.0};
    settings.save_state = (dir / "state").string();
    settings.save_every = 1;
    settings.save_keep = 2;
    // and the absorbing layers and the wavemaker's zone, terms of the rates.
    settings.window = false;
    settings.sponge.on = true;
    settings.wavemaker.on = true;
    settings.wavemaker.wavenumber = 4.0;
    settings.wavemaker.amplitude = 0.01;
  }
  const long before = allocations.load();
  run_simulation(settings);
  const long used = allocations.load() - before;
  for (const char* v : {"FORT10", "FORT11", "FORT16", "FORT12", "FORT13", "FORT17"}) ::unsetenv(v);
  return used;
}

TEST(TimeLoop, AllocatesNothing) {
  std::string pattern = (fs::temp_directory_path() / "twolayer_alloc_XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());
  std::fflush(stdout);
  allocations_of_run(1, dir);  // first use of this grid size builds the transform tables
  const long one = allocations_of_run(1, dir);
  const long five = allocations_of_run(5, dir);
  fs::remove_all(dir);
  EXPECT_GT(one, 0);
  EXPECT_EQ(five, one);
}

// A checkpoint after every step (the last two kept), probes, the sponge and the wavemaker's zone
// allocate nothing in the loop either.
TEST(TimeLoop, CheckpointsAndProbesAllocateNothing) {
  std::string pattern = (fs::temp_directory_path() / "twolayer_alloc_XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());
  std::fflush(stdout);
  allocations_of_run(1, dir, true);
  const long one = allocations_of_run(1, dir, true);
  const long five = allocations_of_run(5, dir, true);
  fs::remove_all(dir);
  EXPECT_GT(one, 0);
  EXPECT_EQ(five, one);
}

}  // namespace
}  // namespace twolayer
