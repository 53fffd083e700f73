#pragma once
// List-directed console lines of the diagnostics, in the style of the result files: items
// separated by one blank, reals in the shortest form that reads back to the same double.

#include <cstdio>
#include <initializer_list>
#include <string_view>

namespace twolayer {

// One line: `text` (if not empty) followed by the values.
void write_console_record(std::FILE* console, std::string_view text, std::initializer_list<double> values);

}  // namespace twolayer
