#pragma once
// The transforms of a plane grid (NX along x, NY across, held row after row): FFTW's
// multi-dimensional complex transform in place, and its real-input pair (r2c, c2r) for a single
// real field, with the normalisation of FAST (synthesis unscaled, analysis by 1/(NX NY)).
//
// The complex transform knows the kept band (spectral/indexing.hpp): a synthesis reads only the
// kept columns (|kx| <= NX/4) and transforms them along y before every row along x; an analysis
// transforms every row along x, then only the kept columns along y, and leaves zeros outside the
// kept band. A quarter of the work of the full transform is saved each way; the simulator's spectra
// hold zeros outside the band, and it reads only the kept coefficients of an analysis.
//
// Plans are made once, before any time loop, with FFTW's estimate planner: the same grid and the
// same thread count give the same plan, so a run and its restart make the same arithmetic (the
// measuring planner finds faster plans, but by timing them, so two runs could round differently).
// Arrays whose alignment is not the plans' go through the object's own buffers. One object serves
// one thread of the caller (FFTW may use its own threads within a transform).

#include <span>

#include "spectral/params.hpp"

struct fftw_plan_s;

namespace twolayer {

// The threads the transforms of NX x NY points take when `asked` for (0: every core from 512 x 512
// points on, one thread below, where sharing a transform costs more than it gains).
int plane_threads(int nx, int ny, int asked);

// The most threads a plane's transforms may be asked for: 4 times the cores the machine reports
// (4 when it reports none). More threads than cores only wait on each other, and thousands of them
// take the machine's process ids from every other program.
int most_plane_threads();

class PlaneTransform {
 public:
  // For NX x NY points (powers of two, NY >= 2), on plane_threads(nx, ny, threads) threads.
  PlaneTransform(int nx, int ny, int threads);
  ~PlaneTransform();
  PlaneTransform(const PlaneTransform&) = delete;
  PlaneTransform& operator=(const PlaneTransform&) = delete;

  int threads() const { return threads_; }
  // In place on the NX NY elements of A; DIR = +1 synthesis, -1 analysis (as FAST), over the kept
  // band as said above.
  void run(const Params& P, std::span<cplx> A, double DIR);
  // The grid values of the real field whose spectrum is X (Hermitian), into GRID.
  void synthesise_real(std::span<const cplx> X, std::span<double> GRID);
  // The kept coefficients of the real grid values GRID into X (1/(NX NY) included); the truncated
  // band of X is not touched.
  void analyse_real(const Params& P, std::span<const double> GRID, std::span<cplx> X);

 private:
  int nx_, ny_, threads_;
  // Along x, every row; along y, the kept columns of kx >= 0 and of kx < 0; each way.
  fftw_plan_s *rows_forward_ = nullptr, *rows_backward_ = nullptr;
  fftw_plan_s *positive_forward_ = nullptr, *positive_backward_ = nullptr;
  fftw_plan_s *negative_forward_ = nullptr, *negative_backward_ = nullptr;
  fftw_plan_s *r2c_ = nullptr, *c2r_ = nullptr;
  cplx* full_ = nullptr;  // NX NY values: the room of the complex plans
  cplx* half_ = nullptr;  // NY (NX/2 + 1) values: the half spectrum of the real plans
  double* real_ = nullptr;  // NX NY values: the grid of the real plans
};

}  // namespace twolayer
