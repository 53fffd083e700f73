#pragma once
// Work arrays for the routines of one stage, allocated once before the time loop.
//
// A routine that needs k work arrays opens a ScratchFrame on the run's Scratch and takes them; the
// frame hands them back when it goes out of scope, so nested calls (BVP calling its data routines)
// stack their arrays and nothing is allocated per call.

#include <cstddef>
#include <span>
#include <vector>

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
  std::size_t extent_;
  int arrays_;
  int top_ = 0;
};

class ScratchFrame {
 public:
  explicit ScratchFrame(Scratch& scratch) : scratch_(scratch), base_(scratch.top_) {}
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
