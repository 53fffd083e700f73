#include "bvp/series_terms.hpp"

#include <algorithm>

#include "spectral/indexing.hpp"
#include "spectral/real_pairs.hpp"
#include "spectral/real_transform.hpp"
#include "spectral/vector_kernels.hpp"

namespace twolayer::series {
namespace {

TWOLAYER_VECTOR_CLONES void scale_modes(int begin, int end, double factor, int d, bool times_i, const double* k,
                                        const double* X, double* __restrict T) {
  for (int i = begin; i < end; ++i) {
    const double f = factor * integer_power(k[i], d);
    // times i: (re, im) -> (-im, re)
    T[2 * i] = times_i ? -f * X[2 * i + 1] : f * X[2 * i];
    T[2 * i + 1] = times_i ? f * X[2 * i] : f * X[2 * i + 1];
  }
}

TWOLAYER_VECTOR_CLONES void directional_scale_modes(int begin, int end, double factor, int d, const double* along,
                                                    const double* k, const double* X, double* __restrict T) {
  for (int i = begin; i < end; ++i) {
    const double f = factor * along[i] * integer_power(k[i], d);
    T[2 * i] = -f * X[2 * i + 1];
    T[2 * i + 1] = f * X[2 * i];
  }
}

// dest(j) += sign e(j) v(j), with v every other double (the real or the imaginary parts of a
// synthesised pair); without e, dest(j) += sign v(j).
TWOLAYER_VECTOR_CLONES void add_product(int n, double sign, const double* v, const double* e, double* __restrict dest) {
  if (e == nullptr) {
    for (int j = 0; j < n; ++j) dest[j] += sign * v[2 * j];
  } else {
    for (int j = 0; j < n; ++j) dest[j] += sign * e[j] * v[2 * j];
  }
}

// The same with v the grid values of one field in order.
TWOLAYER_VECTOR_CLONES void add_product_in_order(int n, double sign, const double* v, const double* e,
                                                 double* __restrict dest) {
  if (e == nullptr) {
    for (int j = 0; j < n; ++j) dest[j] += sign * v[j];
  } else {
    for (int j = 0; j < n; ++j) dest[j] += sign * e[j] * v[j];
  }
}

const double* power_or_null(Columns<const double> ELEVPOW, int n) {
  return n == 0 ? nullptr : ELEVPOW.column(n).data();
}

}  // namespace

void scaled_modes(const Params& P, double factor, int d, bool times_i, std::span<const double> k,
                  std::span<const cplx> X, std::span<cplx> T) {
  for_each_kept_range(P, [&](int begin, int end) {
    scale_modes(begin, end, factor, d, times_i, k.data(), interleaved(X), interleaved(T));
  });
}

void directional_modes(const Params& P, double factor, int d, std::span<const double> along, std::span<const double> k,
                       std::span<const cplx> X, std::span<cplx> T) {
  for_each_kept_range(P, [&](int begin, int end) {
    directional_scale_modes(begin, end, factor, d, along.data(), k.data(), interleaved(X), interleaved(T));
  });
}

GridProducts::GridProducts(const Params& P, Columns<const double> ELEVPOW, Workspace& ws)
    : P_(P), fft_(ws.fft), ELEVPOW_(ELEVPOW), frame_(ws), term_(frame_.take()), first_(frame_.take()), second_(frame_.take()) {}

void GridProducts::accumulate(const double* values, const Pending& p) const {
  add_product(P_.points(), p.sign, values, power_or_null(ELEVPOW_, p.n), p.dest.data());
}

void GridProducts::add(std::span<double> DEST, int n, double sign) {
  if (!waiting_) {
    std::swap(term_, first_);  // the term waits in first_; the next one is written elsewhere
    pending_ = {DEST, n, sign};
    waiting_ = true;
    return;
  }
  synthesise_real_parts(P_, fft_, first_, term_, second_);
  const double* grid = interleaved(second_);
  accumulate(grid, pending_);
  accumulate(grid + 1, {DEST, n, sign});
  waiting_ = false;
}

void GridProducts::finish() {
  if (!waiting_) return;
  // A term left without a partner: its real part through a transform of half the length (its
  // Hermitian part into term_, the grid into second_, the transform's room in first_).
  const int n = P_.points();
  hermitian_part(P_, first_, term_);
  const auto grid = first_real_grid(second_, n);
  synthesise_real(P_, fft_, term_, grid, first_);
  add_product_in_order(n, pending_.sign, grid.data(), power_or_null(ELEVPOW_, pending_.n), pending_.dest.data());
  waiting_ = false;
}

void analyse_into(const Params& P, FourierTransform& T, std::span<double> GRID, std::span<cplx> DATUM) {
  clear_band(P, DATUM);
  analyse_real(P, T, GRID, DATUM);
}

std::span<double> first_real_grid(std::span<cplx> work, int n) {
  return std::span<double>(reinterpret_cast<double*>(work.data()), static_cast<std::size_t>(n));
}
std::span<double> second_real_grid(std::span<cplx> work, int n) {
  return std::span<double>(reinterpret_cast<double*>(work.data()) + n, static_cast<std::size_t>(n));
}

}  // namespace twolayer::series
