#pragma once
// The six field routines behind one calling form, with what each evaluates, so that a test can
// run the same check over all of them.

#include <array>
#include <span>

#include "fields/fields.hpp"

namespace twolayer::testing {

enum class Layer { upper, lower };
enum class Level { surface, interface };

// AB: the layer's amplitude pair (CUA/CUB or CLA/CLB); POWERS: ETAPOW or ZETAPOW.
using FieldCall = void (*)(const Params& P, const WavenumberTable& WKTAB, const ModePair& AB,
                           Columns<const double> POWERS, std::span<cplx> out, Workspace& ws);

struct FieldRoutine {
  const char* name;
  Layer layer;
  Level level;
  int s;  // order of the vertical derivative: 0 potential, 1 vertical velocity
  FieldCall call;
};

inline const std::array<FieldRoutine, 6> kFieldRoutines{{
    {"PHIS", Layer::upper, Level::surface, 0, PHIS},
    {"VELO", Layer::upper, Level::surface, 1, VELO},
    {"PHIU", Layer::upper, Level::interface, 0, PHIU},
    {"VELOU", Layer::upper, Level::interface, 1, VELOU},
    {"PHIL", Layer::lower, Level::interface, 0, PHIL},
    {"VELOL", Layer::lower, Level::interface, 1, VELOL},
}};

}  // namespace twolayer::testing
