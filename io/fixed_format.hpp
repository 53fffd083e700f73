#pragma once
// Fortran fixed-format exponent fields, the edit descriptors Ew.d and Dw.d of the diagnostic
// records. A field is exactly w characters, right-justified:
//   [-]0.d1d2...dd E+xx      e.g. E15.8 of 1.2345678 -> " 0.12345678E+01", D10.2 of -0.5 -> " -0.50D+00"
// - the d digits are the value correctly rounded (a carry moves into the exponent: 0.999999999 in
//   E15.8 is 0.10000000E+01); zero is 0.00...0E+00, and a negative zero keeps its minus sign;
// - an exponent of three digits replaces the letter (E15.8 of 1e100 is " 0.10000000+101");
// - the leading 0 is dropped when only it does not fit; a field that cannot hold the value at all
//   is w asterisks; NaN is written "NaN", infinities "Infinity" or "Inf" with their sign.

#include <string>

namespace twolayer {

struct ExponentEdit {
  int width;    // w >= 1
  int digits;   // d, 1 <= d <= 60
  char letter;  // 'E' or 'D'
};

constexpr ExponentEdit edit_E(int w, int d) { return {w, d, 'E'}; }
constexpr ExponentEdit edit_D(int w, int d) { return {w, d, 'D'}; }

// Writes the field of `value` into out[0, w) (no terminating zero) and returns out + w.
char* write_field(char* out, double value, ExponentEdit edit);

// The field as a string.
std::string format_field(double value, ExponentEdit edit);

}  // namespace twolayer
