#pragma once
// The source of the forcing flow sits at z = YSRC under the free surface. Where the surface at the
// source's column falls to it or below, the source is in the air: the surface then takes the flow
// of a source above it, a jump in the forcing that the time step does not resolve. The physics is
// kept; the run says so: at start when the initial surface there is at or below the source, and
// once during the run (step, time, eta there, z of the source) when a step ends with it there.
//
// The source's column is where the forcing's tables put it: x = XSRC on the classic coordinate,
// which is XSRC - 2 pi/N on the grid (README, "Truths of the model"). Only a source in the upper
// layer, of non-zero strength, acts on the surface.

#include <cstdio>
#include <string>
#include <vector>

#include "evolution/forcing.hpp"
#include "run/writers.hpp"

namespace twolayer {

// The message when eta (the surface at the source's column) is at or below the source, or empty.
// step < 0: at start.
std::string source_in_air_message(const Params& P, const Forcing& F, double eta, int step, double time);

class SourceInAirCheck final : public StepWriter {
 public:
  // Warns on `out`; says nothing for a source that does not act on the surface.
  SourceInAirCheck(const Params& P, const Forcing& F, std::FILE* out);
  // The surface at the source's column in the state y; on a plane grid, where the source is a line
  // along y, the lowest surface along that line (at its NY grid points).
  double surface_at_source(const State& y) const;
  bool acts() const { return acts_; }
  // The warning at start, for the initial state y. A run that starts with the source in the air
  // is warned during the run only once the surface has risen above it and fallen again.
  void check_start(const State& y);
  void write(const StepView& step) override;
  void close() override {}

 private:
  const Params& P_;
  Forcing F_;
  std::FILE* out_;
  bool acts_;
  bool warned_ = false;
  bool below_ = false;  // the surface at the source's column was at or below it after the last check
  std::vector<cplx> phases_;
  // A plane grid: exp(i kx x) of each column at the source's x, and exp(i ky y) of each kept row
  // at each grid point y (NY rows of NY values).
  std::vector<cplx> column_phases_, row_phases_;
};

}  // namespace twolayer
