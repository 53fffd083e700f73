#include "io/list_input.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "io/io_error.hpp"

namespace twolayer {

struct ListReader::State {
  std::string text;
  std::string name;
  std::size_t pos = 0;
  long line = 1;  // one-based line of text[pos]
};

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool ends_value(char c) { return is_blank(c) || c == ',' || c == '\n' || c == '/'; }

// Where a record's problems are reported: "deck fort.10, record 2 (NDIV, NSTEP), line 3: ".
std::string where(const std::string& name, const std::string& record, long line) {
  return name + ", " + record + ", line " + std::to_string(line) + ": ";
}

// A token as messages quote it. A deck of binary bytes must still give a readable one-line
// message: bytes outside printable ASCII are written as \xHH, and a long token is cut short.
std::string quoted(std::string_view token) {
  constexpr std::size_t kShown = 40;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text = "'";
  for (const char c : token.substr(0, kShown)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      text.push_back(c);
    } else {
      text += "\\x";
      text.push_back(kHex[byte >> 4]);
      text.push_back(kHex[byte & 0xF]);
    }
  }
  if (token.size() > kShown) text += "...";
  text.push_back('\'');
  return text;
}

enum class Status { ok, malformed, out_of_range };

// An integer constant: an optional sign followed by digits only, within the 32-bit range.
Status parse_integer(std::string_view token, double& value) {
  const std::size_t start = (!token.empty() && (token[0] == '+' || token[0] == '-')) ? 1 : 0;
  if (start == token.size()) return Status::malformed;
  for (std::size_t k = start; k < token.size(); ++k)
    if (token[k] < '0' || token[k] > '9') return Status::malformed;
  long long magnitude = 0;
  const auto [end, ec] = std::from_chars(token.data() + start, token.data() + token.size(), magnitude);
  if (ec != std::errc() || magnitude > 2147483647LL) return Status::out_of_range;
  value = static_cast<double>(token[0] == '-' ? -magnitude : magnitude);
  return Status::ok;
}

bool names_infinity_or_nan(std::string_view token) {
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) token.remove_prefix(1);
  auto starts = [&](const char* word) {
    if (token.size() < 3) return false;
    for (std::size_t k = 0; k < 3; ++k)
      if ((token[k] | 0x20) != word[k]) return false;
    return true;
  };
  return starts("nan") || starts("inf");
}

// A real constant: optional sign, digits with an optional decimal point, an optional exponent
// introduced by E, D, e or d. Written into a small local buffer with the exponent letter as 'e'
// so that std::from_chars reads it; names like nan or inf are not numbers here.
Status parse_real(std::string_view token, double& value) {
  char buffer[128];
  if (token.empty() || token.size() >= sizeof buffer) return Status::malformed;
  std::size_t k = 0, n = 0;
  bool negative = false;
  if (token[0] == '+' || token[0] == '-') {
    negative = token[0] == '-';
    ++k;
  }
  bool digits = false, point = false, exponent = false;
  for (; k < token.size(); ++k) {
    const char c = token[k];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point && !exponent) {
      point = true;
    } else if ((c == 'e' || c == 'E' || c == 'd' || c == 'D') && digits && !exponent) {
      exponent = true;
      buffer[n++] = 'e';
      if (k + 1 < token.size() && (token[k + 1] == '+' || token[k + 1] == '-')) buffer[n++] = token[++k];
      if (k + 1 == token.size()) return Status::malformed;  // exponent without digits
      continue;
    } else {
      return Status::malformed;
    }
    buffer[n++] = c;
  }
  if (!digits) return Status::malformed;
  double magnitude = 0.0;
  const auto [end, ec] = std::from_chars(buffer, buffer + n, magnitude);
  if (end != buffer + n) return Status::malformed;
  if (ec == std::errc::result_out_of_range) {
    // Overflow is not a number of the model; underflow reads as the nearest double (zero or
    // subnormal), as a compiler's runtime reads it.
    buffer[n] = '\0';
    magnitude = std::strtod(buffer, nullptr);
    if (!std::isfinite(magnitude)) return Status::out_of_range;
  } else if (ec != std::errc()) {
    return Status::malformed;
  }
  value = negative ? -magnitude : magnitude;
  return Status::ok;
}

}  // namespace

ListReader::ListReader(std::unique_ptr<State> state) : state_(std::move(state)) {
  // A UTF-8 byte-order mark left by some editors is not part of the first record.
  if (state_->text.compare(0, 3, "\xEF\xBB\xBF") == 0) state_->pos = 3;
}
ListReader::ListReader(ListReader&&) noexcept = default;
ListReader& ListReader::operator=(ListReader&&) noexcept = default;
ListReader::~ListReader() = default;

