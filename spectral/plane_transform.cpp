#include "spectral/plane_transform.hpp"

#include <fftw3.h>

#include <algorithm>
#include <complex>
#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>

#include "spectral/indexing.hpp"

namespace twolayer {
namespace {

fftw_complex* as_fftw(cplx* a) { return reinterpret_cast<fftw_complex*>(a); }

template <class T>
T* allocate(std::size_t count) {
  void* p = fftw_malloc(count * sizeof(T));
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<T*>(p);
}

// Whether an array may be handed to a plan made on `planned`: FFTW requires the same alignment.
bool same_alignment(const void* a, const void* planned) {
  return fftw_alignment_of(static_cast<double*>(const_cast<void*>(a))) ==
         fftw_alignment_of(static_cast<double*>(const_cast<void*>(planned)));
}

}  // namespace

// Below this many points a transform is too short to share: handing it to other threads costs
// more than they gain (a 256 x 256 order-3 step takes 1.2 times as long on two threads as on one).
constexpr long kSharedFrom = 512L * 512L;

int plane_threads(int nx, int ny, int asked) {
  if (asked > 0) return asked;
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return static_cast<long>(nx) * ny >= kSharedFrom && cores > 0 ? cores : 1;
}

int most_plane_threads() {
  const auto cores = static_cast<int>(std::thread::hardware_concurrency());
  return 4 * std::max(cores, 1);
}

PlaneTransform::PlaneTransform(int nx, int ny, int threads) : nx_(nx), ny_(ny) {
  threads_ = plane_threads(nx, ny, threads);
  const auto n = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
  const auto half = static_cast<std::size_t>(ny) * static_cast<std::size_t>(nx / 2 + 1);
  full_ = allocate<cplx>(n);
  half_ = allocate<cplx>(half);
  real_ = allocate<double>(n);
  // FFTW's planner is shared by the process: made safe for planning from several threads (the
  // record threads plan their own transforms), and told the threads of each plan just before it.
  if (fftw_init_threads() == 0) throw std::runtime_error("FFTW could not start its threads");
  fftw_make_planner_thread_safe();
  fftw_plan_with_nthreads(threads_);
  // Rows: NY transforms of NX contiguous points. Columns: transforms of NY points NX apart, one
  // for each kept column, those of kx >= 0 from column 0 and those of kx < 0 from column 3NX/4.
  const int quarter = nx / 4;
  const auto rows = [&](int sign) {
    return fftw_plan_many_dft(1, &nx, ny, as_fftw(full_), nullptr, 1, nx, as_fftw(full_), nullptr, 1, nx, sign,
                              FFTW_ESTIMATE);
  };
  const auto columns = [&](int first, int count, int sign) {
    return fftw_plan_many_dft(1, &ny, count, as_fftw(full_ + first), nullptr, nx, 1, as_fftw(full_ + first), nullptr,
                              nx, 1, sign, FFTW_ESTIMATE);
  };
  rows_forward_ = rows(FFTW_FORWARD);
  rows_backward_ = rows(FFTW_BACKWARD);  // FFTW's backward transform has exp(+i...): the synthesis
  positive_forward_ = columns(0, quarter + 1, FFTW_FORWARD);
  positive_backward_ = columns(0, quarter + 1, FFTW_BACKWARD);
  negative_forward_ = columns(3 * quarter, quarter, FFTW_FORWARD);
  negative_backward_ = columns(3 * quarter, quarter, FFTW_BACKWARD);
  r2c_ = fftw_plan_dft_r2c_2d(ny, nx, real_, as_fftw(half_), FFTW_ESTIMATE);
  c2r_ = fftw_plan_dft_c2r_2d(ny, nx, as_fftw(half_), real_, FFTW_ESTIMATE);
  for (fftw_plan plan : {rows_forward_, rows_backward_, positive_forward_, positive_backward_, negative_forward_,
                         negative_backward_, r2c_, c2r_}) {
    if (plan == nullptr) {
      this->~PlaneTransform();
      throw std::runtime_error("FFTW could not plan the transforms of the plane grid");
    }
  }
}

PlaneTransform::~PlaneTransform() {
  for (fftw_plan* plan : {&rows_forward_, &rows_backward_, &positive_forward_, &positive_backward_,
                          &negative_forward_, &negative_backward_, &r2c_, &c2r_}) {
    if (*plan != nullptr) fftw_destroy_plan(*plan);
    *plan = nullptr;
  }
  fftw_free(full_);
  fftw_free(half_);
  fftw_free(real_);
  full_ = half_ = nullptr;
  real_ = nullptr;
}

void PlaneTransform::run(const Params& P, std::span<cplx> A, double DIR) {
  const auto n = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_);
  const bool aligned = same_alignment(A.data(), full_);
  cplx* a = aligned ? A.data() : full_;
  if (!aligned) std::memcpy(full_, A.data(), n * sizeof(cplx));
  const int negative = 3 * (nx_ / 4);
  if (DIR > 0.0) {
    fftw_execute_dft(positive_backward_, as_fftw(a), as_fftw(a));
    fftw_execute_dft(negative_backward_, as_fftw(a + negative), as_fftw(a + negative));
    fftw_execute_dft(rows_backward_, as_fftw(a), as_fftw(a));
  } else {
    fftw_execute_dft(rows_forward_, as_fftw(a), as_fftw(a));
    fftw_execute_dft(positive_forward_, as_fftw(a), as_fftw(a));
    fftw_execute_dft(negative_forward_, as_fftw(a + negative), as_fftw(a + negative));
    const double scale = 1.0 / static_cast<double>(n);
    const std::span<cplx> spectrum(a, n);
    for_each_kept(P, [&](int i) { spectrum[static_cast<std::size_t>(i)] *= scale; });
    clear_band(P, spectrum);
  }
  if (!aligned) std::memcpy(A.data(), full_, n * sizeof(cplx));
}

