/*
 * Wraps a NetCDF file id opened read-only for a test: the constructor opens the file, the
 * destructor closes it, and copying is deleted so that only one object ever closes an id. Failures
 * are recorded with ADD_FAILURE or EXPECT rather than ASSERT, so methods still return a value
 * (length 0, id -1, NaN) and the test goes on. Callers check ok() before relying on anything read.
 */
#pragma once
// A NetCDF file opened for reading in a test, through the library's C interface.

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

namespace twolayer::testing {

// A NetCDF file opened for reading; every failed call fails the test.
class NcFile {
 public:
  // On a failed open, id_ is reset to -1 so that ok() reports false and the destructor skips
  // nc_close.
  explicit NcFile(const std::filesystem::path& path) {
    const int status = nc_open(path.c_str(), NC_NOWRITE, &id_);
    if (status != NC_NOERR) {
      ADD_FAILURE() << "cannot open " << path << ": " << nc_strerror(status);
      id_ = -1;
    }
  }
  ~NcFile() {
    if (id_ >= 0) nc_close(id_);
  }
  NcFile(const NcFile&) = delete;
  NcFile& operator=(const NcFile&) = delete;
  bool ok() const { return id_ >= 0; }
  int id() const { return id_; }

  std::size_t dim(const char* name) const {
    int dim = -1;
    std::size_t length = 0;
    EXPECT_EQ(nc_inq_dimid(id_, name, &dim), NC_NOERR) << name;
    EXPECT_EQ(nc_inq_dimlen(id_, dim, &length), NC_NOERR) << name;
    return length;
  }
  int var(const char* name) const {
    int v = -1;
    EXPECT_EQ(nc_inq_varid(id_, name, &v), NC_NOERR) << name;
    return v;
  }
  // The whole variable, whatever its shape.
  template <class T>
  std::vector<T> values(const char* name) const {
    const int v = var(name);
    int ndims = 0;
    int dims[NC_MAX_VAR_DIMS];
    EXPECT_EQ(nc_inq_var(id_, v, nullptr, nullptr, &ndims, dims, nullptr), NC_NOERR);
    std::size_t count = 1;
    // The element count is the product of the dimension lengths; a variable with no dimensions
    // gives 1.
    for (int d = 0; d < ndims; ++d) {
      std::size_t length = 0;
      nc_inq_dimlen(id_, dims[d], &length);
      count *= length;
    }
    std::vector<T> out(count);
    // Every T other than int goes to nc_get_var_double, which writes into double storage.
    if constexpr (std::is_same_v<T, int>)
      EXPECT_EQ(nc_get_var_int(id_, v, out.data()), NC_NOERR) << name;
    else
      EXPECT_EQ(nc_get_var_double(id_, v, out.data()), NC_NOERR) << name;
    return out;
  }
  std::string text(int v, const char* name) const {
    std::size_t length = 0;
    // A missing attribute returns "(missing)" instead of failing, so tests can assert its absence.
    // A NetCDF text attribute carries no terminator, so the string's length is the attribute's
    // length.
    if (nc_inq_attlen(id_, v, name, &length) != NC_NOERR) return "(missing)";
    std::string s(length, '\0');
    EXPECT_EQ(nc_get_att_text(id_, v, name, s.data()), NC_NOERR) << name;
    return s;
  }
  double number(const char* name) const {
    // The value starts as NaN, so a failed read never equals an expected number.
    double value = std::nan("");
    EXPECT_EQ(nc_get_att_double(id_, NC_GLOBAL, name, &value), NC_NOERR) << name;
    return value;
  }

 private:
  int id_ = -1;
};

}  // namespace twolayer::testing