ListReader ListReader::open(const std::string& path, const std::string& name) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr)
    throw RunError("cannot open " + name + " (" + path + "): " + std::strerror(errno));
  std::string text;
  char chunk[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (failed) throw RunError("cannot read " + name + " (" + path + "): " + std::strerror(error));
  return from_text(std::move(text), name);
}

ListReader ListReader::from_text(std::string text, const std::string& name) {
  auto state = std::make_unique<State>();
  state->text = std::move(text);
  state->name = name;
  return ListReader(std::move(state));
}

long ListReader::next_line() const { return state_->line; }

bool ListReader::at_end() const {
  const std::string& text = state_->text;
  for (std::size_t k = state_->pos; k < text.size(); ++k)
    if (!is_blank(text[k]) && text[k] != '\n') return false;
  return true;
}

const std::string& ListReader::name() const { return state_->name; }

void ListReader::read(const char* kinds, std::span<double> values, const std::string& record) {
  State& s = *state_;
  const std::string_view text(s.text);
  const std::size_t count = values.size();
  const long first_line = s.line;

  std::size_t filled = 0;
  std::size_t repeats_left = 0;
  std::string_view repeated;
  long repeated_line = 0;
  bool after_comma = true;  // a comma before any value, or right after another, is a null value

  auto fail = [&](long line, const std::string& what) { throw RunError(where(s.name, record, line) + what); };

  while (filled < count) {
    std::string_view token;
    long token_line = 0;
    if (repeats_left > 0) {
      token = repeated;
      token_line = repeated_line;
      --repeats_left;
    } else {
      // Skip separators up to the next value.
      while (s.pos < text.size()) {
        const char c = text[s.pos];
        if (is_blank(c)) {
          ++s.pos;
        } else if (c == '\n') {
          ++s.pos;
          ++s.line;
        } else if (c == ',') {
          if (after_comma)
            fail(s.line, "empty value (null values are not accepted) after " + std::to_string(filled) + " of " +
                             std::to_string(count) + " values");
          after_comma = true;
          ++s.pos;
        } else {
          break;
        }
      }
      if (s.pos == text.size()) {
        // The file ends on its last line; a final line end does not open another one.
        const long last_line = (!text.empty() && text.back() == '\n') ? std::max(1L, s.line - 1) : s.line;
        if (filled == 0) fail(last_line, "end of file, no values for the record");
        fail(last_line, "end of file after " + std::to_string(filled) + " of " + std::to_string(count) +
                            " values (the record starts on line " + std::to_string(first_line) + ")");
      }
      if (text[s.pos] == '/')
        fail(s.line, "'/' ends the record after " + std::to_string(filled) + " of " + std::to_string(count) +
                         " values");
      const std::size_t start = s.pos;
      while (s.pos < text.size() && !ends_value(text[s.pos])) ++s.pos;
      token = text.substr(start, s.pos - start);
      token_line = s.line;
      after_comma = false;

      // r*value: the value repeated r times.
      if (const std::size_t star = token.find('*'); star != std::string_view::npos) {
        double r = 0.0;
        const std::string_view count_text = token.substr(0, star);
        if (count_text.empty() || count_text[0] == '+' || count_text[0] == '-' ||
            parse_integer(count_text, r) != Status::ok || r < 1.0)
          fail(token_line, quoted(token) + " has no valid repeat count");
        repeated = token.substr(star + 1);
        if (repeated.empty()) fail(token_line, quoted(token) + " repeats an empty value");
        repeated_line = token_line;
        token = repeated;
        repeats_left = static_cast<std::size_t>(r) - 1;
      }
    }

    double value = 0.0;
    if (kinds[filled] == 'i') {
      const Status status = parse_integer(token, value);
      if (status == Status::malformed) fail(token_line, quoted(token) + " is not an integer");
      if (status == Status::out_of_range) fail(token_line, quoted(token) + " is outside the integer range");
    } else {
      const Status status = parse_real(token, value);
      if (status == Status::out_of_range || (status == Status::malformed && names_infinity_or_nan(token)))
        fail(token_line, quoted(token) + " is not a finite number");
      if (status == Status::malformed) fail(token_line, quoted(token) + " is not a number");
    }
    values[filled++] = value;
  }

  // The rest of the line where the record ends is not read: the next record starts on a new line.
  while (s.pos < text.size() && text[s.pos] != '\n') ++s.pos;
  if (s.pos < text.size()) {
    ++s.pos;
    ++s.line;
  }
}

}  // namespace twolayer
