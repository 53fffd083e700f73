#include "diagnostics/console_record.hpp"

#include <cassert>
#include <charconv>
#include <cstring>

namespace twolayer {

void write_console_record(std::FILE* console, std::string_view text, std::initializer_list<double> values) {
  // A shortest round-trip double takes at most 24 characters, plus its separating blank.
  char line[128];
  assert(text.size() + 25 * values.size() + 1 <= sizeof line);
  std::memcpy(line, text.data(), text.size());
  std::size_t n = text.size();
  for (double v : values) {
    if (n > 0) line[n++] = ' ';
    n = static_cast<std::size_t>(std::to_chars(line + n, line + sizeof line, v).ptr - line);
  }
  line[n++] = '\n';
  std::fwrite(line, 1, n, console);
}

}  // namespace twolayer
