/*
 * Builds the run's manifest as JSON text by hand and rewrites the whole file each time.
 * manifest_head formats the fixed part once, using the Members helper, and drops its closing
 * brace. RunManifest keeps that text, the start and end clocks and a preallocated list of record
 * entries. write_to streams the head, the clocks, the record lists and the status through a fixed
 * 64 KiB buffer into PATH.tmp, then renames it over PATH and over each extra manifest. create must
 * come first: record rewrites the file only while running_ is set, and finish, stop or the
 * destructor end that state.
 */
#include "io/run_manifest.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "io/io_error.hpp"
#include "io/message_text.hpp"
#include "io/version.hpp"

namespace twolayer {
namespace {

// A JSON string: quotes, backslashes and control characters escaped.
std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A JSON number, in the shortest form that reads back to the same double; null when not finite.
std::size_t number(double value, char* at) {
  // Infinities and NaN have no JSON form, so they are written as null. Otherwise std::to_chars
  // with no format gives the shortest text that reads back exactly, and whole values lose their
  // fraction: 12.0 is written 12, which is how step numbers cast to double come out as integers.
  // The caller must leave at least 32 bytes at `at`.
  if (!std::isfinite(value)) {
    std::memcpy(at, "null", 4);
    return 4;
  }
  return static_cast<std::size_t>(std::to_chars(at, at + 32, value).ptr - at);
}

// The string form used for the head, formatted in a stack buffer of the same 32 bytes.
std::string number(double value) {
  char text[32];
  return std::string(text, number(value, text));
}

// A bare file name has an empty parent path, so the working folder "." is taken, which can still
// be opened for fsync.
std::string folder_of(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return folder.empty() ? "." : folder.string();
}

std::string on_off(bool value) { return value ? "\"on\"" : "\"off\""; }
std::string truth(bool value) { return value ? "true" : "false"; }

// One "name": value member per line, joined with commas.
class Members {
 public:
  // The first member starts its own line; each later one starts with a comma and a new line.
  // Members(4) with a then b, closed by object(2), gives "{", a line with a at indent 4 ending in
  // a comma, a line with b, and "}" at indent 2. `value` goes in as given, so callers pass text
  // already in JSON form.
  Members& add(std::string_view name, const std::string& value) {
    text_ += (text_.empty() ? "\n" : ",\n") + std::string(indent_, ' ') + json_string(name) + ": " + value;
    return *this;
  }
  std::string object(int closing_indent) const {
    return "{" + text_ + "\n" + std::string(static_cast<std::size_t>(closing_indent), ' ') + "}";
  }
  explicit Members(std::size_t indent) : indent_(indent) {}

