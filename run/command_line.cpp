/*
 * Turns the program's arguments into the run's RunSettings with CLI11. make_app binds every option
 * to a field of a Parsed, and parse_words or parse_command_line run the parse. finish then turns
 * the options read as words into settings, and on a plane grid it first supplies the plane's
 * forcing defaults. With --restart, continue_saved_run rechecks each option the state file carries
 * and merges them under the command line's own, refusing a changed option a continuation must
 * keep. parse_command_line then wraps periodic positions and asks settings_problem. The exit
 * status is CLI11's for help and version, 2 for a usage error and 1 for a refused continuation.
 */
#include "run/command_line.hpp"

#include <CLI/CLI.hpp>

#include <cmath>
#include <memory>
#include <optional>
#include <numbers>
#include <string>
#include <vector>

#include "io/carried_options.hpp"
#include "run/continuation.hpp"
#include "io/finite_number.hpp"
#include "io/io_error.hpp"
#include "io/message_text.hpp"
#include "io/number_text.hpp"
#include "io/option_suggestion.hpp"
#include "io/state_file.hpp"
#include "io/version.hpp"
#include "run/adaptive_step.hpp"
#include "spectral/plane_transform.hpp"

namespace twolayer {
namespace {

// A parse error and a problem found in the settings both end with this status.
constexpr int kUsageError = 2;
// A continuation the state file refuses (unreadable, a bad saved option, a changed kept option)
// ends with this status.
constexpr int kRunFailure = 1;

const CLI::Validator kFinite = finite_number();

// One text serves both kGridSize's message and the --points help, so the two always name the same
// range.
const std::string kPointsRange = "a power of two from 16 to " + std::to_string(kMaxPoints);

// Refuses text that does not read as an int, and any n outside 16..kMaxPoints or not a power of
// two.
const CLI::Validator kGridSize(
    [](std::string& text) {
      int n = 0;
      // n & (n - 1) clears n's lowest set bit, so it is zero only for a power of two: 64 & 63 = 0
      // is kept, while 48 & 47 = 32 is refused.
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
      // Text that is not an integer gets the same message as an order below 1.
      if (!CLI::detail::lexical_cast(text, order) || order < 1) return std::string("the order must be at least 1");
      if (order > kMaxOrder) return "the order must be at most " + std::to_string(kMaxOrder);
      return std::string();
    },
    "ORDER 1.." + std::to_string(kMaxOrder));

// A position on a periodic axis outside [0, period) is the same place as one inside: it is taken
// there, and said once. `option` names it, `period_text` the period, `periodic` says what repeats.
void wrap_into_period(double& value, double period, const std::string& option, const std::string& period_text,
                      const char* periodic, std::ostream& err) {
  // A value already inside [0, period) is kept silently; only a wrapped one is reported.
  if (value >= 0.0 && value < period) return;
  // fmod keeps the sign of its first argument: fmod(-1, 2 pi) = -1, which the next line moves to 2
  // pi - 1.
  double x = std::fmod(value, period);
  if (x < 0.0) x += period;
  // A tiny negative value, such as -1e-20, gives x + period that rounds to period itself; taking 0
  // keeps the result inside [0, period).
  if (x >= period) x = 0.0;
  err << "twolayer: " << option << ' ' << number_text(value) << " is outside [0, " << period_text << "): " << periodic
      << ", taken at " << number_text(x) << '\n';
  value = x;
}

// The source row is 2 pi-periodic in x; a plane is periodic in y over its --length-y.
void wrap_positions(RunSettings& s, std::ostream& err) {
  // XSRC is always wrapped, because the row's period 2 pi is fixed.
  wrap_into_period(s.forcing.XSRC, 2.0 * std::numbers::pi, "--source-x", "2 pi", "the source row is periodic", err);
  // Without a usable y period there is nothing to wrap by; settings_problem reports the bad length
  // later.
  if (!std::isfinite(s.length_y) || s.length_y <= 0.0) return;  // refused with its reason
  // Non-finite probe y values are left as they are, since fmod cannot place them.
  for (double& y : s.probes_y)
    if (std::isfinite(y))
      wrap_into_period(y, s.length_y, "--probe-y", number_text(s.length_y), "the plane is periodic in y (--length-y)",
                       err);
}


// What the parser fills: the settings, and the options read as words before they become settings.
struct Parsed {
  RunSettings settings;
  // These defaults are the words the matching options show as their defaults; finish turns them
  // into settings.
  std::string window = "on";
  std::string filter = "auto";
  std::string text = "on";
  std::vector<std::string> netcdf_fields;
  // It stays empty when --adaptive is absent, and it holds one empty word when the option is given
  // bare (expected(0, 1)).
  std::vector<std::string> adaptive;  // --adaptive [F]: one word, empty when F is not given
  std::string wavemaker;  // BRANCH:K:AMPLITUDE
};

// --wavemaker: BRANCH:K:AMPLITUDE as model/wavemaker.hpp reads it.
const CLI::Validator kWavemaker(
    [](std::string& text) {
      // The text is read into a throwaway settings, so a bad --wavemaker fails the parse with
      // read_wavemaker's message; finish reads it again into the run's settings.
      WavemakerSettings s;
      return read_wavemaker(text, s);
    },
    "");

// Each option is bound to a member of `parsed`, so `parsed` must outlive the returned app and be
// the one the parse fills. capture_default_str shows a member's value at this point as the
// option's default.
std::unique_ptr<CLI::App> make_app(Parsed& parsed) {
  RunSettings& settings = parsed.settings;
  Forcing& forcing = settings.forcing;
  std::string& window = parsed.window;
  std::string& filter = parsed.filter;
  std::string& text = parsed.text;
  std::vector<std::string>& netcdf_fields = parsed.netcdf_fields;
  auto made = std::make_unique<CLI::App>(
      "Pseudo-spectral simulation of nonlinear waves in a two-layer fluid. Reads the deck of unit 10\n"
      "(fort.10) and writes the free-surface spectrum (fort.11) and the surface and interface\n"
      "elevations (fort.16) at every step; FORTn names another file for unit n.",
      "twolayer");
  CLI::App& app = *made;
  app.set_version_flag("--version", std::string("twolayer ") + twolayer::version());
  app.add_option("--order", settings.order,
                 "perturbation order of the expansion (1 = linear), 1 to " + std::to_string(kMaxOrder))
      ->check(kOrder)
      ->capture_default_str();
  app.add_option("--points", settings.points,
                 "grid points, " + kPointsRange + "; the deck must give N = 2^(m+1) equal to it")
      ->check(kGridSize)
      ->capture_default_str();
  app.add_option("--points-y", settings.points_y,
                 "points across, in y: 1 (the x-z model) or a power of two from 16; the deck's fields are extended "
                 "uniformly in y (NetCDF results only)")
      ->check(whole_number_from(1))
      ->capture_default_str();
  // Only the text shown as the default comes from here; the value itself is whatever
  // settings.length_y already holds.
  app.add_option("--length-y", settings.length_y, "the period in y of a plane grid (x has 2 pi)")
      ->check(kFinite)
      ->default_str("6.283185307179586");
  app.add_option("--initial", settings.initial,
                 "NetCDF file of the initial fields eta, phi, zeta, psi and bottom on (y, x), in place of the deck's "
                 "(written by the Python package's plane recipes)")
      ->check(kFileName)
      ->type_name("FILE");
  app.add_option("--threads", settings.threads,
                 "threads of a plane grid's transforms (0: every core from 512 x 512 points on, one below), at most "
                 "4 times the cores (" + std::to_string(most_plane_threads()) + " here)")
      ->check(whole_number_from(0))
      ->capture_default_str();
  app.add_option("--stream", forcing.USTRM, "speed of the uniform stream (toward -x); on a plane grid 0 unless given")
      ->check(kFinite)
      ->capture_default_str();
  app.add_option("--omega", forcing.OMEGA, "angular frequency of the pulsating source")
      ->check(kFinite)
      ->capture_default_str();
  app.add_option("--source-strength", forcing.QSRC, "source strength (amplitude of QSRC sin(omega t)); on a plane grid 0 unless given")
      ->check(kFinite)
      ->capture_default_str();
  // The text shows pi as the default in the help; the value is XSRC's own.
  app.add_option("--source-x", forcing.XSRC, "horizontal position of the source in [0, 2 pi)")
      ->check(kFinite)
      ->default_str("3.141592653589793");
  app.add_option("--source-z", forcing.YSRC, "vertical position of the source (z = 0 is the still surface)")
      ->check(kFinite)
      ->capture_default_str();
  app.add_option("--window", window,
                 "damping toward both ends of the period: on (the classic window, applied once per step: its "
                 "damping depends on DT), sponge (absorbing layers damping at a rate per unit time), off; on a "
                 "plane grid sponge unless given")
      ->check(CLI::IsMember({"on", "off", "sponge"}))
      ->capture_default_str();
  app.add_option("--sponge-width", settings.sponge.width,
                 "width of each absorbing layer of --window sponge, in x (default: 1.25 wavelengths of the initial "
                 "state's longest energetic wave, at least 1 and at most pi/2)")
      ->check(kFinite)
      ->capture_default_str();
  app.add_option("--sponge-rate", settings.sponge.rate,
                 "peak damping rate (per unit time) of the absorbing layers of --window sponge (with --wavemaker: at "
                 "most a third of the train's frequency)")
      ->check(kFinite)
      ->capture_default_str();
  app.add_flag("--sponge-y", settings.sponge.across,
               "on a plane grid, absorbing layers of --window sponge also at both ends of the period in y");
  app.add_option("--wavemaker", parsed.wavemaker,
                 "a zone relaxing the fields toward a linear train of BRANCH (surface or interface), wavenumber K "
                 "and amplitude AMPLITUDE travelling toward +x (docs/wavemaker.md), e.g. interface:8:0.002")
      ->check(kWavemaker)
      ->type_name("BRANCH:K:AMPLITUDE");
  app.add_option("--wavemaker-x", settings.wavemaker.x, "the centre of the wavemaker's zone, in x")
      ->check(kFinite)
      ->default_str("1.5707963267948966");
  // There is no default text because the setting's own 0 stands for zone_width's default, and
  // positive_number keeps a given width above 0.
  app.add_option("--wavemaker-width", settings.wavemaker.width,
                 "the width in x of the wavemaker's zone (deep water: it lets through about exp(-K W/2) of what "
                 "crosses it); default: the width that lets through 0.2 % (two wavelengths in deep water, four "
                 "for long waves), at most pi")
      ->check(positive_number())
      ->type_name("W");
  app.add_option("--wavemaker-spectrum", settings.wavemaker.spectrum,
                 "an irregular sea through the wavemaker's zone (a row's): FILE's lines \"K AMPLITUDE PHASE\", each a "
                 "train of the branch, their amplitudes times --wavemaker's AMPLITUDE; its K sets the zone's width "
                 "and switch-on (twolayer.ocean.jonswap_sea writes one)")
      ->check(kFileName)
      ->type_name("FILE");
  app.add_option("--wavemaker-heading", settings.wavemaker.heading,
                 "on a plane grid, the train's direction in degrees from +x toward +y, between -90 and 90")
      ->check(kFinite)
      ->capture_default_str();
  app.add_option("--scheme", settings.scheme,
                 "time stepping: rk4 (classical Runge-Kutta, the classic scheme) or etdrk4 (exponential: linear waves "
                 "exact, no stiffness limit on DT)")
      ->check(CLI::IsMember({"rk4", "etdrk4"}))
      ->capture_default_str();
  // With expected(0, 1) the option may come bare, and then the validator sees empty text.
  app.add_option("--adaptive", parsed.adaptive,
                 "adapt the time step: each step takes F (default " + number_text(kAdaptiveFraction) +
                     ") of the scheme's limit for the state it meets, at most the deck's DT; records land on their "
                     "times and the run ends at model time NSTEP DT (docs/time-stepping.md)")
      ->expected(0, 1)
      ->type_name("[F]")
      ->check(CLI::Validator(
          [](std::string& text) {
            double value = 0.0;
            // Empty text means F was left out; finish then uses kAdaptiveFraction.
            if (text.empty()) return std::string();
            // The negated test also refuses NaN, which fails both comparisons; for example, 0 and
            // 1.5 are refused and 1 is accepted.
            if (!CLI::detail::lexical_cast(text, value) || !(value > 0.0 && value <= 1.0))
              return "must be a share of the limit above 0 and at most 1, not " + text;
            return std::string();
          },
          ""));
  app.add_option("--filter", filter,
                 "low-pass filter of the four fields: rate (a damping per unit time in the stages, nothing below "
                 "kc/2, a fifth of the wave's frequency from kc), or once per step smooth exp(-36 (|k|/kc)^36) or "
                 "sharp (cut above kc), as earlier runs had; off; auto: off at order 1, rate at order >= 2 "
                 "(docs/nonlinear.md)")
      ->check(CLI::IsMember({"auto", "rate", "smooth", "sharp", "off"}))
      ->capture_default_str();
  app.add_option("--filter-cut", settings.filter.cut, "the filter's cut kc (0: N/4 rate, N/8 smooth, N/12 sharp)")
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
  // The comma delimiter splits one word into several, and IsMember checks each of them.
  app.add_option("--netcdf-fields", netcdf_fields,
                 "also put in the NetCDF file: potentials (phi and psi on the grid), interface_spectrum (the "
                 "coefficients of zeta)")
      ->delimiter(',')
      ->check(CLI::IsMember({"potentials", "interface_spectrum"}))
      ->type_name("LIST");
  app.add_option("--netcdf-sync", settings.netcdf_options.sync_every,
                 "records between syncs of the NetCDF file to disk (default: one chunk, about 256 KiB a variable)")
      ->check(whole_number_from(1))
      ->type_name("K");
  app.add_option("--netcdf-deflate", settings.netcdf_options.deflate,
                 "deflate level of the NetCDF records, 0 (off) to 9, with the shuffle filter")
      ->check(CLI::Range(0, 9))
      ->capture_default_str();
  app.add_option("--steps", settings.steps, "number of time steps, in place of the deck's NSTEP")
      ->check(whole_number_from(0))
      ->type_name("N");
  // The option is kept as `every` so that --output-interval can exclude it: giving both is a parse
  // error.
  auto* every = app.add_option("--output-every", settings.output_every,
                               "write the result records (units 11 and 16, NetCDF) of every K-th step")
                    ->check(whole_number_from(1))
                    ->type_name("K")
                    ->capture_default_str();
  app.add_option("--output-interval", settings.output_interval,
                 "write the result records of the first step ending at or after each multiple of T in model time")
      ->check(positive_number())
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
  app.add_option("--probe-y", settings.probes_y,
                 "on a plane grid, the y of each probe of --probe (its values then go to the NetCDF file)")
      ->type_name("Y1,Y2,...")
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
      ->check(whole_number_from(0));
  app.add_option("--save-keep", settings.save_keep, "keep the last K of those checkpoints")
      ->type_name("K")
      ->check(whole_number_from(1))
      ->capture_default_str();

  return made;
}

// A plane grid's forcing when not asked for: no stream, no source and the sponge (the classic row's
// stream, line source and once-per-step window belong to the classic deck). Each given explicitly
// acts as on a row; the ones taken here are named on the start line.
void plane_defaults(const CLI::App& app, Parsed& p) {
  RunSettings& settings = p.settings;
  // A points_y of 1 or less is a row, which keeps the deck's stream, source and window.
  if (settings.points_y <= 1) return;
  // Only a count of zero, meaning the option was never given, takes the plane's value, so an
  // explicit --stream 0.5 still acts as on a row.
  if (app.count("--stream") == 0) {
    settings.forcing.USTRM = 0.0;
    settings.plane_defaults.push_back("no stream");
  }
  if (app.count("--source-strength") == 0) {
    settings.forcing.QSRC = 0.0;
    settings.plane_defaults.push_back("no source");
  }
  // Setting the word rather than the flags lets finish read it as if --window sponge had been
  // given.
  if (app.count("--window") == 0) {
    p.window = "sponge";
    settings.plane_defaults.push_back("window sponge");
  }
}

// The words read into settings: the window, the filter's shape, the text records, the NetCDF fields.
void finish(const CLI::App& app, Parsed& p) {
  // plane_defaults must run before the window word is read below, because it may change p.window
  // to "sponge".
  plane_defaults(app, p);
  RunSettings& settings = p.settings;
  // Whether the sponge's width and rate were given is recorded separately, because the values
  // alone cannot tell a given default from one taken by default.
  settings.sponge_width_given = app.count("--sponge-width") > 0;
  settings.sponge_rate_given = app.count("--sponge-rate") > 0;
  settings.window = p.window == "on";
  settings.sponge.on = p.window == "sponge";
  settings.filter.shape = filter_shape_named(p.filter);
  settings.text = p.text == "on";
  // std::stod is called only on text the --adaptive validator has already accepted as a number in
  // (0, 1].
  if (!p.adaptive.empty())
    settings.adaptive = p.adaptive.front().empty() ? kAdaptiveFraction : std::stod(p.adaptive.front());
  // Its returned problem is ignored, since the validator has already refused any text it would
  // report.
  if (!p.wavemaker.empty()) read_wavemaker(p.wavemaker, settings.wavemaker);  // checked by kWavemaker
  // The |= accumulates over the list, so naming a field twice is the same as naming it once.
  for (const std::string& field : p.netcdf_fields) {
    settings.netcdf_options.potentials |= field == "potentials";
    settings.netcdf_options.interface_spectrum |= field == "interface_spectrum";
  }
}

// Parses `words` (the program's name first) into `parsed`; the CLI11 error, if any.
std::optional<CLI::ParseError> parse_words(std::vector<std::string> words, Parsed& parsed) {
  // Each call builds a fresh app bound to this `parsed`, so parses never share state.
  const std::unique_ptr<CLI::App> app = make_app(parsed);
  // The pointers point into `words`, which is held by value and so outlives the parse below.
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  try {
    app->parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    // The error is returned rather than printed, so that each caller can name where the words came
    // from.
    return e;
  }
  // finish runs only after a successful parse, so a failed parse leaves `parsed` without the
  // derived settings.
  finish(*app, parsed);
  return std::nullopt;
}

// --restart FILE: the run continues with every option the state file carries
// (io/carried_options.hpp). An option the command line gives again must have the saved value,
// unless a continuation may change it (then the start lines name it). Reads the file once; its
// text goes to the run. Returns the refusal, empty when none.
std::string continue_saved_run(const CLI::App& given, int argc, const char* const* argv, Parsed& line) {
  const std::string& path = line.settings.restart;
  const std::string name = "restart file " + path_text(path);
  std::string text;
  SavedState saved;
  try {
    // The file is read once here; its text is handed to the run at the end, so the state is not
    // read a second time.
    text = read_state_text(path);
    saved = read_saved_options(text, name);
  } catch (const RunError& e) {
    return std::string("twolayer: ") + e.what();
  }
  // Each saved option checked as the command line checks it, so that a bad one is named with its line.
  const std::vector<std::string>& words = saved.option_words;
  // w walks the words and o walks the options, whose entries in option_lines give their lines in
  // the file. A flag takes one word and any other option two: for the words --order 3 --budget,
  // --order takes w 0..1 with o = 0, and --budget takes w = 2 with o = 1.
  for (std::size_t w = 0, o = 0; w < words.size(); ++o) {
    const CarriedOption* option = carried_option(words[w]);
    const std::size_t size = option != nullptr && option->flag ? 1 : 2;
    Parsed alone;
    std::vector<std::string> one{"twolayer"};
    one.insert(one.end(), words.begin() + static_cast<long>(w), words.begin() + static_cast<long>(w + size));
    // Each saved option is parsed on its own, so that an error is reported with the file's line
    // for that option.
    if (const auto error = parse_words(one, alone))
      return "twolayer: " + name + ": line " + std::to_string(saved.option_lines[o].second) + " (the option " +
             words[w] + "): " + error->what();
    w += size;
  }
  // All the saved words are parsed together into `before`, which holds the saved run's settings
  // for the comparison below.
  Parsed before;
  std::vector<std::string> all{"twolayer"};
  all.insert(all.end(), words.begin(), words.end());
  if (const auto error = parse_words(all, before)) return "twolayer: " + name + ": its options: " + error->what();

  // An option counts as given when the command line gave it or an option that same_schedule_group
  // pairs with it, so a given schedule replaces the saved one of its group.
  const auto is_given = [&](std::string_view option) {
    for (const CarriedOption& o : carried_options())
      if (same_schedule_group(o.name, option) && given.count(o.name) > 0) return true;
    return false;
  };
  // The merged words are the program's name, then the saved options the command line does not
  // give, then every word of the command line itself (--restart included).
  std::vector<std::string> merged{argc > 0 ? argv[0] : "twolayer"};
  for (std::size_t w = 0; w < words.size();) {
    const CarriedOption* option = carried_option(words[w]);
    const std::size_t size = option != nullptr && option->flag ? 1 : 2;
    if (!is_given(words[w])) merged.insert(merged.end(), words.begin() + static_cast<long>(w),
                                           words.begin() + static_cast<long>(w + size));
    w += size;
  }
  for (int i = 1; i < argc; ++i) merged.emplace_back(argv[i]);
  Parsed continued;
  // The merged words can still fail together, for example two options that exclude each other.
  if (const auto error = parse_words(merged, continued)) return std::string("twolayer: ") + error->what();
  std::vector<std::string> notes;
  for (const CarriedOption& o : carried_options()) {
    // Only options given on the command line can differ from the saved run; the ones not given
    // were taken unchanged from the file.
    if (given.count(o.name) == 0) continue;
    // The value in force: a given value read with the options it depends on (--sponge-rate with the
    // saved --window sponge).
    const std::string was = o.text(before.settings), now = o.text(continued.settings);
    // Both values are compared as the option's text after a full parse, so the same value written
    // another way is no change.
    if (was == now) continue;
    // An option with no value in one of the two runs is shown as "none".
    const std::string saved_text = was.empty() ? "none" : was, now_text = now.empty() ? "none" : now;
    // An option the continuation must keep refuses the run; one it may change is noted for the
    // start lines.
    if (!o.may_change)
      return "twolayer: " + std::string(o.name) + " " + now_text + " differs from " + std::string(o.name) + " " +
             saved_text + " of the run saved in " + name + ": a continued run keeps it (start a new run to change it)";
    notes.push_back(std::string(o.name) + " " + now_text + " (the saved run's: " + saved_text +
                    ")");
  }
  // The merged settings replace the line's, and the saved run's manifest is kept so the continued
  // run can refer to it.
  line = std::move(continued);
  line.settings.continued_manifest = before.settings.manifest;
  // A copy of the state (or a checkpoint) continued elsewhere: its files where it runs.
  for (std::string& note : files_of_a_copy(line.settings, before.settings,
                                           [&](std::string_view o) { return given.count(std::string(o)) > 0; }))
    notes.push_back(std::move(note));
  line.settings.restart_text = std::move(text);
  line.settings.continuation_notes = std::move(notes);
  return {};
}

}  // namespace

// The settings are filled only when the parse succeeds and any continuation is accepted; otherwise
// exit_status alone says how to end.
CommandLine parse_command_line(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CommandLine line;
  Parsed parsed;
  const std::unique_ptr<CLI::App> made = make_app(parsed);
  CLI::App& app = *made;

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    line.exit_status = app.exit(e, out, err);
    return line;
  } catch (const CLI::CallForVersion& e) {
    line.exit_status = app.exit(e, out, err);
    return line;
  } catch (const CLI::ParseError& e) {
    // After CLI11's message, suggest_names adds near names to `err`, and the status is always
    // kUsageError.
    app.exit(e, out, err);
    suggest_names(app, "twolayer", err);
    line.exit_status = kUsageError;
    return line;
  }
  // The line's own options are finished before a continuation, and continue_saved_run then
  // replaces them with the merged settings.
  finish(app, parsed);
  if (!parsed.settings.restart.empty()) {
    // A refused continuation reports its reason and returns with the settings left unset.
    if (const std::string refusal = continue_saved_run(app, argc, argv, parsed); !refusal.empty()) {
      err << refusal << '\n';
      line.exit_status = kRunFailure;
      return line;
    }
  }
  line.settings = std::move(parsed.settings);
  RunSettings& settings = line.settings;
  // Wrapping happens after the merge, so saved and given positions are both brought into their
  // periods before settings_problem checks them.
  wrap_positions(settings, err);
  // A problem still leaves the settings in `line`, but the usage status tells the caller not to
  // run.
  if (const std::string problem = settings_problem(settings); !problem.empty()) {
    err << "twolayer: " << problem << '\n';
    line.exit_status = kUsageError;
  }
  return line;
}

}  // namespace twolayer
