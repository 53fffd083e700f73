/*
 * Forms, once per probe position, the unit phases of every kept Fourier index, then after each
 * step sums the state's ETA and ZETA coefficients against them to give the elevations at that x,
 * written as one unit-17 record per step after a header of positions.
 */
#include "run/probe_records.hpp"

#include <cmath>
#include <numbers>

#include "spectral/indexing.hpp"

namespace twolayer {

std::vector<cplx> probe_phases(const Params& P, double x, double y) {
  // Sized for every point; indices outside the kept band stay zero and are never read.
  std::vector<cplx> phases(static_cast<std::size_t>(P.points()));
  if (!P.plane()) {
    for_each_kept(P, [&](int i) { phases[i] = std::polar(1.0, wavenumber(P, i) * x); });
    return phases;
  }
  const int nx = P.points_x();
  const double across = 2.0 * std::numbers::pi / P.LY;
  for_each_kept(P, [&](int i) {
    // On a plane grid the index splits into an x column (i % nx) and a y row (i / nx).
    phases[i] = std::polar(1.0, wavenumber(P, i % nx) * x + across * wavenumber_y(P, i / nx) * y);
  });
  return phases;
}

double probe_value(const Params& P, std::span<const cplx> X, std::span<const cplx> phases) {
  double sum = 0.0;
  // Real part of X_i times phase_i.
  for_each_kept(P, [&](int i) { sum += X[i].real() * phases[i].real() - X[i].imag() * phases[i].imag(); });
  return sum;
}

ProbeRecords::ProbeRecords(const Params& P, std::vector<double> positions, std::string path, bool append)
    : P_(P), positions_(std::move(positions)), unit17_(std::move(path), "unit 17"), append_(append) {
  for (double x : positions_) phases_.push_back(probe_phases(P, x));
  // Each record holds the step, the time and two values per probe: with 3 probes, 8 entries.
  unit17_.reserve(2 + 2 * positions_.size());
}

void ProbeRecords::open() {
  // An appended file already has its header, so none is written again.
  if (append_) {
    unit17_.append();
    return;
  }
  // The header when the file is made, before step 1: a run of no step leaves its own unit 17, not
  // an earlier run's.
  unit17_.create();
  unit17_.put(std::span<const double>(positions_));
  unit17_.end_record();
}

void ProbeRecords::write(const StepView& step) {
  unit17_.put(static_cast<long>(step.clock.step)).put(step.clock.time);
  for (const auto& phases : phases_)
    unit17_.put(probe_value(P_, step.end.ETA, phases)).put(probe_value(P_, step.end.ZETA, phases));
  unit17_.end_record();
}

}  // namespace twolayer
