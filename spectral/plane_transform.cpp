#include "spectral/plane_transform.hpp"

#include <fftw3.h>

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

PlaneTransform::PlaneTransform(int nx, int ny, int threads) : nx_(nx), ny_(ny) {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  threads_ = threads > 0 ? threads : (cores > 0 ? cores : 1);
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
  forward_ = fftw_plan_dft_2d(ny, nx, as_fftw(full_), as_fftw(full_), FFTW_FORWARD, FFTW_ESTIMATE);
  backward_ = fftw_plan_dft_2d(ny, nx, as_fftw(full_), as_fftw(full_), FFTW_BACKWARD, FFTW_ESTIMATE);
  r2c_ = fftw_plan_dft_r2c_2d(ny, nx, real_, as_fftw(half_), FFTW_ESTIMATE);
  c2r_ = fftw_plan_dft_c2r_2d(ny, nx, as_fftw(half_), real_, FFTW_ESTIMATE);
  if (forward_ == nullptr || backward_ == nullptr || r2c_ == nullptr || c2r_ == nullptr) {
    this->~PlaneTransform();
    throw std::runtime_error("FFTW could not plan the transforms of the plane grid");
  }
}

PlaneTransform::~PlaneTransform() {
  for (fftw_plan* plan : {&forward_, &backward_, &r2c_, &c2r_}) {
    if (*plan != nullptr) fftw_destroy_plan(*plan);
    *plan = nullptr;
  }
  fftw_free(full_);
  fftw_free(half_);
  fftw_free(real_);
  full_ = half_ = nullptr;
  real_ = nullptr;
}

void PlaneTransform::run(std::span<cplx> A, double DIR) {
  const auto n = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_);
  fftw_plan plan = DIR > 0.0 ? backward_ : forward_;  // FFTW's backward transform has exp(+i...)
  cplx* a = A.data();
  if (same_alignment(a, full_)) {
    fftw_execute_dft(plan, as_fftw(a), as_fftw(a));
  } else {
    std::memcpy(full_, a, n * sizeof(cplx));
    fftw_execute_dft(plan, as_fftw(full_), as_fftw(full_));
    std::memcpy(a, full_, n * sizeof(cplx));
  }
  if (DIR != 1.0) {
    const double scale = 1.0 / static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i) a[i] *= scale;
  }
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
