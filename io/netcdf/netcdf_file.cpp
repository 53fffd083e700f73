// The NetCDF writer module: the one part of the program linked with the NetCDF library, loaded by
// open_netcdf_writer (io/netcdf_output.cpp) through the entry point at the end of this file.

#include <fcntl.h>
#include <hdf5.h>
#include <netcdf.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <numbers>

#include "io/io_error.hpp"
#include "io/number_text.hpp"
#include "io/units.hpp"
#include "io/netcdf/disk_reserve.hpp"
#include "io/netcdf/netcdf_module.hpp"
#include "io/netcdf_output.hpp"
#include "io/version.hpp"
#include "spectral/indexing.hpp"

namespace twolayer {
namespace {

std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Records per chunk of the two time coordinates.
constexpr std::size_t kTimeChunk = 1024;

// Room for a new file's superblock, groups, attributes and variable headers (about 25 kB for the
// richest file), with a margin.
constexpr std::uint64_t kDefinitionRoom = 64 * 1024;

// The reason of a failed library call: the HDF5 layer keeps the system's errno of a failed write
// or allocation, which names the cause where the library says only "HDF error" or "Permission
// denied".
std::string named_reason(int status, int error) {
  if (error == ENOSPC || error == EFBIG || error == EDQUOT || error == ENOMEM) return std::strerror(error);
  return nc_strerror(status);
}

// A failure is said in the run's one-line message; the HDF5 library's own stack of error lines is
// not printed besides it, nor those of the look-ups the NetCDF layer expects to fail (attributes a
// file of an earlier part lacks, read as the records of a continued run are written). The setting
// is the calling thread's: every method that calls the library sets it, since the file is made on
// one thread and its records are written on the record thread.
void quiet_library_errors() { H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr); }

// Bytes in whole KiB, rounded up, for the messages that say how much room a file needs.
std::string kib_text(std::uint64_t bytes) { return std::to_string((bytes + 1023) / 1024) + " KiB"; }

// Makes the file at `path` empty and ready for nc_create, or throws RunError with the system's
// reason: a missing folder, a folder, no permission (which the HDF5 layer would all report as a
// permission failure), another process's HDF5 lock on the file (found before the file is
// truncated, so that its holder keeps it whole), or less room on the disk or under the file-size
// limit than `room` bytes. A file made here and refused is removed.
void prepare_file(const std::string& path, std::uint64_t room) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) throw RunError("cannot create NetCDF file " + path + ": " + std::strerror(errno));
  // The HDF5 library locks an open file with flock: shared for a reader, exclusive for a writer.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    ::close(fd);
    throw RunError("cannot create NetCDF file " + path +
                   ": another process has it open through the HDF5 library and holds its lock (a reader such as "
                   "xarray, netCDF4 or ncview, or another writer); close it there or write another file");
  }
  ::flock(fd, LOCK_UN);
  int reason = ::ftruncate(fd, 0) == 0 ? 0 : errno;
  if (reason == 0) reason = DiskReserve::room(fd, room);
  if (reason == 0 && ::ftruncate(fd, 0) != 0) reason = errno;  // returns the blocks taken
  ::close(fd);
  if (reason != 0) {
    ::unlink(path.c_str());
    throw RunError("cannot create NetCDF file " + path + ": " + std::strerror(reason) + " (a NetCDF file needs " +
                   kib_text(room) + " to begin)");
  }
}

std::string on_off(bool value) { return value ? "on" : "off"; }

// A record variable and its records of the current chunk, held until the chunk is full or the
// file is synced: the library then takes whole chunks in one call, which it writes straight to
// the file.
struct RecordVariable {
  int id = -1;
  std::string name;
  std::size_t values = 0;     // per record
  std::size_t rows = 0;       // of a plane grid's (time, y, x) variable, each values / rows; else 0
  // Chunk records of `values`, left untouched until the records fill them: the pages of a block
  // are then taken by the thread that writes the records, not at the file's creation.
  std::unique_ptr<double[]> block;
};

// A time axis: its coordinate variable, the record variables along it and the records held.
struct Axis {
  int time = -1;
  std::string name;
  std::vector<RecordVariable> variables;
  std::vector<double> times;  // of the records held
  std::size_t written = 0;    // records handed to the library
  std::size_t held = 0;       // records held in the blocks
};

// The budget's variables, one value a record, in the order of NetcdfBudgetRecord.
constexpr const char* kBudgetVariables[][2] = {
    {"kinetic_energy_upper", "kinetic energy of the upper layer"},
    {"kinetic_energy_lower", "kinetic energy of the lower layer"},
    {"potential_energy_surface", "potential energy of the free surface"},
    {"potential_energy_interface", "potential energy of the interface"},
    {"energy", "two-layer energy (kinetic and potential)"},
    {"volume_upper", "volume of the upper layer"},
    {"volume_lower", "volume of the lower layer"},
    {"filter_removed_energy", "energy the filter removed at this step"},
    {"filter_removed_energy_total", "energy the filter removed in all steps so far"},
    {"absorbed_energy", "energy the window or the sponge absorbed at this step"},
    {"absorbed_energy_total", "energy the window or the sponge absorbed in all steps so far"},
    {"source_work", "work of the source on the waves at this step"},
    {"source_work_total", "work of the source on the waves in all steps so far"},
    {"stream_work", "work of the uniform stream on the waves at this step"},
    {"stream_work_total", "work of the uniform stream on the waves in all steps so far"},
    {"energy_residual", "energy - E(0) + absorbed and filtered energy - work of source and stream"}};

