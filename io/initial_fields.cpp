#include "io/initial_fields.hpp"

#include <dlfcn.h>

#include <cmath>
#include <new>

#include "io/io_error.hpp"
#include "io/message_text.hpp"
#include "io/netcdf/netcdf_module.hpp"
#include "io/netcdf_output.hpp"
#include "io/number_text.hpp"

namespace twolayer {

void read_initial_fields(const std::string& path, DeckContents& deck) {
  const std::string name = "initial state " + path_text(path);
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
  deck.grid = std::move(grid);
}

}  // namespace twolayer
