#pragma once
// Arrays of shape (extent, columns) stored column after column, as the per-order arrays (column J
// is perturbation order J, or power J of an elevation), the stage arrays (column s is Runge-Kutta
// stage s) and the wavenumber table (column c is quantity c). Columns are numbered from 1, like
// the orders, powers, stages and table columns they stand for.

#include <cassert>
#include <cstddef>
#include <span>
#include <vector>

namespace twolayer {

// A non-owning view; routines take these for every two-dimensional argument.
template <class T>
class Columns {
 public:
  Columns() = default;
  Columns(std::span<T> data, std::size_t extent) : data_(data), extent_(extent) {
    assert(extent > 0 && data.size() % extent == 0);
  }
  // A read-only view of a writable one.
  template <class U>
    requires std::is_same_v<T, const U>
  Columns(const Columns<U>& other) : data_(other.data()), extent_(other.extent()) {}

  std::span<T> column(int j) const {
    assert(j >= 1 && j <= count());
    return data_.subspan(static_cast<std::size_t>(j - 1) * extent_, extent_);
  }
  std::size_t extent() const { return extent_; }
  int count() const { return extent_ == 0 ? 0 : static_cast<int>(data_.size() / extent_); }
  std::span<T> data() const { return data_; }

 private:
  std::span<T> data_;
  std::size_t extent_ = 0;
};

// The owning form, zero-initialised, allocated once and never resized.
template <class T>
class ColumnArray {
 public:
  ColumnArray() = default;
  ColumnArray(std::size_t extent, int count)
      : values_(extent * static_cast<std::size_t>(count)), extent_(extent) {}

  std::span<T> column(int j) { return view().column(j); }
  std::span<const T> column(int j) const { return cview().column(j); }
  Columns<T> view() { return Columns<T>(std::span<T>(values_), extent_); }
  Columns<const T> cview() const { return Columns<const T>(std::span<const T>(values_), extent_); }
  operator Columns<T>() { return view(); }
  operator Columns<const T>() const { return cview(); }
  std::span<T> data() { return values_; }
  std::span<const T> data() const { return values_; }
  std::size_t extent() const { return extent_; }
  int count() const { return extent_ == 0 ? 0 : static_cast<int>(values_.size() / extent_); }

 private:
  std::vector<T> values_;
  std::size_t extent_ = 0;
};

}  // namespace twolayer
