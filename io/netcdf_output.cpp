#include "io/netcdf_output.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "io/io_error.hpp"
#include "io/netcdf/netcdf_module.hpp"

namespace twolayer {
namespace {

constexpr const char* kModuleFile = "libtwolayer_netcdf.so";

// The folder of the running program with its final '/', from /proc/self/exe ("" if it cannot be
// read).
std::string program_folder() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  const std::string program(path, static_cast<std::size_t>(length));
  return program.substr(0, program.find_last_of('/') + 1);
}

// The module beside the program (where the build puts it, so a copied build folder keeps working),
// else where the build made it (for the test programs, which live elsewhere). Neither path comes
// from the deck or the command line.
void* load_module(std::string& reasons) {
  // Only absolute paths: a bare file name would make dlopen search the library path.
  std::vector<std::string> candidates;
  if (const std::string folder = program_folder(); !folder.empty()) candidates.push_back(folder + kModuleFile);
  const std::string built = TWOLAYER_NETCDF_MODULE;
  if (candidates.empty() || candidates.front() != built) candidates.push_back(built);
  for (const std::string& candidate : candidates) {
    if (void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
    reasons += reasons.empty() ? "" : "; ";
    reasons += ::dlerror();
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<NetcdfWriter> open_netcdf_writer(const Params& P, const RunSettings& settings, double TREF) {
  // Loaded once and kept for the life of the process: the writer's code must outlive the writer.
  static void* module = nullptr;
  if (module == nullptr) {
    std::string reasons;
    module = load_module(reasons);
    if (module == nullptr) throw RunError("cannot load the NetCDF writer for " + settings.netcdf + ": " + reasons);
  }
  const auto open = reinterpret_cast<OpenNetcdfFile>(::dlsym(module, kNetcdfEntryName));
  if (open == nullptr) throw RunError("cannot load the NetCDF writer for " + settings.netcdf + ": " + ::dlerror());
  std::string error;
  std::unique_ptr<NetcdfWriter> writer(open(P, settings, TREF, error));
  if (!writer) throw RunError(error);
  return writer;
}

}  // namespace twolayer
