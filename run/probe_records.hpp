#pragma once
// --probe X1,X2,...: the surface and interface elevations at chosen x after every step, on unit 17
// (fort.17). The values are the state's own Fourier series summed at x (spectral interpolation:
// exact for the kept band, which is all the state holds), not an interpolation of grid values.
//   header record   the probe positions x1 x2 ...
//   one record per step   the step, the model time at its end, then eta(x1) zeta(x1) eta(x2) ...

#include <string>
#include <vector>

#include "io/record_writer.hpp"
#include "run/writers.hpp"

namespace twolayer {

// The value at x (and y, on a plane grid) of the real field whose kept coefficients are X: sum over
// the kept indices i of Re(X_i exp(i (kx_i x + ky_i y))), with the phases formed once (probe_phases).
std::vector<cplx> probe_phases(const Params& P, double x, double y = 0.0);
double probe_value(const Params& P, std::span<const cplx> X, std::span<const cplx> phases);

class ProbeRecords final : public StepWriter {
 public:
  // append: continue the records of an existing file (its header written already).
  ProbeRecords(const Params& P, std::vector<double> positions, std::string path, bool append = false);
  void open() override;
  void write(const StepView& step) override;
  void close() override { unit17_.close(); }

 private:
  const Params& P_;
  std::vector<double> positions_;
  std::vector<std::vector<cplx>> phases_;
  RecordWriter unit17_;
  bool append_;
};

}  // namespace twolayer
