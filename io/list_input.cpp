#include "io/list_input.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "io/io_error.hpp"
#include "io/message_text.hpp"

namespace twolayer {

// The input is read in chunks into `buffer`; buffer[pos] is the next character. Consumed
// characters are dropped when the next chunk is read, so memory stays at one chunk (plus the
// longest token) however long the input is.
struct ListReader::State {
  std::FILE* file = nullptr;  // null: the input is `buffer` alone
  std::string path;           // for read errors, as messages write it
  std::string buffer;
  std::size_t pos = 0;
  bool ended = false;  // the file has no more bytes
  std::string name;
  long line = 1;         // one-based line of the next character
  long record_line = 1;  // the line where the next record starts
  char last = '\n';      // the last character consumed ('\n' before any)
  std::vector<std::string> texts;  // the values of the last record as written

  ~State() {
    if (file != nullptr) std::fclose(file);
  }

  // The character `ahead` places after the next one, or -1 past the end of the input.
  int peek(std::size_t ahead = 0) {
    while (pos + ahead >= buffer.size() && !ended) refill();
    return pos + ahead < buffer.size() ? static_cast<unsigned char>(buffer[pos + ahead]) : -1;
  }
  void advance() {
    last = buffer[pos++];
    if (last == '\n') ++line;
  }

  void refill() {
    if (file == nullptr) {
      ended = true;
      return;
    }
    constexpr std::size_t kChunk = 1 << 16;
    buffer.erase(0, pos);
    pos = 0;
    const std::size_t kept = buffer.size();
    buffer.resize(kept + kChunk);
    const std::size_t got = std::fread(buffer.data() + kept, 1, kChunk, file);
    buffer.resize(kept + got);
    if (got == 0) {
      const bool failed = std::ferror(file) != 0;
      const int error = errno;
      ended = true;
      if (failed) throw RunError("cannot read " + name + " (" + path + "): " + std::strerror(error));
    }
  }
};

namespace {

// Longer than any number the reader accepts (a real is at most 127 characters).
constexpr std::size_t kLongestToken = 256;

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
  State& s = *state_;
  if (s.peek(0) == 0xEF && s.peek(1) == 0xBB && s.peek(2) == 0xBF) s.pos += 3;
}
ListReader::ListReader(ListReader&&) noexcept = default;
ListReader& ListReader::operator=(ListReader&&) noexcept = default;
ListReader::~ListReader() = default;

ListReader ListReader::open(const std::string& path, const std::string& name) {
  auto state = std::make_unique<State>();
  state->name = name;
  state->path = path_text(path);
  state->file = std::fopen(path.c_str(), "rb");
  if (state->file == nullptr) throw RunError("cannot open " + name + " (" + state->path + "): " + std::strerror(errno));
  return ListReader(std::move(state));  // reads the first chunk: a folder or an unreadable file fails here
}

ListReader ListReader::from_text(std::string text, const std::string& name) {
  auto state = std::make_unique<State>();
  state->buffer = std::move(text);
  state->ended = true;
  state->name = name;
  return ListReader(std::move(state));
}

long ListReader::next_line() const { return state_->record_line; }

bool ListReader::at_end() {
  // Blanks and line ends before the next record are consumed here; the record still starts on the
  // line after the previous one.
  State& s = *state_;
  for (int c = s.peek(); c != -1; c = s.peek()) {
    if (!is_blank(static_cast<char>(c)) && c != '\n') return false;
    s.advance();
  }
  return true;
}

const std::string& ListReader::name() const { return state_->name; }

const std::string& ListReader::text_of(std::size_t index) const { return state_->texts.at(index); }

void ListReader::read(const char* kinds, std::span<double> values, const std::string& record) {
  State& s = *state_;
  const std::size_t count = values.size();
  const long first_line = s.record_line;
  s.texts.assign(count, std::string());

  std::size_t filled = 0;
  std::size_t repeats_left = 0;
  std::string token, repeated;
  long repeated_line = 0;
  bool after_comma = true;  // a comma before any value, or right after another, is a null value

  auto fail = [&](long line, const std::string& what) { throw RunError(where(s.name, record, line) + what); };

  while (filled < count) {
    long token_line = 0;
    bool cut = false;  // the token is longer than any number and was not read to its end
    if (repeats_left > 0) {
      token = repeated;
      token_line = repeated_line;
      --repeats_left;
    } else {
      // Skip separators up to the next value.
      int c = s.peek();
      for (; c != -1; c = s.peek()) {
        if (is_blank(static_cast<char>(c)) || c == '\n') {
          s.advance();
        } else if (c == ',') {
          if (after_comma)
            fail(s.line, "empty value (null values are not accepted) after " + std::to_string(filled) + " of " +
                             std::to_string(count) + " values");
          after_comma = true;
          s.advance();
        } else {
          break;
        }
      }
      if (c == -1) {
        // The file ends on its last line; a final line end does not open another one.
        const long last_line = s.last == '\n' ? std::max(1L, s.line - 1) : s.line;
        if (filled == 0) fail(last_line, "end of file, no values for the record");
        fail(last_line, "end of file after " + std::to_string(filled) + " of " + std::to_string(count) +
                            " values (the record starts on line " + std::to_string(first_line) + ")");
      }
      if (c == '/')
        fail(s.line, "'/' ends the record after " + std::to_string(filled) + " of " + std::to_string(count) +
                         " values");
      token.clear();
      token_line = s.line;
      // A token is read up to kLongestToken characters: no number is that long, and a file of
      // endless bytes (/dev/zero) must not be read whole.
      for (c = s.peek(); c != -1 && !ends_value(static_cast<char>(c)); c = s.peek()) {
        if (token.size() == kLongestToken) {
          cut = true;
          break;
        }
        token.push_back(static_cast<char>(c));
        s.advance();
      }
      after_comma = false;
      if (cut) fail(token_line, quoted(token) + (kinds[filled] == 'i' ? " is not an integer" : " is not a number"));

      // r*value: the value repeated r times.
      if (const std::size_t star = token.find('*'); star != std::string::npos) {
        double r = 0.0;
        const std::string_view count_text = std::string_view(token).substr(0, star);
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
    s.texts[filled] = token;
    values[filled++] = value;
  }

  // The rest of the line where the record ends is not read: the next record starts on a new line.
  // A carriage return followed by more text there means the deck ends its lines with CR alone,
  // which would make the whole deck one line.
  for (int c = s.peek(); c != -1; c = s.peek()) {
    if (c == '\r') {
      const int next = s.peek(1);
      if (next != '\n' && next != -1 && next != '\r')
        fail(s.line, "CR-only line ends are not supported (write the deck with LF or CRLF line ends)");
    }
    s.advance();
    if (c == '\n') break;
  }
  s.record_line = s.line;
}

}  // namespace twolayer
