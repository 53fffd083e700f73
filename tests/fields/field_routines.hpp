#pragma once
// The six field routines behind one calling form, with what each evaluates, so that a test can
// run the same check over all of them.

#include <array>
#include <span>

#include "fields/fields.hpp"

namespace twolayer::testing {

enum class Layer { upper, lower };
enum class Level { surface, interface };

// A, B: the layer's amplitude pair (CUA/CUB or CLA/CLB); POWERS: ETAPOW or ZETAPOW.
using FieldCall = void (*)(const Params& P, Columns<const cplx> A, Columns<const cplx> B,
                           Columns<const double> POWERS, const WavenumberTable& WKTAB, std::span<cplx> out,
                           Scratch& scratch);

struct FieldRoutine {
  const char* name;
  Layer layer;
  Level level;
  int s;  // order of the vertical derivative: 0 potential, 1 vertical velocity
  FieldCall call;
};

inline const std::array<FieldRoutine, 6> kFieldRoutines{{
    {"PHIS", Layer::upper, Level::surface, 0,
     [](const Params& P, Columns<const cplx> A, Columns<const cplx> B, Columns<const double> POW,
        Columns<const double> WK, std::span<cplx> out, Scratch& s) { PHIS(P, A, B, POW, out, WK, s); }},
    {"VELO", Layer::upper, Level::surface, 1,
     [](const Params& P, Columns<const cplx> A, Columns<const cplx> B, Columns<const double> POW,
        Columns<const double> WK, std::span<cplx> out, Scratch& s) { VELO(P, A, B, POW, out, WK, s); }},
    {"PHIU", Layer::upper, Level::interface, 0,
     [](const Params& P, Columns<const cplx> A, Columns<const cplx> B, Columns<const double> POW,
        Columns<const double> WK, std::span<cplx> out, Scratch& s) { PHIU(P, POW, WK, A, B, out, s); }},
    {"VELOU", Layer::upper, Level::interface, 1,
     [](const Params& P, Columns<const cplx> A, Columns<const cplx> B, Columns<const double> POW,
        Columns<const double> WK, std::span<cplx> out, Scratch& s) { VELOU(P, POW, WK, A, B, out, s); }},
    {"PHIL", Layer::lower, Level::interface, 0,
     [](const Params& P, Columns<const cplx> A, Columns<const cplx> B, Columns<const double> POW,
        Columns<const double> WK, std::span<cplx> out, Scratch& s) { PHIL(P, POW, WK, A, B, out, s); }},
    {"VELOL", Layer::lower, Level::interface, 1,
     [](const Params& P, Columns<const cplx> A, Columns<const cplx> B, Columns<const double> POW,
        Columns<const double> WK, std::span<cplx> out, Scratch& s) { VELOL(P, POW, WK, A, B, out, s); }},
}};

}  // namespace twolayer::testing
