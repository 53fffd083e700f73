#pragma once
// Readable names and printouts for parameterised tests: a test name made from a case's
// description, and a one-line, escaped excerpt of a text field for the failure output.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace twolayer::testing {

// A test name from a description, made of [A-Za-z0-9_] only: its words in CamelCase
// ("NaN as TREF" -> "NaNAsTREF"). So that descriptions differing in a sign or a comparison keep
// different names, '=', '<' and '>' become the words Eq, Lt and Gt, a sign in front of a number
// or a word becomes Minus or Plus ("m = -1" -> "MEqMinus1"), and a decimal point between digits
// becomes '_' ("0.057" -> "0_057"). Apostrophes are dropped; any other character separates words.
inline std::string camel_name(std::string_view words) {
  auto alnum = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::string name;
  bool up = true;  // the next letter starts a word
  auto word = [&](const char* w) {
    name += w;
    up = true;
  };
  for (std::size_t i = 0; i < words.size(); ++i) {
    const char c = words[i];
    const char before = i > 0 ? words[i - 1] : ' ';
    const char after = i + 1 < words.size() ? words[i + 1] : ' ';
    if (alnum(c)) {
      name.push_back(up && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
      up = false;
    } else if (c == '=') {
      word("Eq");
    } else if (c == '<') {
      word("Lt");
    } else if (c == '>') {
      word("Gt");
    } else if ((c == '-' || c == '+') && !alnum(before) && (alnum(after) || after == '.')) {
      word(c == '-' ? "Minus" : "Plus");
    } else if (c == '.' && digit(before) && digit(after)) {
      name.push_back('_');
    } else if (c != '\'') {
      up = true;
    }
  }
  return name;
}

// The name generator of a suite whose cases carry their description in a field `what`.
struct NameFromWhat {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    const std::string name = camel_name(info.param.what);
    return name.empty() ? "Case" + std::to_string(info.index) : name;
  }
};

// A text as a quoted C string on one line, line ends and other control or non-ASCII bytes
// escaped; a text longer than `limit` bytes is cut there and followed by its size.
inline std::string excerpt(std::string_view text, std::size_t limit = 60) {
  std::string out = "\"";
  for (const char c : text.substr(0, limit)) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (byte >= 0x20 && byte < 0x7F) {
      out.push_back(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  out.push_back('"');
  if (text.size() > limit) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

}  // namespace twolayer::testing
