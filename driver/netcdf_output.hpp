#pragma once
// The run's results as one NetCDF-4 file beside the text units, for xarray, Panoply or ncview:
// the same numbers as unit 16 and unit 11, with coordinates, CF-style attributes and every run
// parameter as a global attribute.
//
//   dimensions  time (unlimited), x (N), time_coefficients (unlimited), wavenumber (N)
//   eta, zeta (time, x)                           grid elevations of the state at the end of step s,
//                                                 time = s DT (the unit-16 record)
//   eta_hat_re, eta_hat_im (time_coefficients,    coefficients of ETA at the start of step s after
//                           wavenumber)           the first conditioning, time_coefficients =
//                                                 (s-1) DT (the unit-11 record)
//   x, wavenumber                                 grid positions 2 pi i/N; the signed wavenumber of
//                                                 each index in unit-11 order, 0 on the truncated band
//
// Records are chunked one per step and deflated (level 4, with shuffle). The file is synced after
// every grid record, so a run cut short keeps every step it completed. Every library call is
// checked; a failure throws RunError naming the file and what failed. Writing a record allocates
// nothing of ours: the buffers are sized when the file is created.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run_settings.hpp"
#include "spectral/params.hpp"

namespace twolayer {

class NetcdfWriter {
 public:
  // Creates settings.netcdf (replacing any file of that name), defines its layout, writes the
  // attributes and the two coordinates that do not change, and syncs.
  NetcdfWriter(const Params& P, const RunSettings& settings, double TREF);
  // Closes, ignoring errors, a file that close() did not close (the run is failing already).
  ~NetcdfWriter();
  NetcdfWriter(const NetcdfWriter&) = delete;
  NetcdfWriter& operator=(const NetcdfWriter&) = delete;

  // The coefficient record of step ISTEP: ETA where WRIT takes it (stage 1 of the step).
  void write_coefficients(int ISTEP, std::span<const cplx> ETA);
  // The grid record of step ISTEP: the real parts of the grid copies OUTETA and OUTZETA as
  // write_grid_record left them; then the file is synced.
  void write_grid(int ISTEP, std::span<const cplx> OUTETA, std::span<const cplx> OUTZETA);
  // Closes the file; throws if the library reports that its data did not reach it.
  void close();

  const std::string& path() const { return path_; }

 private:
  void define(const Params& P, const RunSettings& settings, double TREF);
  // Throws RunError for a failed library call: `what` failed, at time step `step` if positive.
  void check(int status, std::string_view what, int step = 0) const;

  std::string path_;
  int ncid_ = -1;
  int n_ = 0;
  double DT_ = 0.0;
  int time_ = -1, time_coefficients_ = -1, eta_ = -1, zeta_ = -1, eta_hat_re_ = -1, eta_hat_im_ = -1;
  std::vector<double> first_, second_;  // real and imaginary parts, or the two grid fields
};

}  // namespace twolayer
