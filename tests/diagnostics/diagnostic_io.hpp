#pragma once
// Helpers of the diagnostics tests: fields given by a few Fourier modes, a console captured in a
// temporary file, result files in the test's temporary directory, and reference files as text.

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "spectral/indexing.hpp"
#include "spectral/params.hpp"

namespace twolayer::testing {

// One Fourier mode of a field: coefficient c of wavenumber k.
struct Mode {
  int k;
  cplx c;
};

// a0 + a cos(kx) + b sin(kx) as modes (cos kx = (e^{ikx} + e^{-ikx})/2, sin kx = (e^{ikx} - e^{-ikx})/2i).
inline std::vector<Mode> trig(double a0, int k, double a, double b) {
  if (k == 0) return {{0, cplx(a0 + a, 0.0)}};
  return {{0, cplx(a0, 0.0)}, {k, cplx(a / 2, -b / 2)}, {-k, cplx(a / 2, b / 2)}};
}

inline std::vector<cplx> spectrum(const Params& p, const std::vector<Mode>& modes) {
  std::vector<cplx> s(static_cast<std::size_t>(p.points()));
  for (const auto& m : modes) s[static_cast<std::size_t>(m.k >= 0 ? m.k : p.points() + m.k)] += m.c;
  return s;
}

// The field of the modes at grid point j, x = 2 pi j / N, evaluated directly.
inline cplx grid_value(const Params& p, const std::vector<Mode>& modes, int j) {
  const double x = 2.0 * 3.141592653589793 * j / p.points();
  cplx v{};
  for (const auto& m : modes) v += m.c * cplx(std::cos(m.k * x), std::sin(m.k * x));
  return v;
}

// A console that the test reads back.
class CapturedConsole {
 public:
  CapturedConsole() : file_(std::tmpfile()) {}
  ~CapturedConsole() { std::fclose(file_); }
  CapturedConsole(const CapturedConsole&) = delete;
  CapturedConsole& operator=(const CapturedConsole&) = delete;
  std::FILE* file() const { return file_; }
  std::vector<std::string> lines() const {
    std::fflush(file_);
    std::rewind(file_);
    std::vector<std::string> out;
    std::string line;
    for (int c; (c = std::fgetc(file_)) != EOF;) {
      if (c == '\n') {
        out.push_back(std::move(line));
        line.clear();
      } else {
        line.push_back(static_cast<char>(c));
      }
    }
    return out;
  }

 private:
  std::FILE* file_;
};

// A fresh path in the test's temporary directory.
inline std::string temp_path(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string path = ::testing::TempDir() + info->test_suite_name() + "_" + info->name() + "_" + name;
  std::remove(path.c_str());
  return path;
}

inline std::vector<std::string> file_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The numbers of a list-directed line.
inline std::vector<double> numbers(const std::string& line) {
  std::istringstream in(line);
  std::vector<double> out;
  for (double v; in >> v;) out.push_back(v);
  return out;
}

// Appends v in the shortest form that reads back to the same double.
inline void append_number(std::string& text, double v) {
  char buffer[32];
  text.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

}  // namespace twolayer::testing
