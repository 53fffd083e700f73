/*
 * Reads the JSON manifest an earlier run left behind and turns it into an EarlierManifest, or into
 * a one-sentence reason why not. read_earlier_manifest stats and sizes the file and loads it
 * whole. JsonReader then parses it into a Json tree, and manifest_of checks that tree's shape into
 * the struct. Both throw Malformed, which read_earlier_manifest catches and turns into `problem`.
 * manifests_of_these_files applies the same reader to candidate paths, using same_file to drop the
 * run's own manifest and duplicates, and keeps those that list a file the run writes.
 */
#include "io/manifest_reading.hpp"

#include <sys/stat.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

namespace twolayer {
namespace {

namespace fs = std::filesystem;

// A JSON value, as much of one as a manifest holds.
struct Json {
  // Only the field matching kind carries meaning; the others keep their defaults.
  enum Kind { null, boolean, number, string, array, object } kind = null;
  bool truth = false;
  double value = 0.0;
  std::string text;
  std::vector<Json> items;
  // An object's members: keys[i] names values[i] (two vectors, since a pair cannot hold the
  // incomplete Json).
  std::vector<std::string> keys;
  std::vector<Json> values;

  // A linear search that returns the first of duplicate keys. It gives nullptr for a non-object,
  // so callers can test kind and presence with one check.
  const Json* member(std::string_view name) const {
    if (kind != object) return nullptr;
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == name) return &values[i];
    return nullptr;
  }
};

// Thrown by the parser and the shape checks alike; read_earlier_manifest catches it and passes
// reason on as `problem`.
struct Malformed {
  std::string reason;
};

// A recursive-descent reader of RFC 8259 JSON, with the nesting bounded: a manifest is three levels
// deep, and a file nested deeper is not one (and would otherwise exhaust the stack).
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  // Requires nothing but whitespace after the one value. For "{} x", the object ends at byte 2 and
  // skip_space stops at index 3, so the error says "at byte 4".
  Json document() {
    Json v = value(0);
    skip_space();
    if (at_ != text_.size()) fail("text after the end of the JSON value");
    return v;
  }

 private:
  // The root is parsed at depth 0 and each container adds one, so a value at depth 9 is refused.
  static constexpr int kDeepest = 8;

