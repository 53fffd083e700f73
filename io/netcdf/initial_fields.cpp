// The module's reader of a plane's initial fields (io/initial_fields.hpp): five double variables on
// (y, x), checked for their dimensions, sizes and values, and the period in y.

#include <netcdf.h>

#include <cmath>
#include <cstring>
#include <string>

#include "io/netcdf/netcdf_module.hpp"

namespace {

constexpr const char* kFieldNames[5] = {"eta", "phi", "zeta", "psi", "bottom"};

struct Refused {
  std::string reason;
};

void check(int status, const std::string& what) {
  if (status != NC_NOERR) throw Refused{"cannot " + what + ": " + nc_strerror(status)};
}

std::size_t dimension(int id, const char* name) {
  int dim = -1;
  if (nc_inq_dimid(id, name, &dim) != NC_NOERR) throw Refused{std::string("has no dimension ") + name};
  std::size_t length = 0;
  check(nc_inq_dimlen(id, dim, &length), std::string("read the length of ") + name);
  return length;
}

void read_fields(int id, std::size_t nx, std::size_t ny, double* const* fields, double* length_y) {
  const std::size_t file_x = dimension(id, "x"), file_y = dimension(id, "y");
  if (file_x != nx || file_y != ny)
    throw Refused{"holds a grid of " + std::to_string(file_x) + " x " + std::to_string(file_y) +
                  " points (x by y); the run has " + std::to_string(nx) + " x " + std::to_string(ny) +
                  ": give --points " + std::to_string(file_x) + " --points-y " + std::to_string(file_y) +
                  " with a deck of that grid"};
  int x_dim = -1, y_dim = -1;
  check(nc_inq_dimid(id, "x", &x_dim), "find the dimension x");
  check(nc_inq_dimid(id, "y", &y_dim), "find the dimension y");
  for (int f = 0; f < 5; ++f) {
    const std::string name = kFieldNames[f];
    int var = -1;
    if (nc_inq_varid(id, name.c_str(), &var) != NC_NOERR) throw Refused{"has no variable " + name};
    int dims = 0;
    check(nc_inq_varndims(id, var, &dims), "read the dimensions of " + name);
    int ids[NC_MAX_VAR_DIMS] = {};
    check(nc_inq_vardimid(id, var, ids), "read the dimensions of " + name);
    if (dims != 2 || ids[0] != y_dim || ids[1] != x_dim) throw Refused{"variable " + name + " is not on (y, x)"};
    check(nc_get_var_double(id, var, fields[f]), "read " + name);
    for (std::size_t i = 0; i < nx * ny; ++i)
      if (!std::isfinite(fields[f][i]))
        throw Refused{"variable " + name + " is not a finite number at y index " + std::to_string(i / nx) +
                      ", x index " + std::to_string(i % nx)};
  }
  double ly = 0.0;
  if (nc_get_att_double(id, NC_GLOBAL, "length_y", &ly) != NC_NOERR)
    throw Refused{"has no global attribute length_y (the period in y)"};
  *length_y = ly;
}

}  // namespace

extern "C" bool twolayer_read_initial_fields(const char* path, std::size_t nx, std::size_t ny, double* const* fields,
                                             double* length_y, char* error, std::size_t error_size) noexcept {
  std::string reason;
  int id = -1;
  try {
    const int status = nc_open(path, NC_NOWRITE, &id);
    if (status != NC_NOERR) throw Refused{std::string("cannot be opened: ") + nc_strerror(status)};
    read_fields(id, nx, ny, fields, length_y);
  } catch (const Refused& r) {
    reason = r.reason;
  } catch (...) {
    reason = "could not be read (out of memory)";
  }
  if (id >= 0) nc_close(id);
  if (reason.empty()) return true;
  if (error_size > 0) {
    const std::size_t n = std::min(reason.size(), error_size - 1);
    std::memcpy(error, reason.data(), n);
    error[n] = '\0';
  }
  return false;
}
