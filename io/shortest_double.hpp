#pragma once
// A double as the shortest decimal text that reads back to the same double, written exactly as
// std::to_chars(first, last, value) writes it (the same digits, and the fixed or the scientific
// form, whichever is shorter, fixed on a tie), but several times faster: the digits come from the
// Schubfach algorithm (R. Giulietti, "The Schubfach way to render doubles", 2020), three 64 x 128
// bit products per number, and are laid out two at a time. Infinities and NaN are handed to
// std::to_chars.

namespace twolayer {

// Writes the text at out (at most 24 characters, no terminating zero) and returns its end. The
// bytes from the end up to out + kShortestRoom may be written over as well: the text is put
// together with copies of fixed length.
constexpr int kShortestRoom = 40;
char* write_shortest(char* out, double value);

}  // namespace twolayer
