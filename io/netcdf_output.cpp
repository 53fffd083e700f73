#include "io/netcdf_output.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <utility>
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

// A writer made by the module, holding the module open for as long as the writer lives. The module
// stays mapped after dlclose (RTLD_NODELETE): the libraries beneath it run exit handlers of their
// own.
class ModuleWriter final : public NetcdfWriter {
 public:
  ModuleWriter(void* module, std::unique_ptr<NetcdfWriter> writer) : module_(module), writer_(std::move(writer)) {}
  ~ModuleWriter() override {
    writer_.reset();
    ::dlclose(module_);
  }
  ModuleWriter(const ModuleWriter&) = delete;
  ModuleWriter& operator=(const ModuleWriter&) = delete;

  void write_bottom(std::span<const double> beta) override { writer_->write_bottom(beta); }
  void write_grid(double time, const NetcdfGridRecord& record) override { writer_->write_grid(time, record); }
  void write_coefficients(double time, std::span<const cplx> ETA, std::span<const cplx> ZETA) override {
    writer_->write_coefficients(time, ETA, ZETA);
  }
  void sync() override { writer_->sync(); }
  void close() override { writer_->close(); }
  const std::string& path() const override { return writer_->path(); }

 private:
  void* module_;
  std::unique_ptr<NetcdfWriter> writer_;
};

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
    if (void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) return module;
    reasons += reasons.empty() ? "" : "; ";
    reasons += ::dlerror();
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<NetcdfWriter> open_netcdf_writer(const Params& P, const RunSettings& settings, double TREF) {
  std::string reasons;
  void* module = load_module(reasons);
  if (module == nullptr) throw RunError("cannot load the NetCDF writer for " + settings.netcdf + ": " + reasons);
  const auto open = reinterpret_cast<OpenNetcdfFile>(::dlsym(module, kNetcdfEntryName));
  if (open == nullptr) {
    const std::string reason = ::dlerror();
    ::dlclose(module);
    throw RunError("cannot load the NetCDF writer for " + settings.netcdf + ": " + reason);
  }
  std::string error;
  std::unique_ptr<NetcdfWriter> writer(open(P, settings, TREF, error));
  if (!writer) {
    ::dlclose(module);
    throw RunError(error);
  }
  return std::make_unique<ModuleWriter>(module, std::move(writer));
}

}  // namespace twolayer
