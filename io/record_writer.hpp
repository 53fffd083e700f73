#pragma once
// List-directed output records: one record per line, values separated by one blank, reals in the
// shortest form that reads back to the same double, complex values as (re,im). Numbers are
// formatted by std::to_chars into a buffer owned by the writer and written in one call per
// record. The file is created on first use (a run that writes nothing creates nothing) and every
// write is checked: a failure throws RunError naming the file, after removing whatever part of the
// failed record reached a regular file, so that the file ends with a whole record.

#include <complex>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace twolayer {

class RecordWriter {
 public:
  // `path` is opened (created or truncated) on the first record; `name` is used in messages.
  RecordWriter(std::string path, std::string name);
  ~RecordWriter();
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  // Reserves the record buffer so that records of up to `values` numbers never allocate.
  void reserve(std::size_t values);

  RecordWriter& put(long value);
  RecordWriter& put(double value);
  RecordWriter& put(std::complex<double> value);
  // Every value of a sequence in turn, as put(value) would, with the room for all of them made
  // once.
  RecordWriter& put(std::span<const double> values);
  RecordWriter& put(std::span<const std::complex<double>> values);
  // Appends pre-formatted text as one item (used for fixed formats).
  RecordWriter& put_text(std::string_view text);
  // Ends the record: appends the line end and writes the buffer.
  void end_record();
  // Creates (or truncates) the file now, before any record: a run makes its whole set of result
  // files afresh before its first step. Throws RunError naming the file when it cannot.
  void create();
  // Opens the file to append to its records (a run continued from a saved state), creating it if
  // it does not exist. Throws RunError naming the file when it cannot.
  void append();
  // Flushes to the operating system and reports any deferred write error.
  void flush();
  // Flushes and closes; throws if the data did not reach the file.
  void close();

  bool is_open() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }

 private:
  void open_if_needed();
  // After a short write of `written` bytes of a record: removes them from a regular file.
  void drop_partial_record(std::size_t written) const;
  // Throws RunError: `what`, the file and the system's reason (errno).
  [[noreturn]] void fail(const char* what) const;
  std::string path_;
  std::string name_;
  std::FILE* file_ = nullptr;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  bool at_record_start_ = true;
  const char* mode_ = "w";
};

}  // namespace twolayer
