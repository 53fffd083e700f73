// twolayer: runs the deck of unit 10 (fort.10, or the file named by FORT10) and writes the
// free-surface spectrum to unit 11 and the surface and interface elevations to unit 16. With no
// option it is the classic program: a 4096-point grid, the linear expansion, the classic forcing
// flow and the smooth window.

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <exception>
#include <numbers>
#include <string>

#include "run/interrupt.hpp"
#include "io/io_error.hpp"
#include "io/number_text.hpp"
#include "io/run_settings.hpp"
#include "io/state_file.hpp"
#include "run/simulation.hpp"
#include "io/version.hpp"

namespace {

constexpr int kUsageError = 2;
constexpr int kRunFailure = 1;

// The text must read as a double and also be finite, so a value that reads as infinity or NaN is
// refused too; an empty string tells CLI11 the value is accepted.
const CLI::Validator kFinite(
    [](std::string& text) {
      double value = 0.0;
      return CLI::detail::lexical_cast(text, value) && std::isfinite(value) ? std::string()
                                                                             : "must be a finite number";
    },
    "FINITE");

// Accepts only powers of two from 16 up: n & (n - 1) is zero just for powers of two, so 64 passes
// (64 & 63 = 0), 48 fails (48 & 47 = 32) and 8 fails on the lower bound.
const CLI::Validator kGridSize(
    [](std::string& text) {
      int n = 0;
      if (!CLI::detail::lexical_cast(text, n) || n < 16 || (n & (n - 1)) != 0)
        return std::string("must be a power of two of at least 16");
      return std::string();
    },
    "POWER OF TWO >= 16");

// --restart FILE: the options the state file records are the run's, except those the command
// line gives; a grid other than the file's cannot read it. Returns false (with the message
// printed) when the file is refused.
bool take_saved_options(const CLI::App& app, twolayer::RunSettings& settings) {
  // A file that read_saved_options refuses is reported with its message as it stands, and the run
  // stops with kRunFailure.
  twolayer::SavedState saved;
  try {
    saved = twolayer::read_saved_options(settings.restart);
  } catch (const twolayer::RunError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return false;
  }
  const twolayer::SavedOptions& o = saved.options;
  // The grid size comes from the file unless --points is given, and a given size must match the
  // file's: a state on one grid cannot be continued on another.
  if (app.count("--points") == 0) {
    settings.points = o.points;
  } else if (settings.points != o.points) {
    std::fprintf(stderr, "twolayer: restart file %s holds a state on %d grid points; --points %d cannot continue it\n",
                 settings.restart.c_str(), o.points, settings.points);
    return false;
  }
  // An order given on the command line wins; otherwise the saved order replaces the default.
  if (app.count("--order") == 0) settings.order = o.order;
  twolayer::Forcing& f = settings.forcing;
  // Each entry binds an option's name to a reference into settings.forcing and to the file's
  // value, so the loop below copies the saved value only where that option was not given.
  const struct {
    const char* option;
    double& value;
    double saved;
  } reals[] = {{"--stream", f.USTRM, o.forcing.USTRM},          {"--omega", f.OMEGA, o.forcing.OMEGA},
               {"--source-strength", f.QSRC, o.forcing.QSRC}, {"--source-x", f.XSRC, o.forcing.XSRC},
               {"--source-z", f.YSRC, o.forcing.YSRC}};
  for (const auto& r : reals)
    if (app.count(r.option) == 0) r.value = r.saved;
  // main has already turned the --window text into settings.window, so the saved window here
  // replaces even the default "on" when --window was not given.
  if (app.count("--window") == 0) settings.window = o.window;
  return true;
}

const CLI::Validator kOrder(
    [](std::string& text) {
      int order = 0;
      if (!CLI::detail::lexical_cast(text, order) || order < 1) return std::string("the order must be at least 1");
      return std::string();
    },
    "ORDER >= 1");

// The source row is 2 pi-periodic: a position outside [0, 2 pi) is the same source, said once.
void wrap_source_x(twolayer::Forcing& f) {
  // std::fmod keeps the sign of its first argument, so -1 gives -1, and adding the period takes it
  // to about 5.283. A tiny negative remainder plus 2 pi can round to exactly 2 pi, which the next
  // check turns into 0. A value already in range returns before any message is printed.
  const double period = 2.0 * std::numbers::pi;
  if (f.XSRC >= 0.0 && f.XSRC < period) return;
  double x = std::fmod(f.XSRC, period);
  if (x < 0.0) x += period;
  if (x >= period) x = 0.0;
  std::fprintf(stderr, "twolayer: --source-x %s is outside [0, 2 pi): the source row is periodic, taken at %s\n",
               twolayer::number_text(f.XSRC).c_str(), twolayer::number_text(x).c_str());
  f.XSRC = x;
}

}  // namespace