// The netcdf_fields attribute: what the file's records hold. A plane grid's file holds no
// coefficients.
std::string fields_text(const RunSettings& settings, bool plane) {
  std::string fields = plane ? "eta,zeta" : "eta,zeta,eta_hat";
  if (settings.netcdf_options.potentials) fields += ",phi,psi";
  if (settings.netcdf_options.interface_spectrum) fields += ",zeta_hat";
  if (settings.budget) fields += ",budget";
  if (!settings.probes.empty()) fields += ",probes";
  return fields;
}

class NetcdfFile final : public NetcdfWriter {
 public:
  // append: open the file a continued run appends to, instead of creating it.
  NetcdfFile(const Params& P, const RunSettings& settings, double TREF, bool append);
  ~NetcdfFile() override;
  NetcdfFile(const NetcdfFile&) = delete;
  NetcdfFile& operator=(const NetcdfFile&) = delete;

  void write_bottom(std::span<const double> beta) override;
  void write_budget(const NetcdfBudgetRecord& budget) override;
  void write_probes(std::span<const double> values) override;
  void write_grid(double time, const NetcdfGridRecord& record) override;
  void write_coefficients(double time, std::span<const cplx> ETA, std::span<const cplx> ZETA) override;
  void sync() override;
  void close() override;
  const std::string& path() const override { return path_; }

 private:
  void define(const Params& P, const RunSettings& settings, double TREF);
  // Finds the variables of an existing file of the continued run and its records so far; refuses a
  // file of another layout.
  void attach(const RunSettings& settings);
  // The records of one sync period and the most records this run hands to the file.
  void size_room(const Params& P, const NetcdfOptions& options);
  void set_cache(int var, std::size_t values, const NetcdfOptions& options);
  // Throws RunError for a failed library call: `what` failed. A full disk or a file-size limit is
  // named as such (the library itself says "HDF error").
  void check(int status, std::string_view what) const;
  // Ends a record of `axis` at model time `time`; hands the held records over at a chunk's end.
  void end_record(Axis& axis, double time);
  // Hands the held records of `axis` to the library: the values first, then their times, so that
  // a failure leaves no time without its values.
  void flush(Axis& axis);
  // Reserves the room the records up to the next sync need (io/netcdf/disk_reserve.hpp), or
  // throws RunError naming the reason there is none and the room asked for.
  void make_room();
  // Bytes that the next `grid_records` records of the grid axis and `coefficient_records` of the
  // coefficient axis can add to the file, at most.
  std::uint64_t room_for(std::uint64_t grid_records, std::uint64_t coefficient_records) const;

  std::string path_;
  int ncid_ = -1;
  int n_ = 0;     // values of a grid field: NX NY
  int nx_ = 0, ny_ = 1;
  // A plane grid (NY > 1): fields (time, y, x), and no coefficient axis: the wavenumber dimension
  // and the eta_hat variables are one row's spectrum, which a plane has not.
  bool plane_ = false;
  int kept_ = 0;  // NX/2 + 1 kept wavenumbers along x
  int first_negative_ = 0;
  bool potentials_ = false, interface_spectrum_ = false;
  Axis grid_axis_, coefficient_axis_;
  std::size_t grid_fields_ = 0;  // the grid axis's variables of N values; the budget's follow them
  std::size_t probe_fields_ = 0;  // the index of eta_probe among them (zeta_probe follows), 0 for none
  std::size_t chunk_ = 1;  // records per chunk
  int beta_ = -1;
  double last_time_ = 0.0;
  std::uint64_t period_ = 1;        // records of one sync period
  std::uint64_t most_records_ = 0;  // records this run can hand to the file: the initial one and a step's each
  std::uint64_t first_record_ = 0;  // records of the grid axis when the run opened the file
  bool deflated_ = false;
  std::unique_ptr<DiskReserve> reserve_;
  std::vector<double> buffer_;
};

void NetcdfFile::check(int status, std::string_view what) const {
  if (status == NC_NOERR) return;
  const int reason = errno;
  std::string message = "NetCDF file " + path_ + ": cannot ";
  message += what;
  message += ": " + named_reason(status, reason);
  throw RunError(message);
}

