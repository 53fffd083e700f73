/*
 * Helpers for the end-to-end tests: readers that split captured text into lines, whitespace
 * tokens, reals and "(re,im)" pairs, and RunDir, which makes a fresh temporary directory holding a
 * "work" subdirectory. A test writes its input files into work, calls run or run_loud, then reads
 * the Outcome and the files left behind. Each run goes through the shell with work as its
 * directory and the two console streams redirected to files in the root beside it. The destructor
 * removes the root and everything in it.
 */
#include "tests/support/run_dir.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

namespace twolayer::testing {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> tokens_of(const std::string& line) {
  std::vector<std::string> tokens;
  std::istringstream in(line);
  for (std::string t; in >> t;) tokens.push_back(t);
  return tokens;
}

std::vector<double> reals_of(const std::string& line) {
  std::vector<double> v;
  for (const auto& t : tokens_of(line)) v.push_back(std::strtod(t.c_str(), nullptr));
  return v;
}

std::vector<cplx> complexes_of(const std::string& line) {
  std::vector<cplx> v;
  for (const auto& t : tokens_of(line)) {
    double re = 0, im = 0;
    // A token that is not exactly a parenthesised pair becomes NaN in both parts, so any
    // comparison with it fails instead of passing on zeros.
    if (std::sscanf(t.c_str(), "(%lf,%lf)", &re, &im) != 2) re = im = std::numeric_limits<double>::quiet_NaN();
    v.emplace_back(re, im);
  }
  return v;
}

const std::string& twolayer_executable() {
#ifdef TWOLAYER_EXE
  static const std::string exe = TWOLAYER_EXE;
#else
  static const std::string exe;
#endif
  return exe;
}

RunDir::RunDir(std::string exe) : exe_(std::move(exe)) {
  // mkdtemp rewrites the trailing XXXXXX in the buffer itself, hence the mutable copy of the
  // pattern.
  std::string pattern = (fs::temp_directory_path() / "twolayer_run_XXXXXX").string();
  root_ = ::mkdtemp(pattern.data());
  fs::create_directory(root_ / "work");
}

RunDir::~RunDir() {
  std::error_code ec;
  // Owner permissions are added back first so remove_all can still descend into work if a test
  // made it unreadable or unwritable; the error_code keeps the destructor from throwing.
  fs::permissions(work(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(root_, ec);
}

void RunDir::write(const std::string& name, const std::string& text) const {
  // Creating the parent first lets a name contain subfolders such as "in/deck".
  fs::create_directories((work() / name).parent_path());
  std::ofstream(work() / name, std::ios::binary) << text;
}

std::vector<std::string> RunDir::files() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(work())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

Outcome RunDir::run(const std::string& args, const std::string& prefix) const {
  // --quiet is added only when the executable is the built simulator, since another program may
  // not accept it.
  const bool simulator = exe_ == twolayer_executable();
  return run_loud(simulator ? "--quiet " + args : args, prefix);
}

Outcome RunDir::run_loud(const std::string& args, const std::string& prefix) const {
  // Paths are single-quoted, but prefix and args are pasted in bare so the shell interprets their
  // assignments, ulimit calls and separators; the streams go to the root, outside work, so files()
  // never lists them.
  const std::string command = "cd '" + work().string() + "' && unset FORT10 FORT11 FORT16; " + prefix + " '" + exe_ +
                              "' " + args + " >'" + (root_ / "stdout").string() + "' 2>'" +
                              (root_ / "stderr").string() + "'";
  const int raw = std::system(command.c_str());
  Outcome o;
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  o.out = slurp(root_ / "stdout");
  o.err = slurp(root_ / "stderr");
  return o;
}

}  // namespace twolayer::testing
