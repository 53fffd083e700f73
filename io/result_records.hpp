#pragma once
// The two result records of every step.
//   Unit 11 (WRIT): at step 1 a header "m N"; then, every step, the N coefficients of ETA in
//   index order as (re,im), the truncated band included.
//   Unit 16: the grid values of ETA and ZETA at the N grid points as interleaved pairs
//   eta_1 zeta_1 eta_2 zeta_2 ..., taken from copies so that the state stays in coefficients.

#include <span>

#include "io/record_writer.hpp"
#include "spectral/fast.hpp"
#include "spectral/params.hpp"

namespace twolayer {

// The header "m N" of unit 11 (WRIT writes it at step 1; a restarted run before its first record).
void write_spectrum_header(const Params& P, RecordWriter& unit11);
void WRIT(const Params& P, int ISTEP, std::span<const cplx> ETA, RecordWriter& unit11);

void write_grid_record(const Params& P, FourierTransform& T, std::span<const cplx> ETA, std::span<const cplx> ZETA,
                       std::span<cplx> OUTETA, std::span<cplx> OUTZETA, RecordWriter& unit16);

}  // namespace twolayer
