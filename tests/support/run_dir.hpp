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
  int status = -1;
  std::string out, err;
};

// A run directory (the working directory of the program) beside the captured console streams;
// removed with everything in it at the end.
class RunDir {
 public:
  RunDir();
  ~RunDir();
  RunDir(const RunDir&) = delete;
  RunDir& operator=(const RunDir&) = delete;

  std::filesystem::path work() const { return root_ / "work"; }
  std::filesystem::path operator/(const std::string& name) const { return work() / name; }
  void write(const std::string& name, const std::string& text) const;
  // The names of the files the run left in its directory, sorted.
  std::vector<std::string> files() const;

  // Runs `exe` with `args` in the work directory, FORT10/11/16 unset; `env` is a prefix of
  // VAR=value words.
  Outcome run(const std::string& exe, const std::string& args = "", const std::string& env = "") const;

 private:
  std::filesystem::path root_;
};

}  // namespace twolayer::testing
