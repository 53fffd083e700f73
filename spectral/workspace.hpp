#pragma once
// The work storage of the routines of one stage, made once before the time loop: the Fourier
// transform with its plans, and a pool of work arrays.
//
// A routine that needs k work arrays opens a ScratchFrame on the run's Scratch and takes them; the
// frame hands them back when it goes out of scope, so nested calls (BVP calling its data routines)
// stack their arrays and nothing is allocated per call.

#include <cstddef>
#include <span>
#include <vector>

#include "spectral/fast.hpp"
#include "spectral/params.hpp"

namespace twolayer {

class Scratch {
 public:
  // `arrays` work arrays of `extent` complex values each.
  explicit Scratch(std::size_t extent, int arrays = 24);
  std::size_t extent() const { return extent_; }

 private:
  friend class ScratchFrame;
  std::vector<cplx> pool_;
  std::size_t offset_ = 0;  // the first array starts 64-byte aligned (the plane transforms' SIMD)
  std::size_t extent_;
  int arrays_;
  int top_ = 0;
};

// What a routine of the chain receives: the transform of the grid and the work arrays.
struct Workspace {
  // For the grid of P (N points), with `arrays` work arrays of N values.
  explicit Workspace(const Params& P, int arrays = 24);
  FourierTransform fft;
  Scratch scratch;
};

class ScratchFrame {
 public:
  explicit ScratchFrame(Scratch& scratch) : scratch_(scratch), base_(scratch.top_) {}
  explicit ScratchFrame(Workspace& ws) : ScratchFrame(ws.scratch) {}
  ~ScratchFrame() { scratch_.top_ = base_; }
  ScratchFrame(const ScratchFrame&) = delete;
  ScratchFrame& operator=(const ScratchFrame&) = delete;

  // A work array of extent() values; its contents are whatever an earlier call left there.
  std::span<cplx> take();

 private:
  Scratch& scratch_;
  int base_;
};

}  // namespace twolayer
