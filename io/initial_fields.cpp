#include "io/initial_fields.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

#include "io/io_error.hpp"
#include "io/message_text.hpp"
#include "io/netcdf/netcdf_module.hpp"
#include "io/netcdf_output.hpp"
#include "io/number_text.hpp"
#include "io/replace_file.hpp"

namespace twolayer {
namespace {

// Before the NetCDF library opens the file: it is a regular file (a FIFO would block the library,
// or fail it with "Illegal seek"; a folder or a device is no NetCDF file), and no process writes
// it through the HDF5 library, which holds an exclusive lock on a file it writes (the library
// itself would say only "HDF error"). Throws RunError naming the file and the reason.
void check_readable(const std::string& path, const std::string& name) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) throw RunError(name + " cannot be opened: " + std::strerror(errno));
  if (const char* kind = file_kind(info.st_mode); kind != nullptr)
    throw RunError(name + " is " + kind + ": the initial state is read from a regular file (a NetCDF file)");
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw RunError(name + " cannot be opened: " + std::strerror(errno));
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // and with it the shared lock, if taken
  if (held)
    throw RunError(name + " is being written: another process has it open through the HDF5 library and holds its "
                          "lock (a running run of this program writing it, or another writer); read it when it is "
                          "done, or a copy of it");
}

}  // namespace

void read_initial_fields(const std::string& path, DeckContents& deck) {
  const std::string name = "initial state " + path_text(path);
  check_readable(path, name);
  void* module = nullptr;
  std::string reason;
  const auto read = reinterpret_cast<ReadInitialFields>(netcdf_module_function(kInitialFieldsName, module, reason));
  if (read == nullptr) throw RunError("cannot load the NetCDF reader for " + name + ": " + reason);
  const Params& P = deck.P;
  const auto points = static_cast<std::size_t>(P.points());
  GridFields grid(points);
  double* const fields[5] = {grid.eta.data(), grid.phi.data(), grid.zeta.data(), grid.psi.data(), grid.bottom.data()};
  double length_y = 0.0;
  char error[512] = {};
  const bool ok = read(path.c_str(), static_cast<std::size_t>(P.points_x()), static_cast<std::size_t>(P.points_y()),
                       fields, &length_y, error, sizeof error);
  ::dlclose(module);
  if (!ok) throw RunError(name + " " + error);
  if (!(std::abs(length_y - P.LY) <= 1e-12 * P.LY))
    throw RunError(name + " has the period in y " + number_text(length_y) + "; the run has " + number_text(P.LY) +
                   ": give --length-y " + number_text(length_y));
  if (const auto crossing = layers_crossing(P, grid)) {
    const std::size_t i = crossing->point, nx = static_cast<std::size_t>(P.points_x());
    throw RunError(name + " at y index " + std::to_string(i / nx) + ", x index " + std::to_string(i % nx) + ": " +
                   crossing->what);
  }
  deck.grid = std::move(grid);
}

}  // namespace twolayer
