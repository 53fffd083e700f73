#pragma once
// End-to-end runs of an executable in a fresh temporary directory, and readers of its records.

#include <filesystem>
#include <string>
#include <vector>

#include "spectral/params.hpp"

namespace twolayer::testing {

std::string slurp(const std::filesystem::path& path);
std::vector<std::string> lines_of(const std::string& text);
std::vector<std::string> tokens_of(const std::string& line);
std::vector<double> reals_of(const std::string& line);
std::vector<cplx> complexes_of(const std::string& line);

struct Outcome {
  int status = -1;  // exit status; -1 when the program was killed by a signal
  std::string out, err;
};

// The built twolayer program; empty when the tests were built without it.
const std::string& twolayer_executable();

// A run directory (the working directory of the program) beside the captured console streams;
// removed with everything in it at the end.
class RunDir {
 public:
  // `exe` is the program that run() starts.
  explicit RunDir(std::string exe = twolayer_executable());
  ~RunDir();
  RunDir(const RunDir&) = delete;
  RunDir& operator=(const RunDir&) = delete;

  std::filesystem::path root() const { return root_; }
  std::filesystem::path work() const { return root_ / "work"; }
  std::filesystem::path operator/(const std::string& name) const { return work() / name; }
  void write(const std::string& name, const std::string& text) const;
  // The names of the files the run left in its directory, sorted.
  std::vector<std::string> files() const;

  // Runs `prefix exe args` through the shell in the work directory with FORT10, FORT11 and FORT16
  // unset; `prefix` may set variables (FORT11=...), limits (ulimit ...;) or change the user.
  // The simulator runs with --quiet (no start lines on standard error), so that standard error
  // holds only what a test provokes; run_loud runs it as given.
  Outcome run(const std::string& args = "", const std::string& prefix = "") const;
  Outcome run_loud(const std::string& args = "", const std::string& prefix = "") const;

 private:
  std::string exe_;
  std::filesystem::path root_;
};

}  // namespace twolayer::testing
