// The NetCDF module passes its handshake only when it comes from the program's own build; the
// loader names the reason for any other file in its place.

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <ostream>
#include <string>

#include "io/netcdf/netcdf_module.hpp"
#include "io/netcdf_output.hpp"
#include "tests/support/test_names.hpp"

namespace twolayer {
namespace {

// The folder of this test program, where the build put a copy of the module.
std::string own_folder() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  const std::string program(path, length > 0 ? static_cast<std::size_t>(length) : 0);
  return program.substr(0, program.find_last_of('/') + 1);
}

struct ModuleCase {
  const char* what;
  std::string path;
  std::string problem;  // the beginning of what netcdf_module_problem says; empty: no problem
};

void PrintTo(const ModuleCase& c, std::ostream* out) { *out << c.what << ": " << c.path; }

class ModuleHandshake : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(ModuleHandshake, OnlyTheModuleOfThisBuildLoads) {
  const ModuleCase& c = GetParam();
  const std::string problem = netcdf_module_problem(c.path);
  if (c.problem.empty()) {
    EXPECT_EQ(problem, "") << c.what;
  } else {
    EXPECT_EQ(problem.substr(0, c.problem.size()), c.problem) << c.what << ": " << problem;
  }
}

const std::string kFakes = std::string(TWOLAYER_FAKE_MODULES) + "/";

INSTANTIATE_TEST_SUITE_P(
    NetcdfModule, ModuleHandshake,
    ::testing::Values(
        ModuleCase{"the module of this build", own_folder() + "libtwolayer_netcdf.so", ""},
        ModuleCase{"a module of another release", kFakes + "wrong_handshake.so",
                   kFakes + "wrong_handshake.so was built as twolayer 0.9.0, NetCDF interface 0 (Params 1, "
                            "RunSettings 1, string 1), not as this program, " + netcdf_handshake() +
                            "; install the program and its module from one build"},
        ModuleCase{"a library that is no module", kFakes + "no_handshake.so",
                   kFakes + "no_handshake.so has no handshake: it is not the module of " + netcdf_handshake()},
        ModuleCase{"no file", kFakes + "missing.so", kFakes + "missing.so: cannot open shared object file"}),
    testing::NameFromWhat{});

// The handshake names the release and the sizes of what crosses between program and module.
TEST(NetcdfModule, HandshakeNamesReleaseAndLayout) {
  const std::string text = netcdf_handshake();
  EXPECT_EQ(text.rfind("twolayer 1.0.0, NetCDF interface " + std::to_string(kNetcdfInterface) + " (Params ", 0), 0u) << text;
  EXPECT_NE(text.find("RunSettings " + std::to_string(sizeof(RunSettings))), std::string::npos) << text;
}

}  // namespace
}  // namespace twolayer