int main(int argc, char** argv) {
  twolayer::RunSettings settings;
  twolayer::Forcing& forcing = settings.forcing;
  std::string window = "on";

  CLI::App app(
      "Pseudo-spectral simulation of nonlinear waves in a two-layer fluid. Reads the deck of unit 10\n"
      "(fort.10) and writes the free-surface spectrum (fort.11) and the surface and interface\n"
      "elevations (fort.16) at every step; FORTn names another file for unit n.",
      "twolayer");
  app.set_version_flag("--version", std::string("twolayer ") + twolayer::version());
  app.add_option("--order", settings.order, "perturbation order of the expansion (1 = linear)")
      ->check(kOrder)
      ->capture_default_str();
  app.add_option("--points", settings.points, "grid points; the deck must give N = 2^(m+1) equal to it")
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
  // default_str only sets the text that help shows; the parsed default stays whatever forcing.XSRC
  // holds at start.
  app.add_option("--source-x", forcing.XSRC, "horizontal position of the source in [0, 2 pi)")
      ->check(kFinite)
      ->default_str("3.141592653589793");
  app.add_option("--source-z", forcing.YSRC, "vertical position of the source (z = 0 is the still surface)")
      ->check(kFinite)
      ->capture_default_str();
  // Read as text and limited to "on" and "off"; main turns it into the flag settings.window after
  // parsing.
  app.add_option("--window", window, "smooth window damping the fields toward both ends of the period")
      ->check(CLI::IsMember({"on", "off"}))
      ->capture_default_str();
  app.add_flag("--energy", settings.energy, "after every step, write the surface mass, flux and energy to unit 12 (fort.12) and warn on a drift of 10 %");
  app.add_option("--netcdf", settings.netcdf,
                 "also write the results to this NetCDF-4 file: eta and zeta on the grid, the surface Fourier "
                 "coefficients, coordinates and run parameters")
      ->type_name("FILE");

  app.add_flag("--quiet", settings.quiet, "no start lines and no progress line on standard error");
  // A comma-separated list, each x checked to be finite.
  app.add_option("--probe", settings.probes,
                 "after every step, write eta and zeta at these x (spectral interpolation) to unit 17 (fort.17)")
      ->type_name("X1,X2,...")
      ->delimiter(',')
      ->check(kFinite);
  app.add_option("--restart", settings.restart,
                 "continue the run saved in this state file (by --save-state): its state, model time, step and "
                 "options, unless given here; it replaces the deck of unit 10")
      ->type_name("FILE");
  app.add_option("--save-state", settings.save_state,
                 "write the state at the end of the run to this file (a deck with the exact saved state; see "
                 "docs/restart.md)")
      ->type_name("FILE");
  // Zero passes the NonNegativeNumber check.
  app.add_option("--save-every", settings.save_every, "also save the state every K steps, to FILE.<step>")
      ->type_name("K")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--save-keep", settings.save_keep, "keep the last K of those checkpoints")
      ->type_name("K")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();

  // Help and version requests leave through app.exit with its own status; any other parse error is
  // printed by app.exit and ends with kUsageError, whatever app.exit returns.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kUsageError;
  }
  settings.window = window == "on";
  // Options are taken from the restart file before the source position is wrapped and before
  // settings_problem runs, so saved values are wrapped and checked like given ones.
  if (!settings.restart.empty() && !take_saved_options(app, settings)) return kRunFailure;
  wrap_source_x(forcing);
  if (const std::string problem = twolayer::settings_problem(settings); !problem.empty()) {
    std::fprintf(stderr, "twolayer: %s\n", problem.c_str());
    return kUsageError;
  }

  try {
    twolayer::run_simulation(settings);
  } catch (const twolayer::Interrupted& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return e.exit_status();  // 128 + the signal: 130 for SIGINT, 143 for SIGTERM
  } catch (const twolayer::RunError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return kRunFailure;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "twolayer: %s\n", e.what());
    return kRunFailure;
  }
  return 0;
}