NetcdfFile::NetcdfFile(const Params& P, const RunSettings& settings, double TREF, bool append)
    : path_(settings.netcdf),
      n_(P.points()),
      nx_(P.points_x()),
      ny_(P.points_y()),
      plane_(P.plane()),
      kept_(P.points_x() / 2 + 1),
      first_negative_(twolayer::first_negative(P)),
      potentials_(settings.netcdf_options.potentials),
      interface_spectrum_(settings.netcdf_options.interface_spectrum),
      chunk_(static_cast<std::size_t>(netcdf_chunk_records(P.points()))),
      buffer_(static_cast<std::size_t>(P.points())) {
  if (plane_ && interface_spectrum_)
    throw RunError("NetCDF file " + path_ +
                   ": a plane grid's file holds no coefficients, so no interface spectrum (--netcdf-fields)");
  if (append) {
    H5dont_atexit();
    quiet_library_errors();
    errno = 0;
    if (const int status = nc_open(path_.c_str(), NC_WRITE, &ncid_); status != NC_NOERR) {
      ncid_ = -1;
      throw RunError("cannot open NetCDF file " + path_ + " to append to it: " + nc_strerror(status));
    }
    try {
      reserve_ = std::make_unique<DiskReserve>(path_);
      attach(settings);
      size_room(P, settings.netcdf_options);
      make_room();
    } catch (...) {
      nc_close(ncid_);
      ncid_ = -1;
      if (reserve_) reserve_->release();
      throw;
    }
    return;
  }
  // The file's definitions and fixed variables (x, beta, wavenumber) with room to spare: what a
  // disk or a file-size limit must allow before the file is made at all.
  prepare_file(path_, kDefinitionRoom + sizeof(double) * 2 * static_cast<std::uint64_t>(n_) +
                          sizeof(int) * static_cast<std::uint64_t>(kept_));
  // HDF5 would close, at exit, a file whose close failed (a full disk): the second close of a file
  // that the NetCDF layer has already let go of crashes. The run closes its file itself, so the
  // exit handler is not needed; it can only be refused before HDF5 starts, which nc_create does.
  H5dont_atexit();
  quiet_library_errors();
  errno = 0;
  if (const int status = nc_create(path_.c_str(), NC_NETCDF4 | NC_CLOBBER, &ncid_); status != NC_NOERR) {
    const int reason = errno;
    ncid_ = -1;
    ::unlink(path_.c_str());  // the empty file made above, which no reader could open
    throw RunError("cannot create NetCDF file " + path_ + ": " + named_reason(status, reason));
  }
  bool synced = false;
  try {
    reserve_ = std::make_unique<DiskReserve>(path_);
    define(P, settings, TREF);
    errno = 0;
    check(nc_sync(ncid_), "write the definitions");
    synced = true;
    // The initial record's room: a file that stops before it still holds whole definitions.
    // Only the chunks the initial record takes (HDF5 allocates a chunk whole when its first record
    // is written); the room of the first sync period is reserved once it is written.
    const std::uint64_t room = room_for(1, 0);
    if (const int reason = reserve_->reserve(room); reason != 0)
      throw RunError("NetCDF file " + path_ + ": cannot make room for the initial record (" + kib_text(room) +
                     "): " + std::strerror(reason));
  } catch (...) {
    nc_close(ncid_);
    ncid_ = -1;
    if (reserve_) reserve_->release();
    // A file cut inside its definitions cannot be read at all: it goes. One synced holds them whole.
    if (!synced) ::unlink(path_.c_str());
    throw;
  }
}

NetcdfFile::~NetcdfFile() {
  if (ncid_ >= 0) {
    quiet_library_errors();
    nc_close(ncid_);
  }
  if (reserve_) reserve_->release();
}

