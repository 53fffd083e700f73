/*
 * Warns when the surface over the point source is at or below the source's height, so the source
 * lies in the air. The constructor decides whether the check acts and precomputes Fourier phases
 * at the source's x: probe phases when not plane, or column and row phases when plane.
 * surface_at_source sums ETA's coefficients with them, and check_start and write turn that value
 * into a printed warning.
 */
#include "run/source_check.hpp"

#include <cmath>
#include <algorithm>
#include <limits>
#include <numbers>

#include "spectral/indexing.hpp"

#include "io/number_text.hpp"
#include "run/probe_records.hpp"

namespace twolayer {

std::string source_in_air_message(const Params& P, const Forcing& F, double eta, int step, double time) {
  // The negated test also returns no message when eta is NaN.
  if (!(eta <= F.YSRC)) return {};
  const std::string when = step < 0 ? "the initial surface" : "at step " + std::to_string(step) + " (t = " +
                                                                   number_text(time) + ") the surface";
  // Shifted back one grid spacing: with 64 points in x, x = XSRC − 2π/64 ≈ XSRC − 0.098.
  const double x = F.XSRC - 2.0 * std::numbers::pi / P.points_x();
  return "twolayer: warning: " + when + " over the source (x = " + number_text(x) + " on the grid) is at eta = " +
         number_text(eta) + ", at or below the source at z = " + number_text(F.YSRC) +
         ": the source is in the air, and the surface takes the flow of a source above it (a jump in the "
         "forcing; lower the source with --source-z)";
}

SourceInAirCheck::SourceInAirCheck(const Params& P, const Forcing& F, std::FILE* out)
    : P_(P), F_(F), out_(out), acts_(F.QSRC != 0.0 && std::abs(F.YSRC) < P.HUPPER) {
  if (!acts_) return;
  const double x = F.XSRC - 2.0 * std::numbers::pi / P.points_x();
  if (!P.plane()) {
    phases_ = probe_phases(P, x);
    return;
  }
  const int nx = P.points_x(), ny = P.points_y();
  column_phases_.resize(static_cast<std::size_t>(nx));
  for (int c = 0; c < nx; ++c) column_phases_[static_cast<std::size_t>(c)] = std::polar(1.0, wavenumber(P, c) * x);
  // ny×ny table: entry j*ny + r is the phase of kept row r at grid row y = LY*j/ny.
  row_phases_.resize(static_cast<std::size_t>(ny) * static_cast<std::size_t>(ny));
  const double across = 2.0 * std::numbers::pi / P.LY;
  for (int j = 0; j < ny; ++j)
    for (int r = 0; r < ny; ++r)
      row_phases_[static_cast<std::size_t>(j * ny + r)] =
          std::polar(1.0, across * wavenumber_y(P, r) * (P.LY * j / ny));
}

double SourceInAirCheck::surface_at_source(const State& y) const {
  if (!P_.plane()) return probe_value(P_, y.ETA, phases_);
  // The line's own series in y: each kept row summed at the source's x, then the rows summed at
  // every grid point y. No allocation: the row sums are formed point by point.
  const int nx = P_.points_x(), ny = P_.points_y();
  double lowest = std::numeric_limits<double>::infinity();
  for (int j = 0; j < ny; ++j) {
    double value = 0.0;
    for_each_kept_range(P_, [&](int begin, int end) {
      // Each kept range is taken to lie within one row, so r = begin/nx and i − r*nx is the
      // column.
      const int r = begin / nx;
      const cplx e = row_phases_[static_cast<std::size_t>(j * ny + r)];
      for (int i = begin; i < end; ++i) {
        const cplx term = y.ETA[static_cast<std::size_t>(i)] * column_phases_[static_cast<std::size_t>(i - r * nx)] * e;
        value += term.real();
      }
    });
    // The lowest value over the grid rows is the one compared with the source height.
    lowest = std::min(lowest, value);
  }
  return lowest;
}

void SourceInAirCheck::check_start(const State& y) {
  if (!acts_) return;
  const std::string message = source_in_air_message(P_, F_, surface_at_source(y), -1, 0.0);
  below_ = !message.empty();
  if (below_) std::fprintf(out_, "%s\n", message.c_str());
}

void SourceInAirCheck::write(const StepView& step) {
  if (!acts_ || warned_) return;
  const std::string message =
      source_in_air_message(P_, F_, surface_at_source(step.end), step.clock.step, step.clock.time);
  const bool was_below = below_;
  below_ = !message.empty();
  // Prints only when the surface newly drops below the source, so a surface already below at the
  // start is not reported again until it has risen. warned_ then silences every later step.
  if (!below_ || was_below) return;
  std::fprintf(out_, "%s\n", message.c_str());
  warned_ = true;
}

}  // namespace twolayer
