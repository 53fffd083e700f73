#pragma once
// A double as the shortest text that reads back to it, for messages that quote a value.

#include <charconv>
#include <string>

namespace twolayer {

inline std::string number_text(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

}  // namespace twolayer
