#include "spectral/workspace.hpp"

#include <stdexcept>

namespace twolayer {

Scratch::Scratch(std::size_t extent, int arrays)
    : pool_(extent * static_cast<std::size_t>(arrays)), extent_(extent), arrays_(arrays) {}

Workspace::Workspace(const Params& P, int arrays)
    : fft(P.log2n()), scratch(static_cast<std::size_t>(P.points()), arrays) {}

std::span<cplx> ScratchFrame::take() {
  if (scratch_.top_ >= scratch_.arrays_) throw std::logic_error("scratch pool exhausted");
  const auto offset = static_cast<std::size_t>(scratch_.top_++) * scratch_.extent_;
  return std::span<cplx>(scratch_.pool_).subspan(offset, scratch_.extent_);
}

}  // namespace twolayer
