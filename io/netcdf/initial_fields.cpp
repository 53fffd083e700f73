// The module's reader of a plane's initial fields (io/initial_fields.hpp): five double variables on
// (y, x), checked for their dimensions, sizes and values, and the period in y.

#include <hdf5.h>
#include <netcdf.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "io/netcdf/netcdf_module.hpp"
#include "io/number_text.hpp"

namespace {

constexpr const char* kFieldNames[5] = {"eta", "phi", "zeta", "psi", "bottom"};

struct Refused {
  std::string reason;
};

void check(int status, const std::string& what) {
  if (status != NC_NOERR) throw Refused{"cannot " + what + ": " + nc_strerror(status)};
}

// The library's fill value of a variable of `type` that has no _FillValue attribute: what a point
// never written reads as.
double default_fill(nc_type type) {
  switch (type) {
    case NC_BYTE: return NC_FILL_BYTE;
    case NC_SHORT: return NC_FILL_SHORT;
    case NC_INT: return NC_FILL_INT;
    case NC_FLOAT: return static_cast<double>(NC_FILL_FLOAT);
    case NC_UBYTE: return NC_FILL_UBYTE;
    case NC_USHORT: return NC_FILL_USHORT;
    case NC_UINT: return NC_FILL_UINT;
    case NC_INT64: return static_cast<double>(NC_FILL_INT64);
    case NC_UINT64: return static_cast<double>(NC_FILL_UINT64);
    default: return NC_FILL_DOUBLE;
  }
}

// A value that stands for no value: a point masked (the variable's _FillValue or missing_value,
// as xarray and the CF conventions read them) or never written (the library's default fill).
struct Missing {
  double value;
  std::string source;
};

// The values of variable `var` that stand for no value.
std::vector<Missing> missing_values(int id, int var, const std::string& name) {
  std::vector<Missing> missing;
  for (const char* attribute : {"_FillValue", "missing_value"}) {
    std::size_t length = 0;
    if (nc_inq_attlen(id, var, attribute, &length) != NC_NOERR || length == 0) continue;
    std::vector<double> values(length);
    if (nc_get_att_double(id, var, attribute, values.data()) != NC_NOERR)
      throw Refused{"variable " + name + " has an attribute " + attribute + " that is not a number"};
    for (double v : values) missing.push_back({v, std::string("its ") + attribute});
  }
  int no_fill = 0;
  nc_type type = NC_DOUBLE;
  check(nc_inq_vartype(id, var, &type), "read the type of " + name);
  if (missing.empty() && nc_inq_var_fill(id, var, &no_fill, nullptr) == NC_NOERR && no_fill == 0)
    missing.push_back({default_fill(type), "the library's default fill value, of a point never written"});
  return missing;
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
    const std::vector<Missing> missing = missing_values(id, var, name);
    for (std::size_t i = 0; i < nx * ny; ++i) {
      const double value = fields[f][i];
      const auto at = [&] { return " at y index " + std::to_string(i / nx) + ", x index " + std::to_string(i % nx); };
      if (!std::isfinite(value)) throw Refused{"variable " + name + " is not a finite number" + at()};
      for (const Missing& m : missing)
        if (value == m.value)
          throw Refused{"variable " + name + " has no value" + at() + ": it holds " + twolayer::number_text(value) +
                        " (" + m.source + "), a point masked or left unwritten; every point needs a value"};
    }
  }
  double ly = 0.0;
  if (nc_get_att_double(id, NC_GLOBAL, "length_y", &ly) != NC_NOERR)
    throw Refused{"has no global attribute length_y (the period in y)"};
  if (!std::isfinite(ly) || ly <= 0.0)
    throw Refused{"has the period in y (the global attribute length_y) " + twolayer::number_text(ly) +
                  ": it must be a finite number above 0"};
  *length_y = ly;
}

}  // namespace

extern "C" bool twolayer_read_initial_fields(const char* path, std::size_t nx, std::size_t ny, double* const* fields,
                                             double* length_y, char* error, std::size_t error_size) noexcept {
  std::string reason;
  int id = -1;
  // A refusal is said in one line by the run; the HDF5 library's own stack of error lines is not
  // printed besides it (the setting is the calling thread's).
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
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
