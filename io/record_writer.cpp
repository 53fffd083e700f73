#include "io/record_writer.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "io/io_error.hpp"
#include "io/message_text.hpp"

namespace twolayer {
namespace {

// The longest shortest round-trip text of a double: a sign, 17 digits, the point and "e-308".
constexpr std::size_t kRealWidth = 24;
// Room for the widest item: the separating blank, "(", two reals, "," and ")"; a long (20
// characters at most) fits as well.
constexpr std::size_t kItemRoom = 1 + 1 + kRealWidth + 1 + kRealWidth + 1;

// The shortest text that reads back to the same double, exactly as std::to_chars writes it (the
// fixed or the scientific form, whichever is shorter). The callers made room for kRealWidth
// characters before `end`, so the result always fits.
char* write_real(char* out, char* end, double value) { return std::to_chars(out, end, value).ptr; }

}  // namespace

RecordWriter::RecordWriter(std::string path, std::string name) : path_(std::move(path)), name_(std::move(name)) {
  buffer_.resize(4096);
}

RecordWriter::~RecordWriter() {
  // An orderly run calls close() and sees its errors; here only the descriptor is released.
  if (file_ != nullptr) std::fclose(file_);
}

void RecordWriter::reserve(std::size_t values) {
  const std::size_t needed = (values + 1) * kItemRoom;
  if (buffer_.size() < needed) buffer_.resize(needed);
}

void RecordWriter::create() { open_if_needed(); }

void RecordWriter::append() {
  mode_ = "a";
  open_if_needed();
}

void RecordWriter::open_if_needed() {
  if (file_ != nullptr) return;
  file_ = std::fopen(path_.c_str(), mode_);
  if (file_ == nullptr)
    throw RunError((*mode_ == 'a' ? "cannot append to " : "cannot create ") + name_ + " (" + path_text(path_) +
                   "): " + std::strerror(errno));
  // Records are assembled in buffer_ and handed over whole: an unbuffered stream makes every
  // write reach the system at once, so a failure is reported at the record that caused it.
  std::setvbuf(file_, nullptr, _IONBF, 0);
}

namespace {

// Room for one more item; grows only when reserve() was not told enough.
char* room(std::vector<char>& buffer, std::size_t used) {
  if (buffer.size() - used < kItemRoom) buffer.resize(2 * buffer.size() + kItemRoom);
  return buffer.data() + used;
}

}  // namespace

RecordWriter& RecordWriter::put(long value) {
  char* out = room(buffer_, used_);
  char* const begin = out;
  if (!at_record_start_) *out++ = ' ';
  out = std::to_chars(out, begin + kItemRoom, value).ptr;
  used_ += static_cast<std::size_t>(out - begin);
  at_record_start_ = false;
  return *this;
}

RecordWriter& RecordWriter::put(double value) {
  char* out = room(buffer_, used_);
  char* const begin = out;
  char* const end = buffer_.data() + buffer_.size();
  if (!at_record_start_) *out++ = ' ';
  out = write_real(out, end, value);
  used_ += static_cast<std::size_t>(out - begin);
  at_record_start_ = false;
  return *this;
}

RecordWriter& RecordWriter::put(std::complex<double> value) {
  char* out = room(buffer_, used_);
  char* const begin = out;
  char* const end = buffer_.data() + buffer_.size();
  if (!at_record_start_) *out++ = ' ';
  *out++ = '(';
  out = write_real(out, end, value.real());
  *out++ = ',';
  out = write_real(out, end, value.imag());
  *out++ = ')';
  used_ += static_cast<std::size_t>(out - begin);
  at_record_start_ = false;
  return *this;
}

namespace {

// Room for `items` more items; grows only when reserve() was not told enough.
char* room_for(std::vector<char>& buffer, std::size_t used, std::size_t items) {
  const std::size_t needed = items * kItemRoom + kItemRoom;
  if (buffer.size() - used < needed) buffer.resize(used + 2 * needed);
  return buffer.data() + used;
}

}  // namespace

RecordWriter& RecordWriter::put(std::span<const double> values) {
  if (values.empty()) return *this;
  char* out = room_for(buffer_, used_, values.size());
  char* const begin = out;
  char* const end = buffer_.data() + buffer_.size();
  if (!at_record_start_) *out++ = ' ';
  for (double value : values) {
    out = write_real(out, end, value);
    *out++ = ' ';
  }
  used_ += static_cast<std::size_t>(out - 1 - begin);  // without the last blank
  at_record_start_ = false;
  return *this;
}

RecordWriter& RecordWriter::put(std::span<const std::complex<double>> values) {
  if (values.empty()) return *this;
  char* out = room_for(buffer_, used_, values.size());
  char* const begin = out;
  char* const end = buffer_.data() + buffer_.size();
  if (!at_record_start_) *out++ = ' ';
  for (const std::complex<double>& value : values) {
    *out++ = '(';
    out = write_real(out, end, value.real());
    *out++ = ',';
    out = write_real(out, end, value.imag());
    *out++ = ')';
    *out++ = ' ';
  }
  used_ += static_cast<std::size_t>(out - 1 - begin);  // without the last blank
  at_record_start_ = false;
  return *this;
}

RecordWriter& RecordWriter::put_text(std::string_view text) {
  const std::size_t needed = text.size() + 1;
  if (buffer_.size() - used_ < needed + kItemRoom) buffer_.resize(2 * buffer_.size() + needed + kItemRoom);
  if (!at_record_start_) buffer_[used_++] = ' ';
  std::memcpy(buffer_.data() + used_, text.data(), text.size());
  used_ += text.size();
  at_record_start_ = false;
  return *this;
}

void RecordWriter::end_record() {
  room(buffer_, used_);
  buffer_[used_++] = '\n';
  const std::size_t size = used_;
  used_ = 0;
  at_record_start_ = true;
  open_if_needed();
  errno = 0;
  const std::size_t written = std::fwrite(buffer_.data(), 1, size, file_);
  if (written != size) {
    drop_partial_record(written);
    fail("cannot write");
  }
}

void RecordWriter::drop_partial_record(std::size_t written) const {
  // A full disk or a file-size limit can take part of a record. The stream is unbuffered, so the
  // file position is just past those bytes: cutting the file there leaves only whole records. Only
  // regular files are cut; the reason of the failed write is kept for the message.
  const int error = errno;
  const int fd = ::fileno(file_);
  struct stat info {};
  if (written > 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end >= static_cast<off_t>(written)) (void)!::ftruncate(fd, end - static_cast<off_t>(written));
  }
  errno = error;
}

void RecordWriter::flush() {
  if (file_ == nullptr) return;
  errno = 0;
  if (std::fflush(file_) != 0 || std::ferror(file_) != 0) fail("cannot write");
}

void RecordWriter::close() {
  if (file_ == nullptr) return;
  std::FILE* file = file_;
  file_ = nullptr;
  errno = 0;
  const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
  const int flush_error = errno;
  const bool closed = std::fclose(file) == 0;
  if (!flushed) errno = flush_error;
  if (!flushed || !closed) fail("cannot complete");
}

void RecordWriter::fail(const char* what) const {
  const int error = errno;
  throw RunError(std::string(what) + " " + name_ + " (" + path_text(path_) +
                 "): " + (error != 0 ? std::strerror(error) : "write error"));
}

}  // namespace twolayer