void NetcdfFile::define(const Params& P, const RunSettings& settings, double TREF) {
  const int id = ncid_;
  auto text = [&](int var, const char* name, const std::string& value) {
    check(nc_put_att_text(id, var, name, value.size(), value.c_str()), std::string("write the attribute ") + name);
  };
  auto integer = [&](const char* name, int value) {
    check(nc_put_att_int(id, NC_GLOBAL, name, NC_INT, 1, &value), std::string("write the attribute ") + name);
  };
  auto real = [&](const char* name, double value) {
    check(nc_put_att_double(id, NC_GLOBAL, name, NC_DOUBLE, 1, &value), std::string("write the attribute ") + name);
  };
  const NetcdfOptions& options = settings.netcdf_options;

  // Run description, parameters and options.
  text(NC_GLOBAL, "Conventions", "CF-1.8");
  text(NC_GLOBAL, "title", "Nonlinear waves in a two-layer fluid: free surface and internal interface");
  text(NC_GLOBAL, "source", std::string("twolayer ") + version() + ", pseudo-spectral two-layer wave simulator");
  text(NC_GLOBAL, "history",
       utc_now() + " twolayer " + version() +
           (settings.restart.empty() ? ": run of the deck " + unit_path(10) : ": run continued from " + settings.restart));
  const std::string layers =
      " z points up from the still free surface; the still interface lies at z = -HUPPER and the mean bottom at "
      "z = -(HUPPER + HLOWER).";
  text(NC_GLOBAL, "comment",
       plane_ ? "Nondimensional units: gravity 1, period 2*pi along x and length_y across, in y." + layers +
                    " time is the end of a step; a plane grid's file holds the grid values only."
              : "Nondimensional units: gravity 1, horizontal period 2*pi." + layers +
                    " time is the end of a step (the grid record of unit 16), time_coefficients its start (the "
                    "coefficient record of unit 11).");
  integer("m", P.grid_exponent());
  integer("N", nx_);
  if (plane_) {
    integer("points_x", nx_);
    integer("points_y", ny_);
    real("length_y", P.LY);
    integer("threads", settings.threads);
    text(NC_GLOBAL, "initial", settings.initial.empty() ? "the deck's fields, uniform in y" : settings.initial);
    text(NC_GLOBAL, "sponge_y", settings.sponge.across ? "on" : "off");
  }
  integer("NDIV", P.NDIV);
  integer("NSTEP", P.NSTEP);
  real("TREF", TREF);
  real("DT", P.DT);
  real("HUPPER", P.HUPPER);
  real("HLOWER", P.HLOWER);
  real("RHOR", P.RHOR);
  integer("order", P.order());
  real("USTRM", settings.forcing.USTRM);
  real("OMEGA", settings.forcing.OMEGA);
  real("QSRC", settings.forcing.QSRC);
  real("XSRC", settings.forcing.XSRC);
  real("YSRC", settings.forcing.YSRC);
  text(NC_GLOBAL, "window", settings.sponge.on ? "sponge" : on_off(settings.window));
  if (settings.sponge.on) {
    real("sponge_width", settings.sponge.width);
    real("sponge_rate", settings.sponge.rate);
  }
  if (settings.wavemaker.on) {
    text(NC_GLOBAL, "wavemaker", wavemaker_text(settings.wavemaker));
    real("wavemaker_x", settings.wavemaker.x);
    real("wavemaker_width", settings.wavemaker.width);
    if (plane_) real("wavemaker_heading", settings.wavemaker.heading);
    if (!settings.wavemaker.spectrum.empty()) text(NC_GLOBAL, "wavemaker_spectrum", settings.wavemaker.spectrum);
  }
  text(NC_GLOBAL, "scheme", settings.scheme);
  text(NC_GLOBAL, "filter", filter_shape_name(settings.filter.shape));
  real("filter_cut", settings.filter.cut);
  real("interfacial_tension", settings.interfacial_tension);
  text(NC_GLOBAL, "energy", on_off(settings.energy));
  text(NC_GLOBAL, "text", on_off(settings.text));
  integer("steps", settings.steps);
  integer("output_every", settings.output_every);
  real("output_interval", settings.output_interval);
  text(NC_GLOBAL, "netcdf_fields", fields_text(settings, plane_));
  const int chunk = netcdf_chunk_records(n_);
  integer("netcdf_sync", options.sync_every > 0 ? options.sync_every : chunk);
  integer("netcdf_deflate", options.deflate);

  int time_dim = -1, y_dim = -1, x_dim = -1, coefficient_time_dim = -1, wavenumber_dim = -1, probe_dim = -1;
  check(nc_def_dim(id, "time", NC_UNLIMITED, &time_dim), "define the dimension time");
  if (plane_) check(nc_def_dim(id, "y", static_cast<std::size_t>(ny_), &y_dim), "define the dimension y");
  check(nc_def_dim(id, "x", static_cast<std::size_t>(nx_), &x_dim), "define the dimension x");
  if (!plane_) {
    check(nc_def_dim(id, "time_coefficients", NC_UNLIMITED, &coefficient_time_dim),
          "define the dimension time_coefficients");
    check(nc_def_dim(id, "wavenumber", static_cast<std::size_t>(kept_), &wavenumber_dim),
          "define the dimension wavenumber");
  }
  const std::size_t probes = settings.probes.size();
  if (probes > 0) check(nc_def_dim(id, "probe", probes, &probe_dim), "define the dimension probe");

  auto variable = [&](const char* name, nc_type type, std::initializer_list<int> dims, const char* long_name,
                      const char* units) {
    int var = -1;
    check(nc_def_var(id, name, type, static_cast<int>(dims.size()), std::data(dims), &var),
          std::string("define the variable ") + name);
    text(var, "long_name", long_name);
    text(var, "units", units);
    return var;
  };
  // Several records per chunk; the chunk cache holds the chunk being filled, and no more, so that
  // memory stays flat however long the run.
  // A variable with a row dimension (row_dim >= 0) is a plane grid's (record, y, x).
  auto records = [&](Axis& axis, const char* name, int record_dim, int value_dim, int values, const char* long_name,
                     int row_dim = -1) {
    const int var = row_dim < 0 ? variable(name, NC_DOUBLE, {record_dim, value_dim}, long_name, "1")
                                : variable(name, NC_DOUBLE, {record_dim, row_dim, value_dim}, long_name, "1");
    const std::size_t rows = row_dim < 0 ? 0 : static_cast<std::size_t>(ny_);
    axis.variables.push_back({var, name, static_cast<std::size_t>(values), rows,
                              std::make_unique_for_overwrite<double[]>(chunk_ * static_cast<std::size_t>(values))});
    std::size_t shape[3] = {static_cast<std::size_t>(chunk), static_cast<std::size_t>(values), 0};
    if (rows > 0) shape[1] = rows, shape[2] = static_cast<std::size_t>(values) / rows;
    check(nc_def_var_chunking(id, var, NC_CHUNKED, shape), std::string("set the chunks of ") + name);
    if (options.deflate > 0)
      check(nc_def_var_deflate(id, var, 1, 1, options.deflate), std::string("set the compression of ") + name);
    set_cache(var, static_cast<std::size_t>(values), options);
  };

  grid_axis_.time = variable("time", NC_DOUBLE, {time_dim}, "model time at the end of the step", "1");
  text(grid_axis_.time, "axis", "T");
  text(grid_axis_.time, "comment", "0 is the initial state; then the end of each recorded step (unit 16)");
  const std::size_t time_chunk = kTimeChunk;
  check(nc_def_var_chunking(id, grid_axis_.time, NC_CHUNKED, &time_chunk), "set the chunks of time");
  if (!plane_) {
    coefficient_axis_.time = variable("time_coefficients", NC_DOUBLE, {coefficient_time_dim},
                                      "model time at the start of the step", "1");
    check(nc_def_var_chunking(id, coefficient_axis_.time, NC_CHUNKED, &time_chunk),
          "set the chunks of time_coefficients");
    text(coefficient_axis_.time, "axis", "T");
    text(coefficient_axis_.time, "comment", "the start of each recorded step, after its first conditioning (unit 11)");
  }
  int y = -1;
  if (plane_) {
    y = variable("y", NC_DOUBLE, {y_dim}, "horizontal position across", "1");
    text(y, "axis", "Y");
  }
  const int x = variable("x", NC_DOUBLE, {x_dim}, "horizontal position", "radian");
  text(x, "axis", "X");
  int wavenumber_var = -1;
  if (!plane_) {
    wavenumber_var = variable("wavenumber", NC_INT, {wavenumber_dim}, "wavenumber", "1");
    text(wavenumber_var, "comment", "waves per 2*pi period; the kept band -N/4 .. N/4");
  }

  beta_ = plane_ ? variable("beta", NC_DOUBLE, {y_dim, x_dim}, "bottom elevation above the mean bottom", "1")
                 : variable("beta", NC_DOUBLE, {x_dim}, "bottom elevation above the mean bottom", "1");
  grid_axis_.name = "time";
  grid_axis_.times.resize(chunk_);
  // The grid fields: (time, x), or (time, y, x) on a plane grid, whose records are then NX NY values
  // row after row, as the model holds them.
  auto field = [&](const char* name, const char* long_name) {
    records(grid_axis_, name, time_dim, x_dim, n_, long_name, y_dim);
  };
  field("eta", "surface elevation");
  field("zeta", "interface elevation");
  if (potentials_) {
    field("phi", "upper potential on the surface");
    field("psi", "lower minus RHOR times upper potential on the interface");
  }
  grid_fields_ = grid_axis_.variables.size();
  if (settings.budget) {
    // One value a record, chunked like the time coordinate.
    auto budget = [&](const char* name, const char* long_name) {
      const int var = variable(name, NC_DOUBLE, {time_dim}, long_name, "1");
      check(nc_def_var_chunking(id, var, NC_CHUNKED, &time_chunk), std::string("set the chunks of ") + name);
      grid_axis_.variables.push_back({var, name, 1, 0, std::make_unique_for_overwrite<double[]>(chunk_)});
    };
    for (const auto& [name, long_name] : kBudgetVariables) budget(name, long_name);
    text(grid_axis_.variables.back().id, "comment",
         "zero but for the time step's and the expansion's errors: the energy budget's closure");
  }
  int probe_var = -1, probe_y_var = -1;
  if (probes > 0) {
    probe_var = variable("probe", NC_DOUBLE, {probe_dim}, "position of the probe", "radian");
    if (plane_) probe_y_var = variable("probe_y", NC_DOUBLE, {probe_dim}, "position of the probe across", "1");
    probe_fields_ = grid_axis_.variables.size();
    records(grid_axis_, "eta_probe", time_dim, probe_dim, static_cast<int>(probes), "surface elevation at the probe");
    records(grid_axis_, "zeta_probe", time_dim, probe_dim, static_cast<int>(probes),
            "interface elevation at the probe");
    for (std::size_t v = probe_fields_; v < probe_fields_ + 2; ++v)
      text(grid_axis_.variables[v].id, "comment", "the state's Fourier series summed at the probe (unit 17)");
  }
  coefficient_axis_.name = "time_coefficients";
  if (!plane_) {
    coefficient_axis_.times.resize(chunk_);
    const std::string series = "sum over the wavenumbers of (re + i im) exp(i wavenumber x) gives the grid values";
    auto coefficients = [&](const char* name, const char* long_name) {
      records(coefficient_axis_, name, coefficient_time_dim, wavenumber_dim, kept_, long_name);
      text(coefficient_axis_.variables.back().id, "comment", series);
    };
    coefficients("eta_hat_re", "surface coefficient, real part");
    coefficients("eta_hat_im", "surface coefficient, imaginary part");
    if (interface_spectrum_) {
      coefficients("zeta_hat_re", "interface coefficient, real part");
      coefficients("zeta_hat_im", "interface coefficient, imaginary part");
    }
  }

  check(nc_enddef(id), "end the definitions");

  for (int i = 0; i < nx_; ++i) buffer_[static_cast<std::size_t>(i)] = 2.0 * std::numbers::pi * i / nx_;
  check(nc_put_var_double(id, x, buffer_.data()), "write x");
  if (plane_) {
    for (int r = 0; r < ny_; ++r) buffer_[static_cast<std::size_t>(r)] = P.LY * r / ny_;
    check(nc_put_var_double(id, y, buffer_.data()), "write y");
  } else {
    std::vector<int> k(static_cast<std::size_t>(kept_));
    for (int i = 0; i < kept_; ++i) k[static_cast<std::size_t>(i)] = i - nx_ / 4;
    check(nc_put_var_int(id, wavenumber_var, k.data()), "write wavenumber");
  }
  if (probes > 0) check(nc_put_var_double(id, probe_var, settings.probes.data()), "write probe");
  if (probe_y_var >= 0) check(nc_put_var_double(id, probe_y_var, settings.probes_y.data()), "write probe_y");

  size_room(P, options);
}

