/*
 * The step writers and stop checks. Each writer's open() either appends to a continued run's file
 * or creates it afresh. CoefficientRecords writes its header only before its first record of a new
 * file. GridRecords and NetcdfRecords copy spectra into their own buffers and transform them
 * there, so the model's state is left untouched. NetcdfRecords writes its opening records in
 * open(), then per step the coefficients, the budget and the grid, and syncs every `sync_every_`
 * records. The stop checks return or throw.
 */
#include "run/writers.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "io/io_error.hpp"
#include "io/number_text.hpp"
#include "io/result_records.hpp"
#include "run/probe_records.hpp"

namespace twolayer {
namespace {

bool all_finite(std::span<const cplx> a) {
  for (const cplx& c : a)
    if (!std::isfinite(c.real()) || !std::isfinite(c.imag())) return false;
  return true;
}

// The transform of the records' grid values, of the whole grid: along x for one row, over the plane
// for NY > 1. A plane's transform takes one thread: it runs on the record thread, beside the
// model's own transforms.
FourierTransform record_transform(const Params& P) {
  // A copy of the parameters with one thread, so that the plane transform built from it runs on a
  // single thread.
  Params one_thread = P;
  one_thread.THREADS = 1;
  return FourierTransform(one_thread);
}

// A unit's file: a continued run's own, appended to; otherwise made afresh.
void open_unit(RecordWriter& unit, bool append) {
  if (append) {
    unit.append();
  } else {
    unit.create();
  }
}

}  // namespace

// `header_written_` starts true when appending, so a continued file gets no second header.
CoefficientRecords::CoefficientRecords(const Params& P, std::string path, bool append)
    : P_(P), unit11_(std::move(path), "unit 11"), append_(append), header_written_(append) {
  unit11_.reserve(static_cast<std::size_t>(P.points()) + 2);
}

void CoefficientRecords::open() { open_unit(unit11_, append_); }

void CoefficientRecords::write(const StepView& step) {
  // The header goes before the first record only. The records are of ETA at the start of the step.
  if (!header_written_) write_coefficient_header(P_, unit11_);
  header_written_ = true;
  write_coefficient_record(P_, step.start.ETA, unit11_);
}

GridRecords::GridRecords(const Params& P, std::string path, bool append)
    : P_(P),
      transform_(P.log2n()),
      unit16_(std::move(path), "unit 16"),
      append_(append),
      OUTETA_(static_cast<std::size_t>(P.points())),
      OUTZETA_(OUTETA_.size()) {
  // Room for ETA and ZETA interleaved: twice the grid points.
  unit16_.reserve(2 * OUTETA_.size());
}

void GridRecords::open() { open_unit(unit16_, append_); }

void GridRecords::write(const StepView& step) {
  write_grid_record(P_, transform_, step.end.ETA, step.end.ZETA, OUTETA_, OUTZETA_, unit16_);
}

EnergyRecords::EnergyRecords(TwoLayerModel& model, std::string path, bool append)
    : model_(model), unit12_(std::move(path), "unit 12"), append_(append) {
  unit12_.reserve(4);
}

void EnergyRecords::open() { open_unit(unit12_, append_); }

void EnergyRecords::write(const StepView& step) {
  const std::span<const cplx> VSURF = model_.surface_velocity(step.end);
  // The reference energy is that of the run's first step, a restarted run's included (CHCK takes
  // it at ISTEP = 1). The console alarm is judged on the two-layer total (BudgetRecords), not on the
  // surface alone.
  const int ISTEP = first_record_ ? 1 : step.clock.step;
  // A restart at step 501 passes 1 on its first record and 502 on the next, so CHCK takes its
  // reference from the first record.
  first_record_ = false;
  CHCK(model_.params(), ISTEP, step.clock.time, step.end.ETA, step.end.POTFS, VSURF, reference_, unit12_, nullptr,
       model_.workspace());
}

// `sync_every_` is the setting when it is positive, otherwise one chunk of records for this grid
// size. The potential buffers stay empty when potentials are not asked for.
NetcdfRecords::NetcdfRecords(const Params& P, const RunSettings& settings, double TREF, const State& initial,
                             double initial_time, std::span<const double> bottom,
                             const NetcdfBudgetRecord* initial_budget, bool continued, bool appended)
    : P_(P),
      settings_(settings),
      TREF_(TREF),
      initial_(initial),
      initial_time_(initial_time),
      bottom_(bottom),
      transform_(record_transform(P)),
      potentials_(settings.netcdf_options.potentials),
      interface_spectrum_(settings.netcdf_options.interface_spectrum),
      budget_(initial_budget != nullptr),
      continued_(continued),
      appended_(appended),
      sync_every_(settings.netcdf_options.sync_every > 0 ? settings.netcdf_options.sync_every
                                                         : netcdf_chunk_records(P.points())),
      OUTETA_(static_cast<std::size_t>(P.points())),
      OUTZETA_(OUTETA_.size()),
      OUTPHI_(potentials_ ? OUTETA_.size() : 0),
      OUTPSI_(OUTPHI_.size()) {
  // The initial budget is copied, so the pointer need not outlive the constructor.
  if (budget_) initial_budget_ = *initial_budget;
  // One phase table per probe. The probe's y coordinate is used only on a plane grid, and 0 on a
  // single row.
  for (std::size_t p = 0; p < settings.probes.size(); ++p)
    probe_phases_.push_back(probe_phases(P, settings.probes[p], P.plane() ? settings.probes_y[p] : 0.0));
  // Two values per probe: ETA's at index 2p and ZETA's at 2p + 1.
  probe_values_.resize(2 * settings.probes.size());
}

void NetcdfRecords::open() {
  file_ = open_netcdf_writer(P_, settings_, TREF_, appended_);
  // The bottom goes into a new file only; an appended file already has it.
  if (!appended_) file_->write_bottom(bottom_);
  // A continued run's first record is the earlier part's last one: it is not written again.
  if (!continued_) {
    if (budget_) file_->write_budget(initial_budget_);
    write_grid(initial_time_, initial_);
  }
  // The opening records are synced before any step is written.
  file_->sync();
}

void NetcdfRecords::write_grid(double time, const State& y) {
  FourierTransform& T = transform_;
  // Copies the spectrum into the output buffer and synthesises there (DIR +1), so the state keeps
  // its spectrum.
  const auto to_grid = [&](std::span<const cplx> field, std::vector<cplx>& out) {
    std::copy(field.begin(), field.end(), out.begin());
    FAST(T, out, +1.0);
  };
  to_grid(y.ETA, OUTETA_);
  to_grid(y.ZETA, OUTZETA_);
  if (potentials_) {
    to_grid(y.POTFS, OUTPHI_);
    to_grid(y.PSI, OUTPSI_);
  }
  // The probes are evaluated from the spectra of ETA and ZETA and written before the grid record
  // of the same time.
  if (!probe_phases_.empty()) {
    for (std::size_t p = 0; p < probe_phases_.size(); ++p) {
      probe_values_[2 * p] = probe_value(P_, y.ETA, probe_phases_[p]);
      probe_values_[2 * p + 1] = probe_value(P_, y.ZETA, probe_phases_[p]);
    }
    file_->write_probes(probe_values_);
  }
  file_->write_grid(time, {OUTETA_, OUTZETA_, OUTPHI_, OUTPSI_});
}

void NetcdfRecords::write(const StepView& step) {
  // The coefficient record is of the step's start: its time and state. An empty span stands for no
  // interface spectrum.
  file_->write_coefficients(step.start_time, step.start.ETA,
                            interface_spectrum_ ? std::span<const cplx>(step.start.ZETA) : std::span<const cplx>());
  if (budget_) {
    // A step whose budget was not evaluated gets a record of NaNs, so the budget records still
    // line up one per step.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    static constexpr NetcdfBudgetRecord unknown{nan, nan, nan, nan, nan, nan, nan, nan,
                                                nan, nan, nan, nan, nan, nan, nan, nan};
    file_->write_budget(step.budget != nullptr ? *step.budget : unknown);
  }
  write_grid(step.clock.time, step.end);
  // With `sync_every_` 10 the file is synced after the 10th, 20th, ... record since open, and the
  // count restarts after each sync.
  if (++unsynced_ >= sync_every_) {
    file_->sync();
    unsynced_ = 0;
  }
}

// The first field holding a non-finite coefficient ends the run with a RunError naming the step
// and its model time.
void FiniteStateCheck::check(const StepView& step) const {
  for (const auto* field : step.end.fields())
    if (!all_finite(*field))
      throw RunError("the state is no longer finite after time step " + std::to_string(step.clock.step) +
                     " (model time " + number_text(step.clock.time) +
                     "); the run stops with the records of that step written");
}

void SignalCheck::check(const StepView& step) const {
  // A nonzero received() means a signal arrived. The Interrupted error carries that signal and the
  // step and time it ended on.
  if (const int signal = signals_.received(); signal != 0) throw Interrupted(signal, step.clock.step, step.clock.time);
}

}  // namespace twolayer
