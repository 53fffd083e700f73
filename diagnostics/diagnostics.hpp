#pragma once
// Diagnostics a run can call to judge its own accuracy. The time loop calls CHCK after every step
// when the run asks for the energy record (--energy); ERRORS and NEWTON are for studies of a run.
//
// ERRORS  relative deviations of six fields from a reference solution on the grid (unit 20);
// CHCK    mass, net vertical flux and total energy of the free surface, with an energy-drift alarm
//         and one fixed-format record per call (unit 12);
// NEWTON  deviations of four fields and two slopes from a reference on the grid (unit 15), with
//         a fixed-format summary (unit 500).
// Console lines are list-directed: items separated by one blank, reals in the shortest form that
// reads back to the same double.

#include <cstdio>
#include <span>

#include "io/list_input.hpp"
#include "io/record_writer.hpp"
#include "spectral/params.hpp"
#include "spectral/workspace.hpp"

namespace twolayer {

// Reads N records of six reals from unit 20 (one per grid point) and compares, point by point,
// the real grid values of FLD2, FLD5, FLD6, FLD1, FLD3, FLD4 with reference columns 1..6. Each
// deviation is divided by the mean modulus of its field over the grid; a field whose mean modulus
// is zero (all grid values 0) is divided by 1 instead, so its figures are absolute deviations
// rather than infinities. Prints a line of 19 asterisks, then for each column
//   sqrt(sum of squared relative deviations) / N   and   the largest |relative deviation|.
// The fields are synthesised in place for the comparison and analysed back before return (also
// when the reference cannot be read), so they hold their coefficients again up to rounding.
void ERRORS(const Params& P, std::span<cplx> FLD1, std::span<cplx> FLD2, std::span<cplx> FLD3, std::span<cplx> FLD4,
            std::span<cplx> FLD5, std::span<cplx> FLD6, ListReader& unit20, std::FILE* console, Workspace& ws);

// The reference energy of CHCK: the total energy of its call with ISTEP = 1, zero before.
struct EnergyReference {
  double EREF = 0.0;
};

// From the surface elevation, potential and vertical velocity (coefficients):
//   AMASS = 2 pi <eta>,  AFLUX = 2 pi <w>,  ETOT = EPOT + EKIN,
//   EPOT = 1/2 integral eta^2 dx,  EKIN = 1/2 integral phi w dx  (over one period, products on the grid).
// ISTEP = 1 makes ETOT the reference energy. Writes " LARGE ERROR " to the console when
// |EREF - ETOT| >= 0.1 EREF, 0.1 in single precision (0.10000000149011612); NaN writes nothing;
// a null console writes nothing (a run judges its alarm on the two-layer total, run/budget_records.hpp).
// Appends TIME, AMASS, AFLUX, ETOT to unit 12 as one record of four E15.8 fields.
// The grid products are formed in two work arrays of ws.
void CHCK(const Params& P, int ISTEP, double TIME, std::span<const cplx> CELEV, std::span<const cplx> CPOT,
          std::span<const cplx> CWVEL, EnergyReference& ref, RecordWriter& unit12, std::FILE* console, Workspace& ws);

// Compares, on the grid, F1, dF1/dx, F3, F2, dF2/dx and F4 (slopes from the signed wavenumbers K)
// with columns 5, 6, 7, 2, 3 and 4 of N records of seven reals read from unit 15, and reports for
// each quantity the root-mean-square and the largest modulus of the deviation, and the amplitude
//   AMP = (max(0, max r1) - min(0, min r1)) / 2   of reference column 1.
// Console: six lines "RMS MAX", then "AMP= value". Unit 500: AMP as D10.2, then six records of
// RMS and MAX as 2D10.2. F1..F4 are left as grid values (synthesised in place, not analysed back).
void NEWTON(const Params& P, std::span<cplx> F1, std::span<cplx> F2, std::span<cplx> F3, std::span<cplx> F4,
            std::span<const double> K, ListReader& unit15, RecordWriter& unit500, std::FILE* console,
            Workspace& ws);

}  // namespace twolayer
