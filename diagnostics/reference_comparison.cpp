/*
 * Compares four fields, and the slopes of the first two, with a reference file of seven values per
 * grid point. It writes the root-mean-square and largest deviation of each to the console and to
 * unit 500, with the half range of the reference's first value. The slopes are formed in
 * coefficient space before all six are taken to the grid, and F1 to F4 are left as grid values on
 * return.
 */
#include <array>
#include <cmath>
#include <string>

#include "diagnostics/console_record.hpp"
#include "diagnostics/diagnostics.hpp"
#include "io/fixed_format.hpp"
#include "spectral/fast.hpp"

namespace twolayer {
namespace {

constexpr int kQuantities = 6;

// Modulus of a complex deviation as sqrt(re^2 + im^2).
double modulus(cplx z) { return std::sqrt(z.real() * z.real() + z.imag() * z.imag()); }

// The slope dF/dx as coefficients: F times i k.
void slope(std::span<const cplx> F, std::span<const double> K, std::span<cplx> G) {
  // (a + ib) ik = -bk + iak: F = 1 + 2i with K = 3 gives -6 + 3i.
  for (std::size_t i = 0; i < G.size(); ++i) G[i] = cplx(-F[i].imag() * K[i], F[i].real() * K[i]);
}

}  // namespace

void NEWTON(const Params& P, std::span<cplx> F1, std::span<cplx> F2, std::span<cplx> F3, std::span<cplx> F4,
            std::span<const double> K, ListReader& unit15, RecordWriter& unit500, std::FILE* console,
            Workspace& ws) {
  const auto n = static_cast<std::size_t>(P.points());
  ScratchFrame frame(ws);
  const auto G1 = frame.take().first(n);
  const auto G2 = frame.take().first(n);

  slope(F1, K, G1);
  slope(F2, K, G2);
  for (auto f : {F1, G1, F2, G2, F3, F4}) FAST(ws.fft, f, 1.0);

  // Quantity q and the reference column (0-based position in a record) it is compared with.
  const std::array<std::span<const cplx>, kQuantities> grid{F1, G1, F3, F2, G2, F4};
  constexpr std::array<int, kQuantities> column{4, 5, 6, 1, 2, 3};

  double MIN = 0.0, MAX = 0.0;
  std::array<double, kQuantities> SUM{}, DMAX{};
  std::array<double, 7> r{};
  std::string record = "reference grid point ";
  const std::size_t stem = record.size();
  for (std::size_t i = 0; i < n; ++i) {
    record.resize(stem);
    record += std::to_string(i + 1);
    unit15.read("rrrrrrr", r, record);
    // MIN and MAX start at 0, so the range always holds 0: first values from 0.01 to 0.03 give AMP
    // = 0.015.
    if (r[0] < MIN) {
      MIN = r[0];
    } else if (r[0] > MAX) {
      MAX = r[0];
    }
    for (int q = 0; q < kQuantities; ++q) {
      // The reference value is real, so the grid value's imaginary part counts fully in the
      // deviation.
      const double d = modulus(cplx(r[column[q]], 0.0) - grid[q][i]);
      if (d > DMAX[q]) DMAX[q] = d;
      SUM[q] += d * d;
    }
  }
  std::array<double, kQuantities> RMS{};
  // Equal to sqrt(SUM/n).
  for (int q = 0; q < kQuantities; ++q) RMS[q] = std::sqrt(SUM[q]) / std::sqrt(static_cast<double>(n));
  const double AMP = (MAX - MIN) / 2.0;

  for (int q = 0; q < kQuantities; ++q) write_console_record(console, "", {RMS[q], DMAX[q]});
  write_console_record(console, "AMP=", {AMP});

  char line[20];
  // Only the 10 characters of AMP form the first record.
  write_field(line, AMP, edit_D(10, 2));
  unit500.put_text(std::string_view(line, 10));
  unit500.end_record();
  for (int q = 0; q < kQuantities; ++q) {
    write_field(write_field(line, RMS[q], edit_D(10, 2)), DMAX[q], edit_D(10, 2));
    unit500.put_text(std::string_view(line, sizeof line));
    unit500.end_record();
  }
}

}  // namespace twolayer
