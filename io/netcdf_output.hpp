#pragma once
// The run's results as one NetCDF-4 file beside the text units, for xarray, Panoply or ncview:
// the same numbers as unit 16 and unit 11 on the run's output schedule, with the initial state,
// the bottom, coordinates, CF-style attributes and every run option as a global attribute.
//
//   dimensions  time (unlimited), x (N), time_coefficients (unlimited), wavenumber (N/2 + 1)
//   eta, zeta [, phi, psi] (time, x)        grid values: the initial state at time 0, then the
//                                           end of each recorded step (the unit-16 record)
//   eta_hat_re, eta_hat_im [, zeta_hat_re,  kept coefficients at the start of each recorded step
//     zeta_hat_im] (time_coefficients,      after its first conditioning (the unit-11 record)
//     wavenumber)
//   beta (x)                                the bottom, once
//   kinetic_energy_upper, ... (time)        with --budget: the two-layer energy and volume budget
//                                           of each grid record (the unit-13 columns)
//   eta_probe, zeta_probe (time, probe)     with --probe: the elevations at the probes of each grid
//                                           record (unit 17's values); probe: their positions x
//   x, wavenumber                           grid positions 2 pi i/N; k = -N/4 .. N/4, increasing
//
// A plane grid (NY > 1) has the dimension y (NY) before x (NX = N): eta, zeta [, phi, psi]
// (time, y, x), beta (y, x), the coordinate y = LY r/NY and the attributes points_x, points_y and
// length_y. It has no time_coefficients, wavenumber or coefficient variables: those are one row's
// spectrum along x. Its records are the model's arrays as they are, NX NY values row after row.
//
// Records are chunked several steps to a chunk (about 256 KiB) and the file is synced on the
// writer's schedule (run/writers.hpp), at the end and when a signal stops the run. Every library
// call is checked; a failure throws RunError naming the file, what failed and, for a full disk or
// a file-size limit, that reason. Writing a record allocates nothing of ours: the buffers are
// sized when the file is created.
//
// The NetCDF library and the HDF5 stack beneath it are large: mapped into every run they made up
// two thirds of a default run's resident memory. The writer is therefore a module of its own
// (io/netcdf/), loaded only by a run that asks for the file.

#include <algorithm>
#include <memory>
#include <span>
#include <string>

#include "io/run_settings.hpp"
#include "spectral/params.hpp"

namespace twolayer {

// One grid record: grid copies of the fields as the inverse transform left them (their real
// parts are the values); phi and psi are empty unless the file holds the potentials.
struct NetcdfGridRecord {
  std::span<const cplx> eta, zeta, phi, psi;
};

// The two-layer budget of one grid record: the columns of unit 13 after the time
// (run/budget_records.hpp). At time 0 nothing has been filtered, absorbed or worked yet.
struct NetcdfBudgetRecord {
  double kinetic_upper = 0.0, kinetic_lower = 0.0;
  double potential_surface = 0.0, potential_interface = 0.0, energy = 0.0;
  double volume_upper = 0.0, volume_lower = 0.0;
  double removed = 0.0, removed_total = 0.0;    // by the filter at this step, and in all steps so far
  double absorbed = 0.0, absorbed_total = 0.0;  // by the window or the sponge
  double source_work = 0.0, source_work_total = 0.0;  // done on the waves by the source
  double stream_work = 0.0, stream_work_total = 0.0;  // by the uniform stream
  // energy - E(0) + absorbed_total + removed_total - source_work_total - stream_work_total
  double residual = 0.0;
};

class NetcdfWriter {
 public:
  // An open file that close() did not close is closed, ignoring errors (the run is failing
  // already).
  virtual ~NetcdfWriter() = default;

  // The bottom's grid values; once, before the records.
  virtual void write_bottom(std::span<const double> beta) = 0;
  // The budget of the next record of the `time` axis, before write_grid; only when the file holds
  // the budget (settings.budget).
  virtual void write_budget(const NetcdfBudgetRecord& budget) = 0;
  // The probes of the next record of the `time` axis, before write_grid: eta(x1) zeta(x1) eta(x2)
  // ... as unit 17 has them; only when the file holds the probes (settings.probes not empty).
  virtual void write_probes(std::span<const double> values) = 0;
  // The next record of the `time` axis, at model time `time`.
  virtual void write_grid(double time, const NetcdfGridRecord& record) = 0;
  // The next record of the `time_coefficients` axis, at model time `time`: the coefficients of ETA
  // and, when the file holds the interface spectrum, of ZETA (else empty), in index order. Nothing
  // for a plane grid's file, which has no such axis.
  virtual void write_coefficients(double time, std::span<const cplx> ETA, std::span<const cplx> ZETA) = 0;
  // Puts every record written so far on disk, readable by another program.
  virtual void sync() = 0;
  // Syncs and closes the file; throws if the library reports that its data did not reach it.
  virtual void close() = 0;

  virtual const std::string& path() const = 0;
};

// Records per chunk of a record variable: about 256 KiB of doubles per chunk of a grid variable,
// between 1 and 64 records. The writer syncs after as many records unless told otherwise. Larger
// chunks cost more than they save: the writer holds a whole chunk per variable, and the library
// writes the last, partial chunk of each variable through a fresh chunk-sized buffer of its own;
// at 4096 points 1 MiB chunks took 1500 more page faults a run (about 30 ms of CPU here).
inline int netcdf_chunk_records(int points) { return std::clamp((1 << 15) / points, 1, 64); }

// Loads the writer module and creates settings.netcdf (replacing any file of that name), with
// its layout, the attributes and the two coordinates that do not change, synced. Throws RunError
// if the module cannot be loaded or the file cannot be made; std::bad_alloc when the library ran out
// of memory making it.
// The module is looked up beside the program, then in the installation's library folder, and must
// pass the handshake of io/netcdf/netcdf_module.hpp (made by the same build as the program).
// append: open the existing file of the run this one continues and add records after its last
// (its layout checked against the settings), instead of creating it.
std::unique_ptr<NetcdfWriter> open_netcdf_writer(const Params& P, const RunSettings& settings, double TREF,
                                                 bool append = false);

// Maps the writer module and the library stack beneath it, so that open_netcdf_writer later finds
// them loaded: a run calls it on a thread of its own while it reads the deck and builds the model.
// Failures are left for open_netcdf_writer to report.
void preload_netcdf_module() noexcept;

// The function `name` of the NetCDF module, loaded as the writer is; `module` receives the handle
// for dlclose once the function is done with. Null with the reason when either cannot be found.
void* netcdf_module_function(const char* name, void*& module, std::string& reason);

// Empty when the file at `module_path` loads and passes the handshake; otherwise why not.
std::string netcdf_module_problem(const std::string& module_path);

}  // namespace twolayer