void PlaneTransform::synthesise_real(std::span<const cplx> X, std::span<double> GRID) {
  const int columns = nx_ / 2 + 1;
  for (int r = 0; r < ny_; ++r) {
    std::memcpy(half_ + r * columns, X.data() + r * nx_, static_cast<std::size_t>(columns) * sizeof(cplx));
  }
  const auto n = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_);
  if (same_alignment(GRID.data(), real_)) {
    fftw_execute_dft_c2r(c2r_, as_fftw(half_), GRID.data());
  } else {
    fftw_execute_dft_c2r(c2r_, as_fftw(half_), real_);
    std::memcpy(GRID.data(), real_, n * sizeof(double));
  }
}

void PlaneTransform::analyse_real(const Params& P, std::span<const double> GRID, std::span<cplx> X) {
  const auto n = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_);
  if (same_alignment(GRID.data(), real_)) {
    fftw_execute_dft_r2c(r2c_, const_cast<double*>(GRID.data()), as_fftw(half_));
  } else {
    std::memcpy(real_, GRID.data(), n * sizeof(double));
    fftw_execute_dft_r2c(r2c_, real_, as_fftw(half_));
  }
  const double scale = 1.0 / static_cast<double>(n);
  const int columns = nx_ / 2 + 1;
  // The half spectrum holds kx >= 0; a kept element of kx < 0 is the conjugate of its mirror.
  for_each_kept_row(P, [&](int r, int mirror) {
    const cplx* row = half_ + r * columns;
    const cplx* mirror_row = half_ + mirror * columns;
    cplx* x = X.data() + r * nx_;
    for (int c = 0; c <= last_positive(P); ++c) x[c] = scale * row[c];
    for (int c = first_negative(P); c < nx_; ++c) x[c] = scale * std::conj(mirror_row[nx_ - c]);
  });
}

}  // namespace twolayer
