/*
 * Hands out reusable work arrays from one pool: Scratch allocates it once, each ScratchFrame::take
 * claims the next array above top_, and the frame's destructor rewinds top_.
 */
#include "spectral/workspace.hpp"

#include <cstdint>
#include <stdexcept>

namespace twolayer {

Scratch::Scratch(std::size_t extent, int arrays)
    : pool_(extent * static_cast<std::size_t>(arrays) + 4), extent_(extent), arrays_(arrays) {
  const auto address = reinterpret_cast<std::uintptr_t>(pool_.data());
  // The shift, counted in values, from the pool's start to the next 64-byte boundary.
  offset_ = ((64 - address % 64) % 64) / sizeof(cplx);
}

Workspace::Workspace(const Params& P, int arrays)
    : fft(P), scratch(static_cast<std::size_t>(P.points()), arrays) {}

std::span<cplx> ScratchFrame::take() {
  if (scratch_.top_ >= scratch_.arrays_) throw std::logic_error("scratch pool exhausted");
  const auto offset = static_cast<std::size_t>(scratch_.top_++) * scratch_.extent_;
  return std::span<cplx>(scratch_.pool_).subspan(scratch_.offset_ + offset, scratch_.extent_);
}

}  // namespace twolayer
