#pragma once
// A path as messages quote it. Every message is one line, so a path holding a line end or another
// control character is written in double quotes with C escapes ("run\n1/fort.16"); any other path
// is written as it is.

#include <string>
#include <string_view>

namespace twolayer {

std::string path_text(std::string_view path);

// The message with every control character but the line end written as an escape: the last guard
// that a message keeps to its own lines (a reason, and at most a line of figures or advice after
// it), whatever text it quotes; paths holding a line end are quoted by path_text already.
std::string one_line(std::string_view message);

}  // namespace twolayer