void NetcdfFile::set_cache(int var, std::size_t values, const NetcdfOptions& options) {
  // Without compression the cache is kept smaller than a chunk: HDF5 then writes a whole chunk
  // straight from our block instead of copying it into a fresh cache buffer first. Deflate needs
  // the chunk in the cache.
  const std::size_t bytes = options.deflate > 0 ? 2 * chunk_ * values * sizeof(double) : sizeof(double);
  check(nc_set_var_chunk_cache(ncid_, var, bytes, 3, 1.0f), "set the chunk cache");
}

void NetcdfFile::size_room(const Params& P, const NetcdfOptions& options) {
  // A sync period writes sync_every records (one more when a stop writes its step's records).
  period_ = static_cast<std::uint64_t>(options.sync_every > 0 ? options.sync_every : netcdf_chunk_records(n_)) + 1;
  most_records_ = static_cast<std::uint64_t>(std::max(P.NSTEP, 0)) + 1;
  first_record_ = grid_axis_.written;
  deflated_ = options.deflate > 0;
}

std::uint64_t NetcdfFile::room_for(std::uint64_t grid_records, std::uint64_t coefficient_records) const {
  // The chunks the next records of an axis touch that the file has not allocated yet: HDF5
  // allocates a chunk whole, at its first record, so a chunk already begun takes no more room,
  // unless it is deflated (then it may be written anew, a little larger than its data).
  if (grid_records == 0 && coefficient_records == 0) return 0;  // the run has written its last record
  const std::uint64_t chunk = chunk_;
  const auto new_chunks = [&](const Axis& axis, std::uint64_t records) -> std::uint64_t {
    if (records == 0) return 0;
    const std::uint64_t first = axis.written + axis.held, last = (first + records - 1) / chunk;
    const std::uint64_t first_new = deflated_ || first % chunk == 0 ? first / chunk : first / chunk + 1;
    return last >= first_new ? last - first_new + 1 : 0;
  };
  const std::uint64_t grid_chunks = new_chunks(grid_axis_, grid_records);
  const std::uint64_t coefficient_chunks = plane_ ? 0 : new_chunks(coefficient_axis_, coefficient_records);
  const std::uint64_t grid_variables = potentials_ ? 4 : 2;
  const std::uint64_t coefficient_variables = plane_ ? 0 : interface_spectrum_ ? 4 : 2;
  const std::uint64_t probes = probe_fields_ > 0 ? grid_axis_.variables[probe_fields_].values : 0;
  const std::uint64_t grid_bytes = sizeof(double) * (grid_variables * static_cast<std::uint64_t>(n_) + 2 * probes);
  const std::uint64_t coefficient_bytes = sizeof(double) * coefficient_variables * static_cast<std::uint64_t>(kept_);
  // The time coordinates and the budget's variables take a chunk of kTimeChunk values at a time;
  // the rest is metadata, a page for each chunk and a few more.
  const std::uint64_t time_variables =
      (plane_ ? 1 : 2) + (grid_axis_.variables.size() - grid_fields_ - (probes > 0 ? 2 : 0));
  const std::uint64_t chunk_pages =
      grid_chunks * (grid_variables + (probes > 0 ? 2 : 0)) + coefficient_chunks * coefficient_variables;
  return (grid_chunks * grid_bytes + coefficient_chunks * coefficient_bytes) * chunk / 100 * 101 +
         (chunk_pages + time_variables + 16) * 4096 + time_variables * kTimeChunk * sizeof(double) +
         sizeof(double) * static_cast<std::uint64_t>(n_);
}


