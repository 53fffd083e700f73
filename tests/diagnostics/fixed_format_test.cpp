#include "io/fixed_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace twolayer {
namespace {

struct FieldCase {
  double value;
  ExponentEdit edit;
  std::string expected;
};

TEST(FixedFormat, WritesFortranExponentFields) {
  const ExponentEdit E15_8 = edit_E(15, 8), D10_2 = edit_D(10, 2);
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<FieldCase> cases{
      // The plain form, both signs, both letters.
      {1.2345678, E15_8, " 0.12345678E+01"},
      {-1.2345678, E15_8, "-0.12345678E+01"},
      {0.00123, D10_2, "  0.12D-02"},
      {-0.5, D10_2, " -0.50D+00"},
      {6.283185307179586, E15_8, " 0.62831853E+01"},
      // Rounding of the ninth digit, and a carry into a new leading digit and the exponent.
      {0.123456785001, E15_8, " 0.12345679E+00"},
      {0.999999999, E15_8, " 0.10000000E+01"},
      {-9.9999999999, E15_8, "-0.10000000E+02"},
      {0.996, D10_2, "  0.10D+01"},
      // 0.995 is stored as 0.99499999999999999555..., so it rounds down.
      {0.995, D10_2, "  0.99D+00"},
      // Zero has exponent 0; a negative zero keeps its sign.
      {0.0, E15_8, " 0.00000000E+00"},
      {-0.0, D10_2, " -0.00D+00"},
      // Two-digit exponents at their limits, then three digits without the letter.
      {9.9e98, E15_8, " 0.99000000E+99"},
      {1.0e-100, E15_8, " 0.10000000E-99"},
      {1.0e100, E15_8, " 0.10000000+101"},
      {-1.0e-101, E15_8, "-0.10000000-100"},
      {1.0e-300, D10_2, "  0.10-299"},
      {std::numeric_limits<double>::max(), E15_8, " 0.17976931+309"},
      {std::numeric_limits<double>::denorm_min(), E15_8, " 0.49406565-323"},
      // Too narrow: first the optional zero goes, then the whole field becomes asterisks.
      {-1.2345678, edit_E(14, 8), "-.12345678E+01"},
      {1.2345678, edit_E(12, 8), "************"},
      // Values that are not numbers.
      {std::nan(""), D10_2, "       NaN"},
      {inf, E15_8, "       Infinity"},
      {-inf, D10_2, " -Infinity"},
      {-inf, edit_E(6, 1), "  -Inf"},
  };
  for (const auto& c : cases) {
    const std::string field = format_field(c.value, c.edit);
    EXPECT_EQ(field, c.expected) << c.value << " as " << c.edit.letter << c.edit.width << "." << c.edit.digits;
    EXPECT_EQ(field.size(), static_cast<std::size_t>(c.edit.width));
  }
}

// Fields are written back to back with nothing between them: each call fills exactly w characters.
TEST(FixedFormat, FieldsAbutInARecord) {
  char line[21];
  char* out = write_field(line, 0.00123, edit_D(10, 2));
  out = write_field(out, -0.5, edit_D(10, 2));
  EXPECT_EQ(out, line + 20);
  EXPECT_EQ(std::string(line, 20), "  0.12D-02 -0.50D+00");
}

}  // namespace
}  // namespace twolayer
