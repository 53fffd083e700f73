#include "io/netcdf_output.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "io/io_error.hpp"
#include "io/message_text.hpp"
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
  void write_budget(const NetcdfBudgetRecord& budget) override { writer_->write_budget(budget); }
  void write_probes(std::span<const double> values) override { writer_->write_probes(values); }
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

// Where the module is looked up: beside the program (where the build puts it, and where a copied
// build folder keeps it), in the installation's library folder reached from the program's own
// folder (an installation under any prefix, moved or not), then in the library folder the
// installation was configured for. All are fixed by where the program lives or was installed; no
// path comes from the build tree, the environment, the deck or the command line, so no other user
// can put a module in the program's way.
std::vector<std::string> module_candidates() {
  std::vector<std::string> candidates;
  const auto add = [&candidates](const std::string& path) {
    for (const std::string& c : candidates)
      if (c == path) return;
    candidates.push_back(path);
  };
  if (const std::string folder = program_folder(); !folder.empty()) {
    add(folder + kModuleFile);
    add(folder + TWOLAYER_LIBDIR_FROM_BINDIR + "/" + kModuleFile);
  }
  add(std::string(TWOLAYER_INSTALL_LIBDIR) + "/" + kModuleFile);
  return candidates;
}

// The module at `path` after the handshake, or null with the reason.
void* load_checked(const std::string& path, std::string& reason) {
  // Only absolute paths: a bare file name would make dlopen search the library path.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (module == nullptr) {
    reason = ::dlerror();
    return nullptr;
  }
  const auto handshake = reinterpret_cast<NetcdfHandshake>(::dlsym(module, kNetcdfHandshakeName));
  const std::string expected = netcdf_handshake();
  if (handshake == nullptr) {
    reason = path + " has no handshake: it is not the module of " + expected;
  } else {
    char text[256] = {};
    handshake(text, sizeof text);
    if (expected == text) return module;
    reason = path + " was built as " + text + ", not as this program, " + expected +
             "; install the program and its module from one build";
  }
  ::dlclose(module);
  return nullptr;
}

void* load_module(std::string& reasons) {
  for (const std::string& candidate : module_candidates()) {
    std::string reason;
    if (void* module = load_checked(candidate, reason)) return module;
    reasons += reasons.empty() ? "" : "; ";
    reasons += reason;
  }
  return nullptr;
}

}  // namespace

void preload_netcdf_module() noexcept {
  try {
    std::string reasons;
    // The module stays mapped after dlclose (RTLD_NODELETE), and so does what it loaded.
    if (void* module = load_module(reasons)) ::dlclose(module);
  } catch (...) {  // out of memory for the reasons: open_netcdf_writer meets the failure again
  }
}

std::string netcdf_module_problem(const std::string& module_path) {
  std::string reason;
  void* module = load_checked(module_path, reason);
  if (module != nullptr) ::dlclose(module);
  return reason;
}

void* netcdf_module_function(const char* name, void*& module, std::string& reason) {
  module = load_module(reason);
  if (module == nullptr) return nullptr;
  void* function = ::dlsym(module, name);
  if (function == nullptr) {
    reason = ::dlerror();
    ::dlclose(module);
    module = nullptr;
  }
  return function;
}

std::unique_ptr<NetcdfWriter> open_netcdf_writer(const Params& P, const RunSettings& settings, double TREF,
                                                 bool append) {
  std::string reasons;
  void* module = load_module(reasons);
  if (module == nullptr)
    throw RunError("cannot load the NetCDF writer for " + path_text(settings.netcdf) + ": " + reasons);
  const auto open = reinterpret_cast<OpenNetcdfFile>(::dlsym(module, kNetcdfEntryName));
  if (open == nullptr) {
    const std::string reason = ::dlerror();
    ::dlclose(module);
    throw RunError("cannot load the NetCDF writer for " + path_text(settings.netcdf) + ": " + reason);
  }
  std::string error;
  std::unique_ptr<NetcdfWriter> writer(open(P, settings, TREF, append, error));
  if (!writer) {
    ::dlclose(module);
    if (error.empty()) throw std::bad_alloc();  // the module ran out of memory
    throw RunError(error);
  }
  return std::make_unique<ModuleWriter>(module, std::move(writer));
}

}  // namespace twolayer