void NetcdfFile::attach(const RunSettings& settings) {
  const int id = ncid_;
  std::size_t length = 0;
  std::string held;
  if (nc_inq_attlen(id, NC_GLOBAL, "netcdf_fields", &length) == NC_NOERR) {
    held.resize(length);
    check(nc_get_att_text(id, NC_GLOBAL, "netcdf_fields", held.data()), "read the attribute netcdf_fields");
  }
  if (held != fields_text(settings, plane_))
    throw RunError("NetCDF file " + path_ + " holds the records " +
                   (held.empty() ? "of no run of this program" : held) +
                   ", not the continued run's " + fields_text(settings, plane_) +
                   " (--netcdf-fields, --budget): a file appended to keeps its layout");
  const auto dimension = [&](const char* name) {
    int dim = -1;
    std::size_t size = 0;
    check(nc_inq_dimid(id, name, &dim), std::string("find the dimension ") + name);
    check(nc_inq_dimlen(id, dim, &size), std::string("read the dimension ") + name);
    return size;
  };
  const bool same_grid = dimension("x") == static_cast<std::size_t>(nx_) &&
                         (plane_ ? dimension("y") == static_cast<std::size_t>(ny_)
                                 : dimension("wavenumber") == static_cast<std::size_t>(kept_));
  if (!same_grid)
    throw RunError("NetCDF file " + path_ + " is not of a grid of " +
                   (plane_ ? std::to_string(nx_) + " x " + std::to_string(ny_) : std::to_string(nx_)) + " points");
  const auto find = [&](const std::string& name) {
    int var = -1;
    check(nc_inq_varid(id, name.c_str(), &var), "find the variable " + name);
    return var;
  };
  const auto records = [&](Axis& axis, const char* name, std::size_t values, std::size_t rows = 0) {
    const int var = find(name);
    axis.variables.push_back({var, name, values, rows, std::make_unique_for_overwrite<double[]>(chunk_ * values)});
    set_cache(var, values, settings.netcdf_options);
  };
  const auto n = static_cast<std::size_t>(n_), kept = static_cast<std::size_t>(kept_);
  grid_axis_.name = "time";
  grid_axis_.time = find("time");
  grid_axis_.times.resize(chunk_);
  grid_axis_.written = dimension("time");
  const std::size_t rows = plane_ ? static_cast<std::size_t>(ny_) : 0;
  records(grid_axis_, "eta", n, rows);
  records(grid_axis_, "zeta", n, rows);
  if (potentials_) {
    records(grid_axis_, "phi", n, rows);
    records(grid_axis_, "psi", n, rows);
  }
  grid_fields_ = grid_axis_.variables.size();
  if (settings.budget)
    for (const auto& [name, long_name] : kBudgetVariables) records(grid_axis_, name, 1);
  if (!settings.probes.empty()) {
    probe_fields_ = grid_axis_.variables.size();
    records(grid_axis_, "eta_probe", settings.probes.size());
    records(grid_axis_, "zeta_probe", settings.probes.size());
  }
  coefficient_axis_.name = "time_coefficients";
  beta_ = find("beta");
  if (plane_) return;
  coefficient_axis_.time = find("time_coefficients");
  coefficient_axis_.times.resize(chunk_);
  coefficient_axis_.written = dimension("time_coefficients");
  records(coefficient_axis_, "eta_hat_re", kept);
  records(coefficient_axis_, "eta_hat_im", kept);
  if (interface_spectrum_) {
    records(coefficient_axis_, "zeta_hat_re", kept);
    records(coefficient_axis_, "zeta_hat_im", kept);
  }
}