  // at_ is zero-based; the message counts bytes from 1.
  [[noreturn]] void fail(const std::string& what) const {
    throw Malformed{what + " at byte " + std::to_string(at_ + 1)};
  }
  void skip_space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t'))
      ++at_;
  }
  // Skips whitespace even when the character does not match, which leaves at_ past it.
  bool take(char c) {
    skip_space();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  void expect(char c) {
    if (!take(c)) fail(std::string("'") + c + "' expected");
  }
  // Does not skip whitespace itself; value has already done so.
  bool word(std::string_view w) {
    if (text_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }

  Json value(int depth) {
    if (depth > kDeepest) fail("values nested deeper than a manifest's");
    skip_space();
    if (at_ >= text_.size()) fail("the text ends where a value is expected");
    Json v;
    const char c = text_[at_];
    if (c == '{') {
      ++at_;
      v.kind = Json::object;
      if (take('}')) return v;
      do {
        skip_space();
        // take(',') and the opening brace skip nothing after themselves, so whitespace before the
        // key has to be skipped here.
        std::string key = string_text();
        expect(':');
        Json member = value(depth + 1);
        v.keys.push_back(std::move(key));
        v.values.push_back(std::move(member));
      } while (take(','));
      expect('}');
    } else if (c == '[') {
      ++at_;
      v.kind = Json::array;
      if (take(']')) return v;
      // A trailing comma fails: in "[1,]" the value after the comma starts at ']', falls through
      // to number_value and is refused as not a finite number.
      do v.items.push_back(value(depth + 1));
      while (take(','));
      expect(']');
    } else if (c == '"') {
      v.kind = Json::string;
      v.text = string_text();
    } else if (word("true")) {
      v.kind = Json::boolean;
      v.truth = true;
    } else if (word("false")) {
      v.kind = Json::boolean;
    } else if (word("null")) {
      v.kind = Json::null;
    } else {
      v.kind = Json::number;
      v.value = number_value();
    }
    return v;
  }

  // Consumes the longest run of number characters, then requires from_chars to use all of it. A
  // leading '+' (which from_chars rejects) is refused, and so is "1e400", which is out of range.
  // On failure at_ is reset so the error points at the number's first byte.
  double number_value() {
    const std::size_t begin = at_;
    while (at_ < text_.size() && std::string_view("+-0123456789.eE").find(text_[at_]) != std::string_view::npos) ++at_;
    double v = 0.0;
    const auto [end, error] = std::from_chars(text_.data() + begin, text_.data() + at_, v);
    if (at_ == begin || error != std::errc() || end != text_.data() + at_ || !std::isfinite(v)) {
      at_ = begin;
      fail("not a finite number");
    }
    return v;
  }

  // Expects at_ on the opening quote. Bytes from 0x20 up are copied unchanged; raw control bytes
  // are refused, as JSON requires.
  std::string string_text() {
    if (at_ >= text_.size() || text_[at_] != '"') fail("'\"' expected");
    ++at_;
    std::string out;
    while (true) {
      if (at_ >= text_.size()) fail("the text ends inside a string");
      const char c = text_[at_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) fail("a control character inside a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) fail("the text ends inside a string");
      const char e = text_[at_++];
      switch (e) {
        case '"': case '\\': case '/': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned code = 0;
          const auto [end, error] = std::from_chars(text_.data() + at_, text_.data() + std::min(at_ + 4, text_.size()),
                                                    code, 16);
          if (error != std::errc() || end != text_.data() + at_ + 4) fail("a bad \\u escape");
          at_ += 4;
          if (code >= 0x80) fail("a character beyond ASCII escaped");  // the program escapes control characters only
          out += static_cast<char>(code);
          break;
        }
        default: fail("a bad escape in a string");
      }
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// `where` prefixes the name in the message: where "deck." and name "file" give "its deck.file is
// missing or not of its kind".
const Json& required(const Json& parent, std::string_view name, Json::Kind kind, std::string_view where) {
  const Json* v = parent.member(name);
  if (v == nullptr || v->kind != kind)
    throw Malformed{"its " + std::string(where) + std::string(name) + " is missing or not of its kind"};
  return *v;
}

// A step: a whole number in 0 .. INT_MAX.
int whole_step(const Json& v, std::string_view what) {
  // The range and whole-number tests are done in double before the cast, so the cast is always in
  // range. 3.5, -1 and 2147483648 are refused.
  if (v.kind != Json::number || v.value < 0.0 || v.value > INT_MAX || v.value != std::floor(v.value))
    throw Malformed{"its " + std::string(what) + " is not a step (a whole number from 0 to " + std::to_string(INT_MAX) +
                    ")"};
  return static_cast<int>(v.value);
}

// Reads name.time as any number and name.step as a whole step; messages name the member as, for
// example, "start.step".
Clock clock_of(const Json& parent, std::string_view name) {
  const Json& c = required(parent, name, Json::object, "");
  const Json& time = required(c, "time", Json::number, std::string(name) + ".");
  return Clock{whole_step(required(c, "step", Json::number, std::string(name) + "."), std::string(name) + ".step"),
               time.value};
}

EarlierManifest manifest_of(const Json& root) {
  // The identity is checked before anything else, so JSON from another program gets this one
  // sentence rather than a complaint about its first missing member.
  if (root.kind != Json::object) throw Malformed{"it is not a JSON object"};
  const Json* format = root.member("format");
  const Json* program = root.member("program");
  if (format == nullptr || format->kind != Json::number || format->value != 1.0 || program == nullptr ||
      program->kind != Json::string || program->text != "twolayer")
    throw Malformed{"it is not a manifest of format 1 of twolayer"};
  EarlierManifest m;
  m.deck_file = required(required(root, "deck", Json::object, ""), "file", Json::string, "deck.").text;
  m.start = clock_of(root, "start");
  m.end = clock_of(root, "end");
  m.status = required(root, "status", Json::string, "").text;
  const Json& schedule = required(root, "schedule", Json::object, "");
  m.initial_state = required(schedule, "initial_state", Json::boolean, "schedule.").truth;
  for (const Json& f : required(root, "files", Json::array, "").items) {
    if (f.kind != Json::object) throw Malformed{"an entry of its files is not an object"};
    // from_step is optional; when it is absent, the file's records are taken to start after the
    // run's start step.
    const Json* from = f.member("from_step");
    m.files.push_back({required(f, "name", Json::string, "files' ").text,
                       required(f, "path", Json::string, "files' ").text,
                       from != nullptr ? whole_step(*from, "files' from_step") : m.start.step});
  }
  // A run that writes no record file has no records member.
  if (const Json* records = root.member("records")) {
    const Json& steps = required(*records, "steps", Json::array, "records.");
    const Json& starts = required(*records, "start_times", Json::array, "records.");
    const Json& times = required(*records, "times", Json::array, "records.");
    const int count = whole_step(required(*records, "count", Json::number, "records."), "records.count");
    // count must equal the length of all three parallel lists.
    if (steps.items.size() != static_cast<std::size_t>(count) || starts.items.size() != steps.items.size() ||
        times.items.size() != steps.items.size())
      throw Malformed{"its record lists differ in length"};
    for (std::size_t i = 0; i < steps.items.size(); ++i) {
      const int step = whole_step(steps.items[i], "records.steps");
      // Steps must rise strictly, starting above start.step, and none may pass end.step. With
      // start 0 and end 10, [1, 5, 10] passes, while [0, 3] and [5, 5] are refused.
      if (step <= (i == 0 ? m.start.step : m.records.steps.back()) || step > m.end.step)
        throw Malformed{"its recorded steps are not increasing from its start to its end"};
      if (starts.items[i].kind != Json::number || times.items[i].kind != Json::number)
        throw Malformed{"its record times are not numbers"};
      m.records.steps.push_back(step);
      m.records.start_times.push_back(starts.items[i].value);
      m.records.times.push_back(times.items[i].value);
    }
  }
  return m;
}

// Where a path as a run saw it (relative ones from the working directory) leads.
fs::path resolved(const std::string& path) {
  // Uses the absolute path when it can be formed, otherwise the path as given. weakly_canonical
  // resolves symlinks in the part that exists; if that fails, the lexically normalised absolute
  // path is used.
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  const fs::path canonical = fs::weakly_canonical(ec ? fs::path(path) : absolute, ec);
  return ec ? absolute.lexically_normal() : canonical;
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  // When both files exist, their identity on disk decides, and an error counts as different.
  // Otherwise the resolved paths are compared, so a file yet to be made matches by location.
  if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec) && !ec;
  return resolved(a) == resolved(b);
}

}  // namespace

bool names_one_file(const std::string& a, const std::string& b) { return same_file(a, b); }

// Returns the first entry with that name, or nullptr.
const ManifestFile* EarlierManifest::file_named(const std::string& name) const {
  for (const ManifestFile& f : files)
    if (f.name == name) return &f;
  return nullptr;
}

std::optional<EarlierManifest> read_earlier_manifest(const std::string& path, std::string& problem) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    problem = "there is none";
    return std::nullopt;
  }
  // A manifest is a few kilobytes and some 40 bytes a record; a larger file or another kind of file
  // is not one.
  constexpr off_t kLargest = off_t{1} << 31;
  if (!S_ISREG(info.st_mode) || info.st_size > kLargest) {
    problem = "it is not a regular file of a manifest's size";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // Streaming a buffer that yields no characters sets failbit, so an empty file is reported as
  // unreadable.
  if (!in || !(text << in.rdbuf())) {
    problem = "it cannot be read";
    return std::nullopt;
  }
  // Only Malformed and bad_alloc are turned into `problem`; any other exception reaches the
  // caller.
  try {
    return manifest_of(JsonReader(text.str()).document());
  } catch (const Malformed& m) {
    problem = m.reason;
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    problem = "it is too large to read";
    return std::nullopt;
  }
}

std::vector<std::string> manifests_of_these_files(const std::vector<std::string>& candidates,
                                                  const std::vector<RunFile>& files, const std::string& own) {
  std::vector<std::string> listing;
  for (const std::string& candidate : candidates) {
    // Empty paths are skipped, and so is any path that names the run's own manifest.
    if (candidate.empty() || same_file(candidate, own)) continue;
    bool seen = false;
    // Compares only with candidates already accepted, so two paths to one manifest are listed
    // once.
    for (const std::string& earlier : listing) seen = seen || same_file(earlier, candidate);
    if (seen) continue;
    std::string problem;
    const std::optional<EarlierManifest> m = read_earlier_manifest(candidate, problem);
    if (!m) continue;  // not a manifest: nothing that a reader would take for this run's
    bool lists = false;
    // Only files this run writes count; a manifest that lists files the run only reads is not
    // kept.
    for (const ManifestFile& listed : m->files)
      for (const RunFile& file : files)
        lists = lists || (file.use == FileUse::written && same_file(listed.path, file.path));
    if (lists) listing.push_back(candidate);
  }
  return listing;
}

}  // namespace twolayer
