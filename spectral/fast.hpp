#pragma once
// FAST: the one discrete Fourier transform of the system, complex and in place on the first N
// elements of A, N = 2^M the size the transform was planned for:
//   DIR = +1.0: A(k) = sum_n a(n) exp(+2 pi i n k / N), unscaled (synthesis, spectrum to grid);
//   DIR = -1.0: A(k) = (1/N) sum_n a(n) exp(-2 pi i n k / N) (analysis, grid to spectrum).
// This is the one place the normalisation is stated: synthesis unscaled, analysis by 1/N. Both
// the spectrum and the grid are in plain index order (spectral/indexing.hpp).
//
// A FourierTransform is planned once, before any time loop: the twiddle factors of every pass,
// tabulated from directly evaluated sines and cosines, and the work arrays, for N points and for
// N/2 (the half-length transform of single real fields, spectral/real_transform.hpp). Transforms
// allocate nothing. The work arrays belong to the object, so one object serves one thread. The
// passes are a self-sorting radix-4 transform (spectral/fast_plan.hpp), compiled for any x86-64
// and for AVX2 with FMA; the object runs the widest variant this processor has unless told which.

#include <memory>
#include <span>

#include "spectral/fast_execute.hpp"
#include "spectral/fast_plan.hpp"
#include "spectral/params.hpp"
#include "spectral/plane_transform.hpp"

namespace twolayer {

class FourierTransform {
 public:
  explicit FourierTransform(int M);
  FourierTransform(int M, fast_detail::Executor execute);
  // The transform of the grid of P: the one above along x for a single row; for a plane grid
  // (NY > 1) the transform over both directions (spectral/plane_transform.hpp, P's threads), which
  // reads and gives the kept band only: a synthesis of a spectrum zero outside the band, an
  // analysis whose truncated band comes out zero.
  explicit FourierTransform(const Params& P);
  // The plane's transforms, or null for a single row.
  PlaneTransform* plane() { return plane_.get(); }
  // The transform of the whole grid, in place; DIR as for FAST.
  void transform(std::span<cplx> A, double DIR) {
    if (plane_) {
      plane_->run(plane_params_, A, DIR);
    } else {
      run(A, M_, DIR);
    }
  }

  int log2n() const { return M_; }
  int points() const { return 1 << M_; }

  // The transform of 2^L points, L = log2n() or log2n() - 1 (the half length, planned from
  // M >= 1), on the first 2^L elements of A; DIR as for FAST.
  void run(std::span<cplx> A, int L, double DIR);
  // The plan of 2^L points, L as for run(): its tables serve the real-field transforms.
  const fast_detail::Plan& plan(int L) const;

 private:
  int M_;
  fast_detail::Executor execute_;
  std::unique_ptr<fast_detail::Plan> full_, half_;
  std::unique_ptr<PlaneTransform> plane_;
  Params plane_params_;  // the plane's grid, for its kept band
};

inline void FAST(FourierTransform& T, std::span<cplx> A, double DIR) { T.transform(A, DIR); }

}  // namespace twolayer
