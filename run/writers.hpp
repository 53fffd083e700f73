#pragma once
// The writers of result files and the stop checks that the time loop calls after every step.
//
// A writer takes its memory when it is made and creates its file afresh when it is opened, before
// the first step, so that a run never leaves a file of an earlier run beside its own; the run
// opens its writers only once all of them are made, so that a run refused for want of memory
// touches no file. It sees the step just done (StepView) and keeps
// its file's records whole: every write is checked, and a failure throws RunError naming the
// file. The loop calls close() on every writer at the end of the run and before a stop check ends
// it, so each file ends on a whole record. A stop check throws the error that ends the run, or
// returns.

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "diagnostics/diagnostics.hpp"
#include "evolution/state.hpp"
#include "io/netcdf_output.hpp"
#include "io/record_writer.hpp"
#include "model/runge_kutta.hpp"
#include "model/two_layer_model.hpp"
#include "run/interrupt.hpp"

namespace twolayer {

struct StepView {
  const Clock& clock;  // the step just done (counted from 1) and the model time at its end
  const State& start;  // the state at the start of the step, after its first conditioning
  const State& end;    // the state at the end of the step
  double start_time = 0.0;  // the model time at the start of the step, from the same clock
  // The two-layer budget at the end of the step, when the records carry it (--budget with
  // --netcdf); evaluated by BudgetRecords.
  const NetcdfBudgetRecord* budget = nullptr;
};

class StepWriter {
 public:
  virtual ~StepWriter() = default;
  // Creates the writer's file (nothing for a writer whose file is made by its first record).
  virtual void open() {}
  virtual void write(const StepView& step) = 0;
  virtual void close() = 0;
};

class StopCheck {
 public:
  virtual ~StopCheck() = default;
  virtual void check(const StepView& step) const = 0;
};

// Unit 11: the header "m N" before the first record, then the N coefficients of ETA at the start
// of every step it is given (io/result_records.hpp).
class CoefficientRecords final : public StepWriter {
 public:
  // append: continue the records of an existing file (no second header).
  CoefficientRecords(const Params& P, std::string path, bool append = false);
  void open() override;
  void write(const StepView& step) override;
  void close() override { unit11_.close(); }

 private:
  const Params& P_;
  RecordWriter unit11_;
  bool append_;
  bool header_written_ = false;
};

// Unit 16: the grid values of ETA and ZETA at the end of every step, interleaved. It has a
// transform of its own, so that it can write on a thread other than the model's.
class GridRecords final : public StepWriter {
 public:
  GridRecords(const Params& P, std::string path, bool append = false);
  void open() override;
  void write(const StepView& step) override;
  void close() override { unit16_.close(); }

 private:
  const Params& P_;
  FourierTransform transform_;
  RecordWriter unit16_;
  bool append_;
  std::vector<cplx> OUTETA_, OUTZETA_;
};

// Unit 12 (--energy): mass, flux and energy of the surface at the end of every step (CHCK); the
// " LARGE ERROR " console alarm is BudgetRecords' (run/budget_records.hpp).
class EnergyRecords final : public StepWriter {
 public:
  EnergyRecords(TwoLayerModel& model, std::string path, bool append = false);
  void open() override;
  void write(const StepView& step) override;
  void close() override { unit12_.close(); }

 private:
  TwoLayerModel& model_;
  RecordWriter unit12_;
  bool append_;
  EnergyReference reference_;
  bool first_record_ = true;
};

// The NetCDF file (--netcdf): the bottom and the initial state when it is made (a continued run's
// file: the bottom when it is new, nothing when it is appended to; the saved state is the earlier
// part's last record), then the coefficient record and the grid record of every step it is given
// (and the potentials, the interface spectrum and the budget when asked: `initial_budget` is the
// initial state's, or null for a file without the budget; and the elevations at the probes, as unit
// 17 has them). `initial` and `bottom` are read when it is opened. It syncs the file every
// `sync_every` records (by default one chunk of records, io/netcdf_output.hpp) and at close, which
// the loop also calls on a stop. Like GridRecords it has a transform of its own.
class NetcdfRecords final : public StepWriter {
 public:
  // continued: a continued run's (the saved state is the earlier part's last record, not written
  // again); appended: the file is the earlier part's, appended to.
  NetcdfRecords(const Params& P, const RunSettings& settings, double TREF, const State& initial, double initial_time,
                std::span<const double> bottom, const NetcdfBudgetRecord* initial_budget = nullptr,
                bool continued = false, bool appended = false);
  void open() override;
  void write(const StepView& step) override;
  void close() override {
    if (file_) file_->close();
  }

 private:
  void write_grid(double time, const State& y);

  const Params& P_;
  const RunSettings& settings_;
  double TREF_;
  const State& initial_;
  double initial_time_;
  std::span<const double> bottom_;
  NetcdfBudgetRecord initial_budget_{};
  FourierTransform transform_;
  std::unique_ptr<NetcdfWriter> file_;
  bool potentials_, interface_spectrum_, budget_;
  bool continued_, appended_;
  std::vector<std::vector<cplx>> probe_phases_;  // of each probe (run/probe_records.hpp)
  std::vector<double> probe_values_;
  int sync_every_;
  int unsynced_ = 0;  // records written since the last sync
  std::vector<cplx> OUTETA_, OUTZETA_, OUTPHI_, OUTPSI_;
};

// The run stops after a step whose state is no longer finite, naming the step and its time.
class FiniteStateCheck final : public StopCheck {
 public:
  void check(const StepView& step) const override;
};

// The run stops after the step during which SIGINT, SIGTERM or SIGHUP arrived (run/interrupt.hpp).
class SignalCheck final : public StopCheck {
 public:
  explicit SignalCheck(const RunSignals& signals) : signals_(signals) {}
  void check(const StepView& step) const override;

 private:
  const RunSignals& signals_;
};

}  // namespace twolayer