void NetcdfFile::write_bottom(std::span<const double> beta) {
  quiet_library_errors();
  if (beta.size() != static_cast<std::size_t>(n_))
    throw RunError("NetCDF file " + path_ + ": the bottom has " + std::to_string(beta.size()) +
                   " values, not the grid's " + std::to_string(n_));
  check(nc_put_var_double(ncid_, beta_, beta.data()), "write beta");
}

void NetcdfFile::end_record(Axis& axis, double time) {
  axis.times[axis.held] = time;
  ++axis.held;
  if ((axis.written + axis.held) % chunk_ == 0) flush(axis);
}

void NetcdfFile::flush(Axis& axis) {
  if (axis.held == 0) return;
  quiet_library_errors();
  for (const RecordVariable& variable : axis.variables) {
    // (time, values), or a plane grid's (time, y, x) of the same values row after row.
    const std::size_t rows = variable.rows;
    const std::size_t start[3] = {axis.written, 0, 0};
    const std::size_t count[3] = {axis.held, rows > 0 ? rows : variable.values, rows > 0 ? variable.values / rows : 0};
    errno = 0;
    check(nc_put_vara_double(ncid_, variable.id, start, count, variable.block.get()), "write " + variable.name);
  }
  errno = 0;
  check(nc_put_vara_double(ncid_, axis.time, &axis.written, &axis.held, axis.times.data()), "write " + axis.name);
  axis.written += axis.held;
  axis.held = 0;
}