 private:
  std::size_t indent_;
  std::string text_;
};

}  // namespace

std::string manifest_head(const Params& P, double TREF, const ManifestOrigin& origin, const RunSettings& s,
                          const std::vector<RunFile>& files) {
  // Values are passed already formatted: strings through json_string and doubles through number,
  // so a non-finite constant reads null.
  Members parameters(4);
  parameters.add("file", json_string(origin.deck))
      .add("m", std::to_string(P.grid_exponent()))
      .add("N", std::to_string(P.points_x()))
      .add("NDIV", std::to_string(P.NDIV))
      .add("NSTEP", std::to_string(origin.steps))
      .add("TREF", number(TREF))
      .add("DT", number(P.DT))
      .add("HUPPER", number(P.HUPPER))
      .add("HLOWER", number(P.HLOWER))
      .add("RHOR", number(P.RHOR));

  std::string fields, probes;
  // Only the NetCDF fields switched on are named, joined by commas without brackets. The probe
  // lists are built the same way, and the brackets are added with the member.
  for (const auto& [on, name] : {std::pair{s.netcdf_options.potentials, "potentials"},
                                 std::pair{s.netcdf_options.interface_spectrum, "interface_spectrum"}})
    if (on) fields += (fields.empty() ? "" : ", ") + json_string(name);
  for (const double x : s.probes) probes += (probes.empty() ? "" : ", ") + number(x);
  std::string probes_y;
  for (const double y : s.probes_y) probes_y += (probes_y.empty() ? "" : ", ") + number(y);
  const Forcing& f = s.forcing;
  Members options(4);
  // window reads "on" for the classic window, "sponge" when only the sponge is on, and "off"
  // otherwise. The wavemaker's text is empty when the wavemaker is off.
  options.add("points", std::to_string(s.points))
      .add("points_y", std::to_string(s.points_y))
      .add("length_y", number(s.length_y))
      .add("threads", std::to_string(s.threads))
      .add("initial", json_string(s.initial))
      .add("order", std::to_string(s.order))
      .add("scheme", json_string(s.scheme))
      .add("stream", number(f.USTRM))
      .add("omega", number(f.OMEGA))
      .add("source_strength", number(f.QSRC))
      .add("source_x", number(f.XSRC))
      .add("source_z", number(f.YSRC))
      .add("window", json_string(s.window ? "on" : s.sponge.on ? "sponge" : "off"))
      .add("sponge_width", number(s.sponge.width))
      .add("sponge_rate", number(s.sponge.rate))
      .add("filter", json_string(filter_shape_name(s.filter.shape)))
      .add("filter_cut", number(s.filter.cut))
      .add("interfacial_tension", number(s.interfacial_tension))
      .add("energy", truth(s.energy))
      .add("budget", truth(s.budget))
      .add("probe", "[" + probes + "]")
      .add("probe_y", "[" + probes_y + "]")
      .add("sponge_y", truth(s.sponge.across))
      .add("wavemaker", json_string(s.wavemaker.on ? wavemaker_text(s.wavemaker) : ""))
      .add("wavemaker_x", number(s.wavemaker.x))
      .add("wavemaker_width", number(s.wavemaker.width))
      .add("wavemaker_heading", number(s.wavemaker.heading))
      .add("wavemaker_spectrum", json_string(s.wavemaker.spectrum))
      .add("text", on_off(s.text))
      .add("netcdf", json_string(s.netcdf))
      .add("netcdf_fields", "[" + fields + "]")
      .add("netcdf_sync", std::to_string(s.netcdf_options.sync_every))
      .add("netcdf_deflate", std::to_string(s.netcdf_options.deflate))
      .add("output_every", std::to_string(s.output_every))
      .add("output_interval", number(s.output_interval))
      .add("steps", std::to_string(s.steps))
      .add("restart", json_string(s.restart))
      .add("save_state", json_string(s.save_state))
      .add("save_every", std::to_string(s.save_every))
      .add("save_keep", std::to_string(s.save_keep))
      .add("manifest", json_string(s.manifest));

  std::string written;
  // Only files the run writes are listed, each as one object on its own line.
  for (const RunFile& file : files) {
    if (file.use != FileUse::written) continue;
    written += std::string(written.empty() ? "\n" : ",\n") + "    {\"name\": " + json_string(file.name) +
               ", \"path\": " + json_string(file.path);
    // A file whose records begin later than the run's start (made afresh by a continuation that
    // appends to the earlier part's other files) says after which step.
    for (const auto& [name, step] : origin.from_steps)
      if (name == file.name && step != origin.start.step) written += ", \"from_step\": " + std::to_string(step);
    written += "}";
  }

  Members schedule(4);
  // A positive model-time interval takes precedence over the step count, so only one of the two is
  // written.
  if (s.output_interval > 0.0)
    schedule.add("interval", number(s.output_interval));
  else
    schedule.add("every", std::to_string(s.output_every));
  // The run's last step is recorded whatever the schedule; the initial state is the NetCDF file's
  // first grid record (the text units start with the first recorded step).
  schedule.add("last_step", "true").add("initial_state", truth(!s.netcdf.empty() && origin.initial_state));

  Members head(2);
  head.add("format", "1")
      .add("program", json_string("twolayer"))
      .add("version", json_string(version()))
      .add("deck", parameters.object(2))
      .add("options", options.object(2))
      .add("files", "[" + written + "\n  ]")
      .add("schedule", schedule.object(2));
  // object(0) ends with a line end and the closing brace, which the two pop_back calls remove.
  // write_to continues the same object with the start, end, records and status members and closes
  // it itself.
  std::string text = head.object(0);
  text.pop_back();  // the closing brace: the records, the end and the status follow
  text.pop_back();  // its line end
  return text;
}

// A refresh_every of 0 is raised to 1. end_ starts equal to start, so a manifest written before
// any record shows no steps taken.
RunManifest::RunManifest(const std::string& path, std::string head, const Clock& start, std::size_t capacity,
                         std::size_t refresh_every, const ManifestRecords& earlier, std::vector<std::string> also)
    : path_(path),
      temporary_(path + ".tmp"),
      also_(std::move(also)),
      head_(std::move(head)),
      start_(start),
      end_(start),
      refresh_every_(std::max<std::size_t>(1, refresh_every)),
      buffer_(std::size_t{1} << 16) {
  // Each extra manifest gets its own temporary beside it, in the same order as also_, for write().
  for (const std::string& other : also_) also_temporaries_.push_back(other + ".tmp");
  // The list is reserved for the earlier parts' records plus `capacity`, so record never
  // reallocates. Once the list is full, further records are left out of it while end_ still
  // advances.
  entries_.reserve(earlier.steps.size() + capacity);
  for (std::size_t i = 0; i < earlier.steps.size(); ++i)
    entries_.push_back({earlier.steps[i], earlier.start_times[i], earlier.times[i]});
}

std::size_t RunManifest::record_bytes() { return sizeof(Entry); }

// A run that ends with the manifest still saying "running" failed before its loop could say so.
RunManifest::~RunManifest() {
  if (running_) stop(end_, "failed", {});
  ::unlink(temporary_.c_str());
  for (const std::string& other : also_temporaries_) ::unlink(other.c_str());
}

void RunManifest::create() {
  // running_ is set only after the first write succeeds, so if that write throws, the destructor
  // does not write a "failed" status.
  write("running", {});
  running_ = true;
}

void RunManifest::record(const Clock& clock, double start_time) {
  if (entries_.size() < entries_.capacity()) entries_.push_back({clock.step, start_time, clock.time});
  end_ = clock;
  // Rewritten after refresh_every_ new records, and at least an eighth of the list new: the
  // rewrites of a long run cost a few times the list, not its square.
  const std::size_t fresh = entries_.size() - written_;
  // With refresh_every_ 10, 360 records on disk and 400 in the list, fresh is 40, below 400 / 8 =
  // 50, so there is no rewrite. At 411 records fresh is 51 and 411 / 8 is 51, so the file is
  // rewritten, without fsync.
  if (running_ && fresh >= refresh_every_ && fresh >= entries_.size() / 8) write("running", {}, false);
}

void RunManifest::finish(const Clock& end) {
  end_ = end;
  // running_ is cleared before the write, so the destructor does not overwrite this status with
  // "failed" even if the write throws.
  running_ = false;
  write("finished", {});
}

void RunManifest::stop(const Clock& end, std::string_view status, std::string_view message) noexcept {
  // Every exception from the write is swallowed, since stop also runs from the destructor.
  try {
    end_ = end;
    running_ = false;
    write(status, message);
  } catch (...) {  // the run is ending with its own message already
  }
}

void RunManifest::write(std::string_view status, std::string_view message, bool durable) {
  // The main manifest comes first, then each of also_ with the same text. written_ advances only
  // once every file has been replaced, so after a throw the next record counts those entries as
  // fresh again.
  write_to(path_, temporary_, status, message, durable);
  for (std::size_t i = 0; i < also_.size(); ++i) write_to(also_[i], also_temporaries_[i], status, message, durable);
  written_ = entries_.size();
}

void RunManifest::write_to(const std::string& path, const std::string& temporary, std::string_view status,
                           std::string_view message, bool durable) {
  // The temporary is truncated and written whole. The manifest itself changes only through the
  // rename at the end, so a reader finds either the earlier complete text or the new one.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    throw RunError("cannot write the run's manifest " + path_text(path) + " (as " + path_text(temporary) +
                   "): " + std::strerror(errno));
  std::size_t used = 0;
  bool failed = false;
  int error = 0;
  // flush writes out the buffered bytes, retrying on EINTR and treating a zero-byte write as
  // ENOSPC. After the first failure it only empties the buffer, so formatting runs to the end and
  // that first error is reported once, below.
  const auto flush = [&] {
    std::size_t done = 0;
    while (done < used && !failed) {
      const ssize_t n = ::write(fd, buffer_.data() + done, used - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed = true;
        error = n < 0 ? errno : ENOSPC;
      } else {
        done += static_cast<std::size_t>(n);
      }
    }
    used = 0;
  };
  // put copies text in buffer-sized pieces and flushes whenever the buffer is full, so text longer
  // than the buffer, such as a long head, still goes through.
  const auto put = [&](std::string_view text) {
    while (!text.empty()) {
      if (used == buffer_.size()) flush();
      const std::size_t n = std::min(text.size(), buffer_.size() - used);
      std::memcpy(buffer_.data() + used, text.data(), n);
      used += n;
      text.remove_prefix(n);
    }
  };
  const auto put_number = [&](double value) {
    // A number takes at most 32 bytes, so 40 free bytes hold one without splitting it.
    if (buffer_.size() - used < 40) flush();
    used += number(value, buffer_.data() + used);
  };
  // Writes one member holding a value from each entry, so the three lists each have records.count
  // numbers, in record order.
  const auto put_list = [&](std::string_view name, auto value) {
    put(",\n    \"");
    put(name);
    put("\": [");
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (i > 0) put(", ");
      put_number(value(entries_[i]));
    }
    put("]");
  };

  // The head's last member has no trailing comma, so the members added here each begin with one.
  put(head_);
  put(",\n  \"start\": {\"step\": ");
  put_number(start_.step);
  put(", \"time\": ");
  put_number(start_.time);
  put("},\n  \"end\": {\"step\": ");
  put_number(end_.step);
  put(", \"time\": ");
  put_number(end_.time);
  put("},\n  \"records\": {\n    \"count\": ");
  put_number(static_cast<double>(entries_.size()));
  put_list("steps", [](const Entry& e) { return static_cast<double>(e.step); });
  put_list("start_times", [](const Entry& e) { return e.start_time; });
  put_list("times", [](const Entry& e) { return e.end_time; });
  put("\n  },\n  \"status\": \"");
  put(status);
  put("\"");
  if (!message.empty()) {
    put(",\n  \"message\": ");
    put(json_string(message));  // at a stop only, outside the steps
  }
  put("\n}\n");
  // Bytes left in the buffer are written before the sync and the close. Of write, fsync and close,
  // the first error is the one reported.
  flush();
  if (!failed && durable && ::fsync(fd) != 0) failed = true, error = errno;
  if (::close(fd) != 0 && !failed) failed = true, error = errno;
  // After a failure the temporary is not renamed, so the manifest on disk keeps its previous text.
  if (failed)
    throw RunError("cannot write the run's manifest " + path_text(path) + " (as " + path_text(temporary) +
                   "): " + std::strerror(error));
  if (::rename(temporary.c_str(), path.c_str()) != 0)
    throw RunError("cannot replace the run's manifest " + path_text(path) + ": " + std::strerror(errno));
  // Non-durable rewrites stop after the rename and leave write-back to the system.
  if (!durable) return;
  const std::string folder = folder_of(path);
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);  // the rename itself on disk; a folder that refuses fsync loses nothing else
    ::close(dir);
  }
}

}  // namespace twolayer
