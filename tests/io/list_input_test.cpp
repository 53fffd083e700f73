/*
 * Tests ListReader, which reads list-directed records from a text or a file: each read takes a
 * kinds string with one letter per value ('r' accepts any finite number, 'i' only an integer), a
 * span of doubles to fill and a record label used in messages. Reads on one reader are sequential,
 * and a record ends at the end of the line holding its last value, so trailing words, extra values
 * and surplus repeats are dropped before the next record. One parameterised suite reads the same
 * header from many layouts; another checks the exact message for each rejected value. The
 * remaining tests cover repeat counts, line counting, extreme numbers, a missing file and a deck
 * of 4100 records.
 */
#include "io/list_input.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "io/io_error.hpp"
#include "tests/support/test_names.hpp"

namespace twolayer {
namespace {

// Reads the first four records of a deck: (u, m), (NDIV, NSTEP), (v, TREF), (HUPPER, HLOWER, RHOR).
std::vector<double> read_header(const std::string& text) {
  ListReader in = ListReader::from_text(text, "deck");
  std::vector<double> all;
  // Record shapes are (kinds, count) pairs with one kind letter per value; all values are appended
  // to one vector so that a layout is checked with a single comparison against kHeader.
  const std::vector<std::pair<const char*, std::size_t>> records = {{"ri", 2}, {"ii", 2}, {"rr", 2}, {"rrr", 3}};
  for (const auto& [kinds, count] : records) {
    std::vector<double> v(count);
    in.read(kinds, v, "record");
    all.insert(all.end(), v.begin(), v.end());
  }
  return all;
}

// Nine values, 2 + 2 + 2 + 3 from the four records. Every layout must reproduce these exactly: for
// example "5.D-1" reads as 0.5 and ".15E+1" as 1.5.
const std::vector<double> kHeader = {0.5, 11, 10, 3, 0.0, 0.25, 1.5, 3.0e-3, 0.97};

struct Layout {
  const char* what;
  const char* text;
};

// GoogleTest prints a parameter through this, so a failing layout is named by its label and an
// excerpt of its text.
void PrintTo(const Layout& l, std::ostream* out) { *out << l.what << ": " << testing::excerpt(l.text, 200); }

class DeckLayouts : public ::testing::TestWithParam<Layout> {};

// The same four records written the ways people write decks all read the same values.
TEST_P(DeckLayouts, ReadTheSameValues) { EXPECT_EQ(read_header(GetParam().text), kHeader); }

INSTANTIATE_TEST_SUITE_P(
    ListInput, DeckLayouts,
    ::testing::Values(
        Layout{"one record per line", "0.5 11\n10 3\n0.0 0.25\n1.5 3.0e-3 0.97\n"},
        Layout{"values split over lines", "0.5\n11\n10\n\n3\n0.0 0.25\n1.5\n3.0e-3\n0.97\n"},
        Layout{"comments after the values", "0.5 11   grid exponent\n10 3 ! NDIV NSTEP\n0.0 0.25 TREF\n"
                                             "1.5 3.0e-3 0.97 HUPPER HLOWER RHOR 7 8 9\n"},
        Layout{"commas and tabs", "0.5,11\n10 , 3,\n\t0.0,\t0.25\n1.5,3.0e-3,0.97,\n"},
        Layout{"D and E exponents, signs, bare points", "5.D-1 +11\n10 3\n0.E0 2.5d-1\n.15E+1 3.0D-03 97e-2\n"},
        Layout{"repeat counts", "0.5 11\n10 3\n1*0 1*0.25\n1.5 1*3.0e-3\n0.97\n"},
        Layout{"CRLF line ends", "0.5 11\r\n10 3\r\n0.0 0.25\r\n1.5 3.0e-3 0.97\r\n"},
        Layout{"byte-order mark", "\xEF\xBB\xBF" "0.5 11\n10 3\n0.0 0.25\n1.5 3.0e-3 0.97"},
        Layout{"no final line end, trailing blanks", "0.5 11   \n10 3\n0.0 0.25\n1.5 3.0e-3 0.97   "}),
    testing::NameFromWhat{});

TEST(ListInput, RepeatCountFillsLaterItemsOfTheSameRecordOnly) {
  ListReader in = ListReader::from_text("3*2.5\n7 8\n", "deck");
  std::vector<double> five(5);
  in.read("rrrrr", five, "record 5");
  EXPECT_EQ(five, (std::vector<double>{2.5, 2.5, 2.5, 7, 8}));
  ListReader again = ListReader::from_text("9*1\n4\n", "deck");
  std::vector<double> two(2), one(1);
  again.read("ri", two, "a");
  again.read("i", one, "b");  // the surplus repeats end with their record
  EXPECT_EQ(two, (std::vector<double>{1, 1}));
  EXPECT_EQ(one[0], 4);
}

TEST(ListInput, NextLineCountsLinesOfSkippedCommentsAndContinuations) {
  ListReader in = ListReader::from_text("1\n\n2 junk\n3\n", "deck");
  std::vector<double> two(2);
  EXPECT_EQ(in.next_line(), 1);
  in.read("ii", two, "a");  // 1 on line 1, 2 on line 3
  EXPECT_EQ(in.next_line(), 4);
}

// Underflow quietly becomes 0.0, while "1e999" is rejected in BadValues. The largest double, the
// smallest subnormal and ±2147483647 survive exactly; 4294967296 is rejected as an integer.
TEST(ListInput, UnderflowReadsAsZeroAndExtremesExactly) {
  ListReader in = ListReader::from_text("1e-999 1.7976931348623157e308 -4.9e-324 2147483647 -2147483647\n", "deck");
  std::vector<double> v(5);
  in.read("rrrii", v, "r");
  EXPECT_EQ(v[0], 0.0);
  EXPECT_EQ(v[1], 1.7976931348623157e308);
  EXPECT_EQ(v[2], -4.9e-324);
  EXPECT_EQ(v[3], 2147483647.0);
  EXPECT_EQ(v[4], -2147483647.0);
}

struct BadCase {
  const char* what;
  const char* text;
  const char* kinds;
  const char* message;  // the complete message after "deck, record X, "
};

void PrintTo(const BadCase& c, std::ostream* out) {
  *out << c.what << ": " << testing::excerpt(c.text) << " read as \"" << c.kinds << "\", message "
       << testing::excerpt(c.message, 200);
}

class BadValues : public ::testing::TestWithParam<BadCase> {};

// Every rejected value names the file, the record and the line it stands on.
TEST_P(BadValues, AreRejectedNamingRecordAndLine) {
  const BadCase& c = GetParam();
  // The label passed here begins every message, followed by the record label passed to read.
  ListReader in = ListReader::from_text(c.text, "deck fort.10");
  // One slot per kind letter, so the span is exactly as long as the record.
  std::vector<double> v(std::char_traits<char>::length(c.kinds));
  try {
    in.read(c.kinds, v, "record 9 (test)");
    FAIL() << "accepted " << c.text;
  } catch (const RunError& e) {
    EXPECT_EQ(std::string(e.what()), std::string("deck fort.10, record 9 (test), ") + c.message);
  }
}

// "2*1.5" read as "ri" accepts the first copy as a real and rejects the second as an integer, so
// each repeated copy is checked against its own kind.
INSTANTIATE_TEST_SUITE_P(
    ListInput, BadValues,
    ::testing::Values(
        BadCase{"real for an integer", "2.5 3", "ii", "line 1: '2.5' is not an integer"},
        BadCase{"exponent form for an integer on line 2", "1\n1e3", "ii", "line 2: '1e3' is not an integer"},
        BadCase{"integer beyond the int range", "4294967296", "i",
                "line 1: '4294967296' is outside the integer range"},
        BadCase{"nan", "1.0 nan", "rr", "line 1: 'nan' is not a finite number"},
        BadCase{"-Infinity on line 2", "\n-Infinity", "r", "line 2: '-Infinity' is not a finite number"},
        BadCase{"1e999 beyond the double range", "1e999", "r", "line 1: '1e999' is not a finite number"},
        BadCase{"letters", "1.0 abc", "rr", "line 1: 'abc' is not a number"},
        BadCase{"exponent without digits", "1.0e", "r", "line 1: '1.0e' is not a number"},
        BadCase{"two decimal points", "1..0", "r", "line 1: '1..0' is not a number"},
        BadCase{"hexadecimal", "0x10", "r", "line 1: '0x10' is not a number"},
        BadCase{"end of file inside a record", "1.0\n2.0\n", "rrr",
                "line 2: end of file after 2 of 3 values (the record starts on line 1)"},
        BadCase{"empty text", "", "r", "line 1: end of file, no values for the record"},
        BadCase{"end of file after a blank line", "1\n\n", "rr",
                "line 2: end of file after 1 of 2 values (the record starts on line 1)"},
        BadCase{"null value between commas", "1,,2", "rr",
                "line 1: empty value (null values are not accepted) after 1 of 2 values"},
        BadCase{"slash ending the record", "1 / 2", "rr", "line 1: '/' ends the record after 1 of 2 values"},
        BadCase{"zero repeat count", "0*1", "r", "line 1: '0*1' has no valid repeat count"},
        BadCase{"repeat of an empty value", "2* 1", "rr", "line 1: '2*' repeats an empty value"},
        BadCase{"repeated real for an integer", "2*1.5", "ri", "line 1: '1.5' is not an integer"}),
    testing::NameFromWhat{});

// The message carries the label, the path in parentheses and the system's reason for the failed
// open.
TEST(ListInput, MissingFileIsNamed) {
  try {
    ListReader::open("/nonexistent/fort.10", "deck fort.10");
    FAIL();
  } catch (const RunError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot open deck fort.10 (/nonexistent/fort.10): No such file or directory");
  }
}

TEST(ListInput, FileReadsLikeText) {
  const auto path = std::filesystem::temp_directory_path() / ("list_input_" + std::to_string(::getpid()) + ".txt");
  std::ofstream(path, std::ios::binary) << "0.5 11\r\n10 3\n0.0 0.25\n1.5 3.0e-3 0.97\n";
  ListReader in = ListReader::open(path.string(), "deck");
  std::vector<double> v(2);
  in.read("ri", v, "record 1");
  EXPECT_EQ(v, (std::vector<double>{0.5, 11}));
  std::filesystem::remove(path);
}

// A full-size deck (4100 records) reads record by record to its last value.
TEST(ListInput, FullSizeDeck) {
  // This builds the four header records, then 4096 five-value records mixing D and E exponents.
  // For each record, point[0] + point[4] is i + (-i) = 0, so the sum stays exactly 0; 4 + 4096
  // lines put the next line at 4101.
  std::string text = "0 11\n10 1\n0 1.25\n1 1 0.9\n";
  for (int i = 1; i <= 4096; ++i) text += std::to_string(i) + " 0.5D0 -1.25E-3 0 " + std::to_string(-i) + "\n";
  ListReader in = ListReader::from_text(std::move(text), "deck");
  std::vector<double> v(3);
  // A span of the first two elements lets one three-slot vector serve the two-value records.
  in.read("ri", std::span(v).first(2), "1");
  in.read("ii", std::span(v).first(2), "2");
  in.read("rr", std::span(v).first(2), "3");
  in.read("rrr", v, "4");
  std::vector<double> point(5);
  double sum = 0;
  for (int i = 1; i <= 4096; ++i) {
    in.read("rrrrr", point, "grid point");
    sum += point[0] + point[4];
  }
  EXPECT_EQ(sum, 0.0);
  EXPECT_EQ(point, (std::vector<double>{4096, 0.5, -1.25e-3, 0, -4096}));
  EXPECT_EQ(in.next_line(), 4101);
}

}  // namespace
}  // namespace twolayer
