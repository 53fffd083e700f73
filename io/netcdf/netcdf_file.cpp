// The NetCDF writer module: the one part of the program linked with the NetCDF library, loaded by
// open_netcdf_writer (io/netcdf_output.cpp) through the entry point at the end of this file.

#include <netcdf.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <numbers>

#include "io/io_error.hpp"
#include "io/units.hpp"
#include "io/netcdf/netcdf_module.hpp"
#include "io/netcdf_output.hpp"
#include "io/version.hpp"
#include "spectral/indexing.hpp"

namespace twolayer {
namespace {

constexpr int kDeflateLevel = 4;

std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

class NetcdfFile final : public NetcdfWriter {
 public:
  NetcdfFile(const Params& P, const RunSettings& settings, double TREF);
  ~NetcdfFile() override;
  NetcdfFile(const NetcdfFile&) = delete;
  NetcdfFile& operator=(const NetcdfFile&) = delete;

  void write_coefficients(int ISTEP, std::span<const cplx> ETA) override;
  void write_grid(int ISTEP, std::span<const cplx> OUTETA, std::span<const cplx> OUTZETA) override;
  void close() override;
  const std::string& path() const override { return path_; }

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

void NetcdfFile::check(int status, std::string_view what, int step) const {
  if (status == NC_NOERR) return;
  std::string message = "NetCDF file " + path_ + ": cannot ";
  message += what;
  if (step > 0) message += " (time step " + std::to_string(step) + ")";
  throw RunError(message + ": " + nc_strerror(status));
}

NetcdfFile::NetcdfFile(const Params& P, const RunSettings& settings, double TREF)
    : path_(settings.netcdf), n_(P.points()), DT_(P.DT) {
  // The path is opened as a plain file first so that the system names the reason it cannot be
  // created (missing folder, a folder, no permission): the HDF5 layer reports all of them as a
  // permission failure. nc_create then replaces the empty file.
  if (std::FILE* probe = std::fopen(path_.c_str(), "w"); probe != nullptr) {
    std::fclose(probe);
  } else {
    throw RunError("cannot create NetCDF file " + path_ + ": " + std::strerror(errno));
  }
  if (const int status = nc_create(path_.c_str(), NC_NETCDF4 | NC_CLOBBER, &ncid_); status != NC_NOERR) {
    ncid_ = -1;
    throw RunError("cannot create NetCDF file " + path_ + ": " + nc_strerror(status));
  }
  first_.resize(static_cast<std::size_t>(n_));
  second_.resize(static_cast<std::size_t>(n_));
  try {
    define(P, settings, TREF);
  } catch (...) {
    nc_close(ncid_);
    ncid_ = -1;
    throw;
  }
}

NetcdfFile::~NetcdfFile() {
  if (ncid_ >= 0) nc_close(ncid_);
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
  const std::string units_note = "nondimensional: gravity = 1, horizontal period 2*pi";

  // Run description and parameters.
  text(NC_GLOBAL, "Conventions", "CF-1.8");
  text(NC_GLOBAL, "title", "Nonlinear waves in a two-layer fluid: free surface and internal interface");
  text(NC_GLOBAL, "source", std::string("twolayer ") + version() + ", pseudo-spectral two-layer wave simulator");
  text(NC_GLOBAL, "history", utc_now() + " twolayer " + version() + ": run of the deck " + unit_path(10));
  text(NC_GLOBAL, "comment",
       "Units are " + units_note +
           ". z points up from the still free surface; the still interface lies at z = -HUPPER and the mean "
           "bottom at z = -(HUPPER + HLOWER). The text records of the run, " + unit_path(11) + " and " + unit_path(16) +
           ", hold the same numbers.");
  integer("m", P.grid_exponent());
  integer("N", P.points());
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
  text(NC_GLOBAL, "window", settings.window ? "on" : "off");
  text(NC_GLOBAL, "forcing",
       "uniform stream of speed USTRM toward -x and a 2*pi-periodic row of line sources at (XSRC, YSRC) of "
       "strength QSRC sin(OMEGA t)");

  int time_dim = -1, x_dim = -1, coefficient_time_dim = -1, wavenumber_dim = -1;
  check(nc_def_dim(id, "time", NC_UNLIMITED, &time_dim), "define the dimension time");
  check(nc_def_dim(id, "x", static_cast<std::size_t>(n_), &x_dim), "define the dimension x");
  check(nc_def_dim(id, "time_coefficients", NC_UNLIMITED, &coefficient_time_dim),
        "define the dimension time_coefficients");
  check(nc_def_dim(id, "wavenumber", static_cast<std::size_t>(n_), &wavenumber_dim),
        "define the dimension wavenumber");

  auto variable = [&](const char* name, nc_type type, std::initializer_list<int> dims) {
    int var = -1;
    check(nc_def_var(id, name, type, static_cast<int>(dims.size()), std::data(dims), &var),
          std::string("define the variable ") + name);
    return var;
  };
  // One record per chunk, so that every step writes and compresses whole chunks.
  auto records = [&](const char* name, int record_dim, int value_dim) {
    const int var = variable(name, NC_DOUBLE, {record_dim, value_dim});
    const std::size_t chunk[2] = {1, static_cast<std::size_t>(n_)};
    check(nc_def_var_chunking(id, var, NC_CHUNKED, chunk), std::string("set the chunks of ") + name);
    check(nc_def_var_deflate(id, var, 1, 1, kDeflateLevel), std::string("set the compression of ") + name);
    return var;
  };

  time_ = variable("time", NC_DOUBLE, {time_dim});
  text(time_, "long_name", "model time at the end of each step (" + units_note + ")");
  text(time_, "units", "1");
  text(time_, "axis", "T");

  const int x = variable("x", NC_DOUBLE, {x_dim});
  text(x, "long_name", "horizontal position, 2*pi per period of the domain");
  text(x, "units", "radian");
  text(x, "axis", "X");

  time_coefficients_ = variable("time_coefficients", NC_DOUBLE, {coefficient_time_dim});
  text(time_coefficients_, "long_name",
       "model time of the Fourier coefficients, the start of each step (" + units_note + ")");
  text(time_coefficients_, "units", "1");
  text(time_coefficients_, "axis", "T");

  const int wavenumber_var = variable("wavenumber", NC_INT, {wavenumber_dim});
  text(wavenumber_var, "long_name", "signed wavenumber (waves per 2*pi period)");
  text(wavenumber_var, "units", "1");
  text(wavenumber_var, "comment",
       "Index order of the discrete Fourier transform: k = 0 .. N/4, then the truncated band (indices N/4+1 .. "
       "3N/4-1, coefficients held at zero, k given as 0), then k = -N/4 .. -1.");

  eta_ = records("eta", time_dim, x_dim);
  text(eta_, "long_name", "free-surface elevation above the still surface z = 0");
  text(eta_, "units", "1");
  zeta_ = records("zeta", time_dim, x_dim);
  text(zeta_, "long_name", "interface elevation above the still interface z = -HUPPER");
  text(zeta_, "units", "1");

  const std::string series =
      "eta(x) = sum over the wavenumber index of (eta_hat_re + i eta_hat_im) exp(i wavenumber x)";
  eta_hat_re_ = records("eta_hat_re", coefficient_time_dim, wavenumber_dim);
  text(eta_hat_re_, "long_name", "Fourier coefficient of the free-surface elevation, real part");
  text(eta_hat_re_, "units", "1");
  text(eta_hat_re_, "comment", series);
  eta_hat_im_ = records("eta_hat_im", coefficient_time_dim, wavenumber_dim);
  text(eta_hat_im_, "long_name", "Fourier coefficient of the free-surface elevation, imaginary part");
  text(eta_hat_im_, "units", "1");
  text(eta_hat_im_, "comment", series);

  check(nc_enddef(id), "end the definitions");

  for (int i = 0; i < n_; ++i) first_[static_cast<std::size_t>(i)] = 2.0 * std::numbers::pi * i / n_;
  check(nc_put_var_double(id, x, first_.data()), "write x");
  std::vector<int> k(static_cast<std::size_t>(n_));
  for (int i = 0; i < n_; ++i) k[static_cast<std::size_t>(i)] = twolayer::wavenumber(P, i);
  check(nc_put_var_int(id, wavenumber_var, k.data()), "write wavenumber");
  check(nc_sync(id), "sync");
}

void NetcdfFile::write_coefficients(int ISTEP, std::span<const cplx> ETA) {
  for (int i = 0; i < n_; ++i) {
    first_[static_cast<std::size_t>(i)] = ETA[static_cast<std::size_t>(i)].real();
    second_[static_cast<std::size_t>(i)] = ETA[static_cast<std::size_t>(i)].imag();
  }
  const std::size_t record = static_cast<std::size_t>(ISTEP - 1);
  const std::size_t start[2] = {record, 0}, count[2] = {1, static_cast<std::size_t>(n_)};
  const double time = (ISTEP - 1) * DT_;
  check(nc_put_var1_double(ncid_, time_coefficients_, &record, &time), "write time_coefficients", ISTEP);
  check(nc_put_vara_double(ncid_, eta_hat_re_, start, count, first_.data()), "write eta_hat_re", ISTEP);
  check(nc_put_vara_double(ncid_, eta_hat_im_, start, count, second_.data()), "write eta_hat_im", ISTEP);
}

void NetcdfFile::write_grid(int ISTEP, std::span<const cplx> OUTETA, std::span<const cplx> OUTZETA) {
  for (int i = 0; i < n_; ++i) {
    first_[static_cast<std::size_t>(i)] = OUTETA[static_cast<std::size_t>(i)].real();
    second_[static_cast<std::size_t>(i)] = OUTZETA[static_cast<std::size_t>(i)].real();
  }
  const std::size_t record = static_cast<std::size_t>(ISTEP - 1);
  const std::size_t start[2] = {record, 0}, count[2] = {1, static_cast<std::size_t>(n_)};
  const double time = ISTEP * DT_;
  check(nc_put_var1_double(ncid_, time_, &record, &time), "write time", ISTEP);
  check(nc_put_vara_double(ncid_, eta_, start, count, first_.data()), "write eta", ISTEP);
  check(nc_put_vara_double(ncid_, zeta_, start, count, second_.data()), "write zeta", ISTEP);
  check(nc_sync(ncid_), "sync", ISTEP);
}

void NetcdfFile::close() {
  if (ncid_ < 0) return;
  const int id = ncid_;
  ncid_ = -1;
  check(nc_close(id), "close");
}

}  // namespace
}  // namespace twolayer

extern "C" twolayer::NetcdfWriter* twolayer_open_netcdf_file(const twolayer::Params& P,
                                                             const twolayer::RunSettings& settings, double TREF,
                                                             std::string& error) noexcept {
  try {
    return new twolayer::NetcdfFile(P, settings, TREF);
  } catch (const std::exception& failure) {
    error = failure.what();
  }
  return nullptr;
}
