#include "run/simulation.hpp"

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/diagnostics.hpp"
#include "model/conditioning.hpp"
#include "io/init.hpp"
#include "run/interrupt.hpp"
#include "io/io_error.hpp"
#include "io/list_input.hpp"
#include "io/number_text.hpp"
#include "io/record_writer.hpp"
#include "io/units.hpp"
#include "model/model_state.hpp"
#include "io/netcdf_output.hpp"
#include "io/result_records.hpp"
#include "model/runge_kutta.hpp"
#include "model/stage_chain.hpp"

namespace twolayer {
namespace {

bool all_finite(std::span<const cplx> a) {
  for (const cplx& c : a)
    if (!std::isfinite(c.real()) || !std::isfinite(c.imag())) return false;
  return true;
}

// One time step: four stages (model/stage_chain.hpp), each conditioning the state, advancing the
// time before stages 2 and 4 (accumulated by addition), forming the stage state, evaluating the
// rates and storing the increment; the coefficient record at stage 1 (also to the NetCDF file, if
// any); the final combination.
void time_step(const Params& P, const Forcing& F, const StageTables& tables, int ISTEP, double& TIME,
               ModelState& S, RecordWriter& unit11, NetcdfWriter* netcdf) {
  for (int ISTAGE = 1; ISTAGE <= 4; ++ISTAGE) {
    run_stage(P, F, tables, ISTAGE, TIME, S);
    if (ISTAGE == 1) WRIT(P, ISTEP, S.ETA, unit11);
    if (ISTAGE == 1 && netcdf) netcdf->write_coefficients(ISTEP, S.ETA);
  }
  SUMA(P, 5, S.RKETA, S.RKPOTFS, S.RKZETA, S.RKPSI, S.RKBASE, S.ETA, S.POTFS, S.ZETA, S.PSI);
}

}  // namespace

void run_simulation(const RunSettings& settings) {
  if (const std::string problem = settings_problem(settings); !problem.empty()) throw RunError(problem);

  Params P;
  P.NDX = settings.points;
  P.NDP = settings.order;
  ModelState S(P.NDX, P.NDP);
  double TIME = 0.0;
  double TREF = 0.0;
  {
    const std::string deck_path = unit_path(10);
    ListReader deck = ListReader::open(deck_path, "deck " + deck_path);
    INIT(P, deck, settings.forcing, S, TREF);
  }
  if (P.NSTEP <= 0) return;

  // From here SIGINT or SIGTERM stops the run at the end of a step (run/interrupt.hpp), so that
  // no result file (the NetCDF one included) is left half made.
  const RunSignals signals;
  const int n = P.points();
  const StageTables tables = prepare_stages(P, settings.forcing, settings.window, S);
  RecordWriter unit11(unit_path(11), "unit 11");
  RecordWriter unit16(unit_path(16), "unit 16");
  unit11.reserve(static_cast<std::size_t>(n) + 2);
  unit16.reserve(2 * static_cast<std::size_t>(n));
  // With the energy diagnostic: mass, flux and energy of the surface after every step on unit 12.
  std::optional<RecordWriter> unit12;
  EnergyReference energy_reference;
  if (settings.energy) {
    unit12.emplace(unit_path(12), "unit 12");
    unit12->reserve(4);
  }
  std::unique_ptr<NetcdfWriter> netcdf;
  if (!settings.netcdf.empty()) netcdf = open_netcdf_writer(P, settings, TREF);
  // Every result file ends on a whole record, with every write checked.
  const auto close_results = [&] {
    unit11.close();
    unit16.close();
    if (unit12) unit12->close();
    if (netcdf) netcdf->close();
  };

  // The loop below allocates nothing: the arrays, the work pool, the window and forcing tables, the
  // transform tables and the record buffers all exist already.
  for (int ISTEP = 1; ISTEP <= P.NSTEP; ++ISTEP) {
    std::printf(" TIME STEP %d\n", ISTEP);
    std::fflush(stdout);

    time_step(P, settings.forcing, tables, ISTEP, TIME, S, unit11, netcdf.get());
    write_grid_record(P, S.ETA, S.ZETA, S.OUTETA, S.OUTZETA, unit16);
    if (netcdf) netcdf->write_grid(ISTEP, S.OUTETA, S.OUTZETA);

    if (unit12) {
      evaluate_surface_velocity(P, S);
      ScratchFrame frame(S.scratch);
      CHCK(P, ISTEP, TIME, S.ETA, S.POTFS, S.VSURF, frame.take(), frame.take(), energy_reference, *unit12, stdout);
    }

    if (!all_finite(S.ETA) || !all_finite(S.POTFS) || !all_finite(S.ZETA) || !all_finite(S.PSI)) {
      close_results();
      throw RunError("the state is no longer finite after time step " + std::to_string(ISTEP) + " (model time " +
                     number_text(TIME) + "); the run stops with the records of that step written");
    }
    if (const int signal = signals.received(); signal != 0) {
      close_results();
      throw Interrupted(signal, ISTEP, TIME);
    }
  }
  close_results();
}

}  // namespace twolayer
