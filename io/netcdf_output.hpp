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
//
// The NetCDF library and the HDF5 stack beneath it are large: mapped into every run they made up
// two thirds of a default run's resident memory. The writer is therefore a module of its own
// (io/netcdf/), loaded only by a run that asks for the file.

#include <memory>
#include <span>
#include <string>

#include "io/run_settings.hpp"
#include "spectral/params.hpp"

namespace twolayer {

class NetcdfWriter {
 public:
  // An open file that close() did not close is closed, ignoring errors (the run is failing
  // already).
  virtual ~NetcdfWriter() = default;

  // The coefficient record of step ISTEP: ETA where WRIT takes it (stage 1 of the step).
  virtual void write_coefficients(int ISTEP, std::span<const cplx> ETA) = 0;
  // The grid record of step ISTEP: the real parts of the grid copies OUTETA and OUTZETA as
  // write_grid_record left them; then the file is synced.
  virtual void write_grid(int ISTEP, std::span<const cplx> OUTETA, std::span<const cplx> OUTZETA) = 0;
  // Closes the file; throws if the library reports that its data did not reach it.
  virtual void close() = 0;

  virtual const std::string& path() const = 0;
};

// Loads the writer module and creates settings.netcdf (replacing any file of that name), with
// its layout, the attributes and the two coordinates that do not change, synced. Throws RunError
// if the module cannot be loaded or the file cannot be made.
// The module is looked up beside the program, then in the installation's library folder, and must
// pass the handshake of io/netcdf/netcdf_module.hpp (made by the same build as the program).
std::unique_ptr<NetcdfWriter> open_netcdf_writer(const Params& P, const RunSettings& settings, double TREF);

// Empty when the file at `module_path` loads and passes the handshake; otherwise why not.
std::string netcdf_module_problem(const std::string& module_path);

}  // namespace twolayer
