/*
 * Measures how far six fields lie from a reference solution read from unit 20. ERRORS takes the
 * six fields from coefficients to grid values in place. accumulate then reads one six-value record
 * per grid point and gathers each column's squared and largest relative deviation. ERRORS writes a
 * row of stars and one console line per column, then transforms the fields back, also when reading
 * throws.
 */
#include <array>
#include <cmath>
#include <string>

#include "diagnostics/console_record.hpp"
#include "diagnostics/diagnostics.hpp"
#include "spectral/fast.hpp"

namespace twolayer {
namespace {

constexpr int kColumns = 6;

// Mean modulus of the grid values; 1 when it is 0, so that a field that vanishes everywhere gives
// absolute deviations instead of infinities and NaNs.
double normalisation(std::span<const cplx> grid) {
  double sum = 0.0;
  for (const cplx& v : grid) sum += std::sqrt(v.real() * v.real() + v.imag() * v.imag());
  const double mean = sum / static_cast<double>(grid.size());
  return mean == 0.0 ? 1.0 : mean;
}

// Reads the reference point by point and accumulates the relative deviations of each column.
void accumulate(const std::array<std::span<const cplx>, kColumns>& field, ListReader& unit20,
                std::array<double, kColumns>& ERRNRM, std::array<double, kColumns>& ERRMAX) {
  std::array<double, kColumns> scale{};
  for (int c = 0; c < kColumns; ++c) scale[c] = normalisation(field[c]);

  std::string record = "reference grid point ";
  const std::size_t stem = record.size();
  std::array<double, kColumns> REFSOL{};
  const std::size_t n = field[0].size();
  for (std::size_t i = 0; i < n; ++i) {
    record.resize(stem);
    record += std::to_string(i + 1);
    unit20.read("rrrrrr", REFSOL, record);
    for (int c = 0; c < kColumns; ++c) {
      // Only the real part of each grid value is compared, relative to the column's mean modulus:
      // with a mean modulus of 2.5, a deviation of 0.05 counts as 0.02.
      const double ERRLOC = (field[c][i].real() - REFSOL[c]) / scale[c];
      ERRNRM[c] += ERRLOC * ERRLOC;
      if (std::abs(ERRLOC) > ERRMAX[c]) ERRMAX[c] = std::abs(ERRLOC);
    }
  }
}

}  // namespace

void ERRORS(const Params& P, std::span<cplx> FLD1, std::span<cplx> FLD2, std::span<cplx> FLD3, std::span<cplx> FLD4,
            std::span<cplx> FLD5, std::span<cplx> FLD6, ListReader& unit20, std::FILE* console, Workspace& ws) {
  const auto n = static_cast<std::size_t>(P.points());
  const std::array<std::span<cplx>, kColumns> transformed{FLD3, FLD4, FLD5, FLD6, FLD1, FLD2};
  // The field that reference column c is compared with.
  const std::array<std::span<const cplx>, kColumns> field{FLD2.first(n), FLD5.first(n), FLD6.first(n),
                                                          FLD1.first(n), FLD3.first(n), FLD4.first(n)};

  std::array<double, kColumns> ERRNRM{}, ERRMAX{};
  // Any absolute deviation exceeds -1000, so the first point sets each maximum; with no points it
  // stays -1000.
  ERRMAX.fill(-1000.0);
  for (auto f : transformed) FAST(ws.fft, f, 1.0);
  try {
    accumulate(field, unit20, ERRNRM, ERRMAX);
  } catch (...) {
    // Coefficient form is restored before rethrowing, so a failed read leaves the caller's fields
    // as they came.
    for (auto f : transformed) FAST(ws.fft, f, -1.0);
    throw;
  }
  // The root of the summed squares over n: four points each off by 0.1 give sqrt(0.04)/4 = 0.05.
  for (int c = 0; c < kColumns; ++c) ERRNRM[c] = std::sqrt(ERRNRM[c]) / static_cast<double>(n);

  write_console_record(console, "*******************", {});
  for (int c = 0; c < kColumns; ++c) write_console_record(console, "", {ERRNRM[c], ERRMAX[c]});
  for (auto f : transformed) FAST(ws.fft, f, -1.0);
}

}  // namespace twolayer
