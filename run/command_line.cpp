#include "run/command_line.hpp"

#include <CLI/CLI.hpp>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "io/finite_number.hpp"
#include "io/io_error.hpp"
#include "io/message_text.hpp"
#include "io/number_text.hpp"
#include "io/state_file.hpp"
#include "io/version.hpp"

namespace twolayer {
namespace {

constexpr int kUsageError = 2;
constexpr int kRunFailure = 1;

const CLI::Validator kFinite = finite_number();

const std::string kPointsRange = "a power of two from 16 to " + std::to_string(kMaxPoints);

const CLI::Validator kGridSize(
    [](std::string& text) {
      int n = 0;
      if (!CLI::detail::lexical_cast(text, n) || n < 16 || n > kMaxPoints || (n & (n - 1)) != 0)
        return "must be " + kPointsRange;
      return std::string();
    },
    "POWER OF TWO 16.." + std::to_string(kMaxPoints));

// --netcdf "" would silently write no file.
const CLI::Validator kFileName(
    [](std::string& text) { return text.empty() ? std::string("must name a file (it is empty)") : std::string(); },
    "FILE");

// --order: at least 1, at most kMaxOrder.
const CLI::Validator kOrder(
    [](std::string& text) {
      int order = 0;
      if (!CLI::detail::lexical_cast(text, order) || order < 1) return std::string("the order must be at least 1");
      if (order > kMaxOrder) return "the order must be at most " + std::to_string(kMaxOrder);
      return std::string();
    },
    "ORDER 1.." + std::to_string(kMaxOrder));

// --restart FILE: the options the state file records are the run's, except those the command
// line gives; a grid other than the file's cannot read it. Returns the refusal, empty when none.
std::string take_saved_options(const CLI::App& app, RunSettings& settings) {
  SavedState saved;
  try {
    saved = read_saved_options(settings.restart);
  } catch (const RunError& e) {
    return e.what();
  }
  const SavedOptions& o = saved.options;
  if (app.count("--points") == 0) {
    settings.points = o.points;
  } else if (settings.points != o.points) {
    return "twolayer: restart file " + path_text(settings.restart) + " holds a state on " + std::to_string(o.points) +
           " grid points; --points " + std::to_string(settings.points) + " cannot continue it";
  }
  if (app.count("--order") == 0) settings.order = o.order;
  Forcing& f = settings.forcing;
  const struct {
    const char* option;
    double& value;
    double saved;
  } reals[] = {{"--stream", f.USTRM, o.forcing.USTRM},          {"--omega", f.OMEGA, o.forcing.OMEGA},
               {"--source-strength", f.QSRC, o.forcing.QSRC}, {"--source-x", f.XSRC, o.forcing.XSRC},
               {"--source-z", f.YSRC, o.forcing.YSRC}};
  for (const auto& r : reals)
    if (app.count(r.option) == 0) r.value = r.saved;
  if (app.count("--window") == 0) settings.window = o.window;
  return {};
}

// The source row is 2 pi-periodic: a position outside [0, 2 pi) is the same source, said once.
void wrap_source_x(Forcing& f, std::ostream& err) {
  const double period = 2.0 * std::numbers::pi;
  if (f.XSRC >= 0.0 && f.XSRC < period) return;
  double x = std::fmod(f.XSRC, period);
  if (x < 0.0) x += period;
  if (x >= period) x = 0.0;
  err << "twolayer: --source-x " << number_text(f.XSRC)
      << " is outside [0, 2 pi): the source row is periodic, taken at " << number_text(x) << '\n';
  f.XSRC = x;
}

}  // namespace

CommandLine parse_command_line(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CommandLine line;
  RunSettings& settings = line.settings;
  Forcing& forcing = settings.forcing;
  std::string window = "on";
  std::string filter = "auto";
  std::string text = "on";
  std::vector<std::string> netcdf_fields;

  CLI::App app(
      "Pseudo-spectral simulation of nonlinear waves in a two-layer fluid. Reads the deck of unit 10\n"
      "(fort.10) and writes the free-surface spectrum (fort.11) and the surface and interface\n"
      "elevations (fort.16) at every step; FORTn names another file for unit n.",
      "twolayer");
  app.set_version_flag("--version", std::string("twolayer ") + twolayer::version());
  app.add_option("--order", settings.order,
                 "perturbation order of the expansion (1 = linear), 1 to " + std::to_string(kMaxOrder))
      ->check(kOrder)
      ->capture_default_str();
  app.add_option("--points", settings.points,
                 "grid points, " + kPointsRange + "; the deck must give N = 2^(m+1) equal to it")
      ->check(kGridSize)
      ->capture_default_str();
  app.add_option("--stream", forcing.USTRM, "speed of the uniform stream (toward -x)")
      ->check(kFinite)
      ->capture_default_str();
  app.add_option("--omega", forcing.OMEGA, "angular frequency of the pulsating source")
      ->check(kFinite)
      ->capture_default_str();
  app.add_option("--source-strength", forcing.QSRC, "source strength (amplitude of QSRC sin(omega t))")
      ->check(kFinite)
      ->capture_default_str();
  app.add_option("--source-x", forcing.XSRC, "horizontal position of the source in [0, 2 pi)")
      ->check(kFinite)
      ->default_str("3.141592653589793");
  app.add_option("--source-z", forcing.YSRC, "vertical position of the source (z = 0 is the still surface)")
      ->check(kFinite)
      ->capture_default_str();
  app.add_option("--window", window, "smooth window damping the fields toward both ends of the period")
      ->check(CLI::IsMember({"on", "off"}))
      ->capture_default_str();
  app.add_option("--scheme", settings.scheme,
                 "time stepping: rk4 (classical Runge-Kutta, the classic scheme) or etdrk4 (exponential: linear waves "
                 "exact, no stiffness limit on DT)")
      ->check(CLI::IsMember({"rk4", "etdrk4"}))
      ->capture_default_str();
  app.add_option("--filter", filter,
                 "low-pass filter of the four fields once per step: smooth exp(-36 (|k|/kc)^36), sharp (cut above "
                 "kc), off; auto: off at order 1, smooth at order >= 2 (docs/nonlinear.md)")
      ->check(CLI::IsMember({"auto", "smooth", "sharp", "off"}))
      ->capture_default_str();
  app.add_option("--filter-cut", settings.filter.cut, "the filter's cut kc (0: N/8 smooth, N/12 sharp)")
      ->check(kFinite)
      ->capture_default_str();
  app.add_option("--interfacial-tension", settings.interfacial_tension,
                 "interfacial tension T in the interface's dynamic condition (d psi/dt += T zeta_xx); 0: none")
      ->check(kFinite)
      ->capture_default_str();
  app.add_flag("--energy", settings.energy,
               "after every step, write the surface mass, flux and energy to unit 12 (fort.12) and warn on a drift "
               "of 10 % of the two-layer energy");
  app.add_flag("--budget", settings.budget,
               "after every step, write the two-layer energy and volume budget to unit 13 (fort.13)");
  app.add_option("--netcdf", settings.netcdf,
                 "also write the results to this NetCDF-4 file: eta and zeta on the grid, the surface Fourier "
                 "coefficients, coordinates and run parameters")
      ->check(kFileName)
      ->type_name("FILE");
  app.add_option("--netcdf-fields", netcdf_fields,
                 "also put in the NetCDF file: potentials (phi and psi on the grid), interface_spectrum (the "
                 "coefficients of zeta)")
      ->delimiter(',')
      ->check(CLI::IsMember({"potentials", "interface_spectrum"}))
      ->type_name("LIST");
  app.add_option("--netcdf-sync", settings.netcdf_options.sync_every,
                 "records between syncs of the NetCDF file to disk (default: one chunk, about 256 KiB a variable)")
      ->check(CLI::PositiveNumber)
      ->type_name("K");
  app.add_option("--netcdf-deflate", settings.netcdf_options.deflate,
                 "deflate level of the NetCDF records, 0 (off) to 9, with the shuffle filter")
      ->check(CLI::Range(0, 9))
      ->capture_default_str();
  app.add_option("--steps", settings.steps, "number of time steps, in place of the deck's NSTEP")
      ->check(CLI::NonNegativeNumber)
      ->type_name("N");
  auto* every = app.add_option("--output-every", settings.output_every,
                               "write the result records (units 11 and 16, NetCDF) of every K-th step")
                    ->check(CLI::PositiveNumber)
                    ->type_name("K")
                    ->capture_default_str();
  app.add_option("--output-interval", settings.output_interval,
                 "write the result records of the first step ending at or after each multiple of T in model time")
      ->check(kFinite & CLI::PositiveNumber)
      ->type_name("T")
      ->excludes(every);
  app.add_option("--text", text, "the text records of units 11 and 16 (off: NetCDF only, or none)")
      ->check(CLI::IsMember({"on", "off"}))
      ->capture_default_str();

  app.add_option("--manifest", settings.manifest,
                 "the run's manifest: what it wrote, its options and the steps and times of its records (JSON)")
      ->check(kFileName)
      ->type_name("FILE")
      ->capture_default_str();

  app.add_flag("--quiet", settings.quiet, "no start lines and no progress line on standard error");
  app.add_option("--probe", settings.probes,
                 "after every step, write eta and zeta at these x (spectral interpolation) to unit 17 (fort.17)")
      ->type_name("X1,X2,...")
      ->delimiter(',')
      ->check(kFinite);
  app.add_option("--restart", settings.restart,
                 "continue the run saved in this state file (by --save-state): its state, model time, step and "
                 "options, unless given here; it replaces the deck of unit 10")
      ->check(kFileName)
      ->type_name("FILE");
  app.add_option("--save-state", settings.save_state,
                 "write the state at the end of the run to this file (a deck with the exact saved state; see "
                 "docs/restart.md)")
      ->check(kFileName)
      ->type_name("FILE");
  app.add_option("--save-every", settings.save_every, "also save the state every K steps, to FILE.<step>")
      ->type_name("K")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--save-keep", settings.save_keep, "keep the last K of those checkpoints")
      ->type_name("K")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    line.exit_status = app.exit(e, out, err);
    return line;
  } catch (const CLI::CallForVersion& e) {
    line.exit_status = app.exit(e, out, err);
    return line;
  } catch (const CLI::ParseError& e) {
    app.exit(e, out, err);
    line.exit_status = kUsageError;
    return line;
  }
  settings.window = window == "on";
  if (!settings.restart.empty()) {
    if (const std::string refusal = take_saved_options(app, settings); !refusal.empty()) {
      err << refusal << '\n';
      line.exit_status = kRunFailure;
      return line;
    }
  }
  wrap_source_x(forcing, err);
  settings.filter.shape = filter == "smooth" ? FilterShape::smooth
                          : filter == "sharp" ? FilterShape::sharp
                          : filter == "off"   ? FilterShape::off
                                              : FilterShape::automatic;
  settings.text = text == "on";
  for (const std::string& field : netcdf_fields) {
    settings.netcdf_options.potentials |= field == "potentials";
    settings.netcdf_options.interface_spectrum |= field == "interface_spectrum";
  }
  if (const std::string problem = settings_problem(settings); !problem.empty()) {
    err << "twolayer: " << problem << '\n';
    line.exit_status = kUsageError;
  }
  return line;
}

}  // namespace twolayer
