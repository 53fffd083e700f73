/*
 * Renders text for one-line messages. path_text leaves a path without control bytes as it is;
 * otherwise it quotes the path and escapes quotes, backslashes and control bytes. one_line escapes
 * every control byte except the line feed.
 */
#include "io/message_text.hpp"

#include <algorithm>

namespace twolayer {
namespace {

// Bytes below 0x20 and DEL count as control; bytes from 0x80 up, as in UTF-8 text, pass through.
bool is_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// Named escapes for line feed, carriage return and tab; any other byte becomes two hex digits, so
// ESC (0x1B) is written as \x1B.
void append_escaped(std::string& out, char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  switch (c) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  const auto byte = static_cast<unsigned char>(c);
  out += "\\x";
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 0xF]);
}

}  // namespace

std::string path_text(std::string_view path) {
  // A path with no control bytes is returned unquoted, even if it holds quotes or backslashes.
  if (std::none_of(path.begin(), path.end(), is_control)) return std::string(path);
  std::string text = "\"";
  for (const char c : path) {
    if (c == '"' || c == '\\') {
      text.push_back('\\');
      text.push_back(c);
    } else if (is_control(c)) {
      append_escaped(text, c);
    } else {
      text.push_back(c);
    }
  }
  text.push_back('"');
  return text;
}

std::string one_line(std::string_view message) {
  std::string text;
  text.reserve(message.size());
  for (const char c : message) {
    if (is_control(c) && c != '\n')
      append_escaped(text, c);
    else
      text.push_back(c);
  }
  return text;
}

}  // namespace twolayer