void NetcdfFile::write_budget(const NetcdfBudgetRecord& b) {
  const double values[] = {b.kinetic_upper,  b.kinetic_lower,  b.potential_surface, b.potential_interface,
                           b.energy,         b.volume_upper,   b.volume_lower,      b.removed,
                           b.removed_total,  b.absorbed,       b.absorbed_total,    b.source_work,
                           b.source_work_total, b.stream_work, b.stream_work_total, b.residual};
  for (std::size_t v = 0; v < std::size(values); ++v)
    grid_axis_.variables[grid_fields_ + v].block[grid_axis_.held] = values[v];
}

void NetcdfFile::write_probes(std::span<const double> values) {
  const std::size_t probes = grid_axis_.variables[probe_fields_].values;
  for (std::size_t p = 0; p < probes; ++p)
    for (std::size_t f = 0; f < 2; ++f)
      grid_axis_.variables[probe_fields_ + f].block[grid_axis_.held * probes + p] = values[2 * p + f];
}

void NetcdfFile::write_grid(double time, const NetcdfGridRecord& record) {
  const std::span<const cplx> fields[] = {record.eta, record.zeta, record.phi, record.psi};
  for (std::size_t v = 0; v < grid_fields_; ++v) {
    double* row = grid_axis_.variables[v].block.get() + grid_axis_.held * static_cast<std::size_t>(n_);
    for (std::size_t i = 0; i < static_cast<std::size_t>(n_); ++i) row[i] = fields[v][i].real();
  }
  last_time_ = time;
  end_record(grid_axis_, time);
}

void NetcdfFile::write_coefficients(double time, std::span<const cplx> ETA, std::span<const cplx> ZETA) {
  if (plane_) return;  // a plane grid's file holds its grid values only
  // Variables in the order real, imaginary part of ETA, then of ZETA; each record in increasing
  // wavenumber: -N/4 .. -1 from the top of the index order, then 0 .. N/4.
  const std::size_t negative = static_cast<std::size_t>(nx_ / 4), first = static_cast<std::size_t>(first_negative_);
  for (std::size_t v = 0; v < coefficient_axis_.variables.size(); ++v) {
    const std::span<const cplx> field = v < 2 ? ETA : ZETA;
    const bool imaginary = v % 2 == 1;
    double* row = coefficient_axis_.variables[v].block.get() + coefficient_axis_.held * static_cast<std::size_t>(kept_);
    for (std::size_t j = 0; j < static_cast<std::size_t>(kept_); ++j) {
      const cplx& c = field[j < negative ? first + j : j - negative];
      row[j] = imaginary ? c.imag() : c.real();
    }
  }
  end_record(coefficient_axis_, time);
}

void NetcdfFile::sync() {
  quiet_library_errors();
  flush(coefficient_axis_);
  flush(grid_axis_);
  errno = 0;
  check(nc_sync(ncid_), "sync at model time " + number_text(last_time_));
  make_room();
}

void NetcdfFile::make_room() {
  // The records of the next sync period, and no more than the run has left to write.
  const std::uint64_t handed = grid_axis_.written + grid_axis_.held - first_record_;
  const std::uint64_t records = std::min(period_, most_records_ > handed ? most_records_ - handed : 0);
  const std::uint64_t room = room_for(records, records);
  if (const int reason = reserve_->reserve(room); reason != 0)
    throw RunError("NetCDF file " + path_ + ": cannot make room for the records after model time " +
                   number_text(last_time_) + " (" + kib_text(room) + "): " + std::strerror(reason));
}

void NetcdfFile::close() {
  if (ncid_ < 0) return;
  quiet_library_errors();
  flush(coefficient_axis_);
  flush(grid_axis_);
  const int id = ncid_;
  ncid_ = -1;
  errno = 0;
  check(nc_close(id), "close");
  reserve_->release();
}

}  // namespace
}  // namespace twolayer

extern "C" twolayer::NetcdfWriter* twolayer_open_netcdf_file(const twolayer::Params& P,
                                                             const twolayer::RunSettings& settings, double TREF,
                                                             bool append, std::string& error) noexcept {
  try {
    return new twolayer::NetcdfFile(P, settings, TREF, append);
  } catch (const std::bad_alloc&) {
    error.clear();  // no memory: said by the run with what it needs
  } catch (const std::exception& failure) {
    error = failure.what();
  }
  return nullptr;
}
