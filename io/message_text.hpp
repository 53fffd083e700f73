#pragma once
// A path as messages quote it. Every message is one line, so a path holding a line end or another
// control character is written in double quotes with C escapes ("run\n1/fort.16"); any other path
// is written as it is.

#include <string>
#include <string_view>

namespace twolayer {

std::string path_text(std::string_view path);

// The message with every control character written as an escape: the last guard that a message
// is one line, whatever text it quotes.
std::string one_line(std::string_view message);

}  // namespace twolayer
