#pragma once
// Input decks written out for the driver tests: the four header records and one record of five
// grid values per point, x = 2 pi (i-1)/N.

#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <numbers>
#include <string>

namespace twolayer::testing {

struct DeckHeader {
  int m = 11;
  int ndiv = 10;
  int nstep = 1;
  double tref = 0.4;
  double hupper = 1.0, hlower = 2.0, rhor = 0.9;
};

using GridValues = std::function<std::array<double, 5>(double x)>;

inline std::string shortest(double v) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

inline std::string header_text(const DeckHeader& h) {
  std::string text;
  auto line = [&](std::initializer_list<std::string> items) {
    for (const std::string& item : items) text.append(item).push_back(' ');
    text.back() = '\n';
  };
  line({"0.0", std::to_string(h.m)});
  line({std::to_string(h.ndiv), std::to_string(h.nstep)});
  line({"0.0", shortest(h.tref)});
  line({shortest(h.hupper), shortest(h.hlower), shortest(h.rhor)});
  return text;
}

// The whole deck; `points` grid records (all N of them unless a short deck is wanted).
inline std::string deck_text(const DeckHeader& h, const GridValues& values, int points = -1) {
  const int n = 1 << (h.m + 1);
  if (points < 0) points = n;
  std::string text = header_text(h);
  for (int i = 0; i < points; ++i) {
    const auto v = values(2.0 * std::numbers::pi * i / n);
    for (double value : v) text.append(shortest(value)).push_back(' ');
    text.back() = '\n';
  }
  return text;
}

// A surface wave of wavenumber 1 and an interface wave of wavenumber 2 over a flat bottom.
inline std::array<double, 5> two_waves(double x) {
  return {0.01 * std::cos(x), 0.0, 0.005 * std::cos(2.0 * x), 0.0, 0.0};
}

}  // namespace twolayer::testing
