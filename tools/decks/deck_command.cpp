/*
 * Turns the twolayer-deck command line into a DeckCommand, and the command into a deck. The parser
 * registers the run parameters, the simulator options that the time step is judged for, and one
 * subcommand per recipe. As soon as the options of a recipe subcommand end, that occurrence
 * becomes a Recipe closure over a copy of its option struct, and the closures are kept in command
 * order. make_deck later applies them to one DeckSpectra, synthesises the grid and refuses any
 * non-finite value. A failed parse still returns a partly filled command, so callers must check
 * exit_status before calling make_deck.
 */
#include "tools/decks/deck_command.hpp"

#include <CLI/CLI.hpp>

#include <cmath>
#include <stdexcept>

#include "io/finite_number.hpp"
#include "io/option_suggestion.hpp"
#include "io/run_settings.hpp"
#include "tools/decks/data_recipes.hpp"
#include "tools/decks/recipes.hpp"

namespace twolayer {
namespace {

// Stored as exit_status for every parse error, whatever status CLI11 itself returns for it.
constexpr int kUsageError = 2;
// The simulator runs at most 2^20 points (m = 19).
constexpr int kMaxExponent = 19;

const CLI::Validator kFinite = finite_number();

// --patch-width: 0 means "everywhere", so a negative width must not silently mean it too.
const CLI::Validator kFiniteNotNegative(
    [](std::string& text) {
      // CLI11 validators report success with an empty string and failure with the message. Text
      // that does not parse as a double fails the lexical_cast and gets the same message as a
      // negative or infinite width. A width of -0.5 parses but fails value >= 0.0, while 0 passes
      // and means the whole period.
      double value = 0.0;
      return CLI::detail::lexical_cast(text, value) && std::isfinite(value) && value >= 0.0
                 ? std::string()
                 : "must be a finite number, not negative";
    },
    "FINITE >= 0");

// Each occurrence of a recipe on the command line is captured when its options are complete and
// its options are reset to their defaults for the next occurrence; the recipes are applied once the
// run options (which may come last) are known.
template <class Options>
void capture_each(CLI::App* cmd, Options& options, std::vector<Recipe>& recipes,
                  std::string (*add)(DeckSpectra&, const Options&)) {
  // Makes CLI11 run the callback when this subcommand's own parsing ends, rather than once after
  // the whole line, so each occurrence is captured with its own values before a later one
  // overwrites the shared struct.
  cmd->immediate_callback();
  // The callback holds options and recipes by reference; both are locals of parse_deck_command,
  // and the callback runs during app.parse while both are alive.
  cmd->callback([&options, &recipes, add] {
    // The init-capture copies the struct, so the reset on the next line does not reach the stored
    // recipe, which runs only later in make_deck against the DeckSpectra given there.
    recipes.push_back([captured = options, add](DeckSpectra& s) { return add(s, captured); });
    // Restores the defaults, so that a second occurrence (two mode subcommands, say) does not
    // inherit the first one's -k or --amplitude.
    options = Options{};
  });
}

void add_wave_options(CLI::App* cmd, Branch& branch, int& direction) {
  // The text is compared with "surface" alone. The IsMember check refuses every name but surface
  // and interface, so the else arm is reached only for interface. The help shows the branch the
  // struct starts with, named by branch_name.
  cmd->add_option_function<std::string>(
         "--on",
         [&branch](const std::string& name) { branch = name == "surface" ? Branch::surface : Branch::interface; },
         "boundary that carries the wave")
      ->check(CLI::IsMember({"surface", "interface"}))
      ->default_str(branch_name(branch));
  cmd->add_option("--direction", direction, "direction of travel: 1 toward +x, -1 toward -x")
      ->check(CLI::IsMember({1, -1}))
      ->capture_default_str();
}

}  // namespace

// Option values are bound by reference to the fields of the returned command and to the recipe
// structs below, so CLI11 fills them in place during app.parse.
DeckCommand parse_deck_command(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  DeckCommand command;
  CLI::App app{
      "Writes an input deck (fort.10) for the two-layer simulator. Recipes given one after another (the same "
      "one several times if wanted) are added together; waves are set up by linear theory to travel one way."};
  app.fallthrough();  // run options may follow a recipe's own options
  // At least one recipe subcommand is required and there is no upper limit, so a line with run
  // options and no recipe is a usage error.
  app.require_subcommand(1, 0);

  DeckParameters& run = command.run;
  std::string& output = command.output;
  bool& quiet = command.quiet;
  app.add_option("-o,--output", output, "deck file to write (default: standard output)");
  app.add_option("-m", run.m, "grid exponent: N = 2^(m+1) grid points, 3 to " + std::to_string(kMaxExponent))
      ->check(CLI::Range(3, kMaxExponent))
      ->capture_default_str();
  // NDIV and NSTEP accept any int here; NDIV < 1 and a negative NSTEP are refused later, by
  // check_parameters, when make_deck builds the DeckSpectra.
  app.add_option("--ndiv", run.NDIV, "NDIV: the time step is TREF / NDIV")->capture_default_str();
  app.add_option("--nstep", run.NSTEP, "NSTEP: number of time steps")->capture_default_str();
  app.add_option("--tref", run.TREF, "TREF: reference duration")
      ->check(kFinite)->capture_default_str();
  app.add_option("--hupper", run.HUPPER, "HUPPER: still thickness of the upper layer")
      ->check(kFinite)->capture_default_str();
  app.add_option("--hlower", run.HLOWER, "HLOWER: still thickness of the lower layer")
      ->check(kFinite)->capture_default_str();
  app.add_option("--rhor", run.RHOR, "RHOR: density of the upper layer over that of the lower")
      ->check(kFinite)->capture_default_str();
  app.add_flag("-q,--quiet", quiet, "do not describe the deck nor judge its time step on standard error (its other warnings are still given)");
  // The simulator's options the time-step limit depends on, given as they will be given to it.
  DeckRunOptions& judged = command.run_options;
  std::string filter = "auto";
  // The option pointers are kept so that, after parsing, the options not given on the line can be
  // listed in judged.assumed.
  auto* order_option = app.add_option("--order", judged.order, "the simulator's --order the time step is judged for")
                           ->check(CLI::Range(1, kMaxOrder))
                           ->capture_default_str();
  auto* stream_option = app.add_option("--stream", judged.stream, "the simulator's --stream the time step is judged for")
                            ->check(kFinite)
                            ->capture_default_str();
  auto* scheme_option = app.add_option("--scheme", judged.scheme, "the simulator's --scheme the time step is judged for")
                            ->check(CLI::IsMember({"rk4", "etdrk4"}))
                            ->capture_default_str();
  auto* filter_option = app.add_option("--filter", filter, "the simulator's --filter the time step is judged for")
                            ->check(CLI::IsMember({"auto", "rate", "smooth", "sharp", "off"}))
                            ->capture_default_str();
  auto* cut_option =
      app.add_option("--filter-cut", judged.filter.cut, "the simulator's --filter-cut the time step is judged for")
          ->check(kFinite)
          ->capture_default_str();

  std::vector<Recipe>& recipes = command.recipes;
  // flat gets no callback and adds no recipe; DeckSpectra already starts from all-zero
  // coefficients, which is the flat still state.
  app.add_subcommand("flat", "a flat still state (also the starting point of every other recipe)");

  // One struct per recipe kind is shared by every occurrence of that subcommand; capture_each
  // copies it for each occurrence and then resets it.
  ModeRecipe mode;
  auto* mode_cmd = app.add_subcommand("mode", "one Fourier mode of the surface or the interface branch");
  add_wave_options(mode_cmd, mode.branch, mode.direction);
  mode_cmd->add_option("-k,--wavenumber", mode.k, "wavenumber (whole waves per period)")->capture_default_str();
  mode_cmd->add_option("-a,--amplitude", mode.amplitude, "elevation amplitude of the carrying boundary")
      ->check(kFinite)
      ->capture_default_str();
  mode_cmd->add_option("--crest", mode.phase_x, "x of a crest")
      ->check(kFinite)->capture_default_str();
  capture_each(mode_cmd, mode, recipes, add_mode);

  PacketRecipe packet;
  auto* packet_cmd = app.add_subcommand("packet", "a Gaussian wave packet on the surface or the interface");
  add_wave_options(packet_cmd, packet.branch, packet.direction);
  packet_cmd->add_option("-x,--centre", packet.centre, "x of the packet's centre (period 2 pi)")
      ->check(kFinite)->capture_default_str();
  packet_cmd->add_option("-w,--width", packet.width, "standard deviation of the Gaussian envelope")
      ->check(kFinite)
      ->capture_default_str();
  packet_cmd->add_option("-k,--carrier", packet.carrier, "carrier wavenumber")
      ->check(kFinite)->capture_default_str();
  packet_cmd->add_option("-a,--amplitude", packet.amplitude, "peak elevation of the carrying boundary")
      ->check(kFinite)
      ->capture_default_str();
  capture_each(packet_cmd, packet, recipes, add_packet);

  SolitonRecipe soliton;
  auto* soliton_cmd =
      app.add_subcommand("soliton", "an interfacial solitary wave of Korteweg-de Vries theory travelling one way");
  soliton_cmd->add_option("-x,--centre", soliton.centre, "x of the crest (period 2 pi)")
      ->check(kFinite)
      ->capture_default_str();
  soliton_cmd->add_option("-a,--amplitude", soliton.amplitude,
                          "interface elevation at the crest; its sign must be that of the nonlinear coefficient")
      ->check(kFinite)
      ->capture_default_str();
  soliton_cmd->add_option("--direction", soliton.direction, "direction of travel: 1 toward +x, -1 toward -x")
      ->check(CLI::IsMember({1, -1}))
      ->capture_default_str();
  capture_each(soliton_cmd, soliton, recipes, add_soliton);

  RandomRecipe random;
  auto* random_cmd = app.add_subcommand("random", "a smooth random band-limited state of waves of both branches");
  random_cmd->add_option("--seed", random.seed, "seed of the random numbers")->capture_default_str();
  random_cmd->add_option("--kcut", random.kcut, "highest wavenumber present")->capture_default_str();
  random_cmd->add_option("--surface-rms", random.surface_rms, "rms surface elevation of the surface waves")
      ->check(kFinite)
      ->capture_default_str();
  random_cmd->add_option("--interface-rms", random.interface_rms, "rms interface elevation of the interface waves")
      ->check(kFinite)
      ->capture_default_str();
  capture_each(random_cmd, random, recipes, add_random);

  RippleRecipe ripple;
  auto* ripple_cmd =
      app.add_subcommand("ripple", "a bottom ripple; add a wave recipe for a surface or interface state");
  ripple_cmd->add_option("-k,--wavenumber", ripple.k, "ripple wavenumber")
      ->check(kFinite)->capture_default_str();
  ripple_cmd->add_option("-a,--amplitude", ripple.amplitude, "ripple amplitude (crest height above the mean bottom)")
      ->check(kFinite)
      ->capture_default_str();
  ripple_cmd->add_option("-x,--centre", ripple.centre, "x of a ripple crest (and of the patch's centre)")
      ->check(kFinite)
      ->capture_default_str();
  ripple_cmd
      ->add_option("--patch-width", ripple.patch_width,
                   "confine the ripple to a Gaussian patch of this width (0: everywhere)")
      ->check(kFiniteNotNegative)
      ->capture_default_str();
  capture_each(ripple_cmd, ripple, recipes, add_ripple);

  BumpRecipe bump;
  auto* bump_cmd = app.add_subcommand("bump", "a Gaussian bump (a ridge across the channel) on the bottom");
  bump_cmd->alias("ridge");
  bump_cmd->add_option("-a,--amplitude", bump.amplitude, "height above the mean bottom (negative: a trench)")
      ->check(kFinite)
      ->capture_default_str();
  bump_cmd->add_option("-x,--centre", bump.centre, "x of the crest")->check(kFinite)->capture_default_str();
  bump_cmd->add_option("-w,--width", bump.width, "standard deviation of the Gaussian")
      ->check(kFinite)
      ->capture_default_str();
  capture_each(bump_cmd, bump, recipes, add_bump);

  SamplesRecipe samples;
  auto* samples_cmd = app.add_subcommand(
      "samples", "a field from a file of (x, value) lines, interpolated onto the grid and truncated to |k| <= N/4");
  samples_cmd->add_option("file", samples.file, "the samples file")->required();
  // The name is turned into a field at parse time through deck_field, and the IsMember check
  // limits it to the five deck fields.
  samples_cmd
      ->add_option_function<std::string>(
          "--field", [&samples](const std::string& name) { samples.field = deck_field(name); },
          "the field the samples give")
      ->check(CLI::IsMember({"eta", "phi", "zeta", "psi", "bottom"}))
      ->default_str("eta");
  samples_cmd
      ->add_option("--travel", samples.direction,
                   "make the elevation (eta or zeta) a wave of its boundary travelling toward +x (1) or -x (-1) "
                   "by linear theory")
      ->check(CLI::IsMember({1, -1}));
  capture_each(samples_cmd, samples, recipes, add_samples);

  LevelRecipe level;
  auto* level_cmd = app.add_subcommand("level", "a mean level (k = 0) of one elevation, nothing else changed");
  level_cmd
      ->add_option_function<std::string>(
          "--of", [&level](const std::string& name) { level.field = deck_field(name); }, "the elevation")
      ->check(CLI::IsMember({"eta", "zeta", "bottom"}))
      ->default_str("eta");
  level_cmd->add_option("--value", level.value, "the mean level added")->check(kFinite)->required();
  capture_each(level_cmd, level, recipes, add_level);

  try {
    // Runs every validator and, through capture_each, every recipe callback. On a ParseError the
    // rest of the try block is skipped, so judged.filter.shape and judged.assumed keep their
    // initial values.
    app.parse(argc, argv);
    judged.filter.shape = filter_shape_named(filter);
    // An option with count 0 took its default, and its name is recorded so that the judgement can
    // say which settings it assumed.
    for (const CLI::Option* option : {order_option, stream_option, scheme_option, filter_option, cut_option})
      if (option->count() == 0) judged.assumed.push_back(option->get_name());
  } catch (const CLI::CallForHelp& e) {
    // A recipe asked for by another of its names (ridge for bump) shows that name in its usage line.
    for (CLI::App* sub : app.get_subcommands())
      for (int i = 1; i < argc; ++i)
        if (sub->check_name(argv[i]) && sub->get_name() != argv[i]) sub->name(argv[i]);
    // app.exit writes the help to out, and its returned status becomes the program's status.
    command.exit_status = app.exit(e, out, err);
  } catch (const CLI::ParseError& e) {
    // The status app.exit returns is discarded: every parse error ends with kUsageError, after
    // CLI11's message and the name suggestions on err.
    app.exit(e, out, err);
    suggest_names(app, "twolayer-deck", err);
    command.exit_status = kUsageError;
  }
  // Returned in every case. After help or an error, exit_status is no longer -1, and recipes may
  // still hold those captured before the failure.
  return command;
}

// Recipes run in command order on one DeckSpectra, so their coefficients add up. The DeckSpectra
// constructor runs check_parameters first, so bad run parameters throw before any recipe runs.
MadeDeck make_deck(const DeckCommand& command) {
  DeckSpectra spectra(command.run);
  MadeDeck made{Deck{}, {}, {}};
  // Each recipe returns its account line and may throw, for example for a wavenumber outside the
  // kept band; a throw leaves no deck to return.
  for (const Recipe& recipe : command.recipes) made.account.push_back(recipe(spectra));
  made.deck = synthesise_deck(spectra);
  made.warnings = spectra.warnings;
  const std::pair<const char*, const std::vector<double>*> fields[] = {{"eta", &made.deck.eta},
                                                                      {"phi", &made.deck.phi},
                                                                      {"zeta", &made.deck.zeta},
                                                                      {"psi", &made.deck.psi},
                                                                      {"bottom", &made.deck.bottom}};
  // Values are checked field by field in the order eta, phi, zeta, psi, bottom. Only the first
  // non-finite one is reported, with a 1-based grid point, so index 0 reads as grid point 1.
  for (const auto& [name, values] : fields)
    for (std::size_t i = 0; i < values->size(); ++i)
      if (!std::isfinite((*values)[i]))
        throw std::invalid_argument(std::string("the recipes give ") + name + " = " + shortest((*values)[i]) +
                                    " at grid point " + std::to_string(i + 1) +
                                    ", not a finite number; no deck written");
  return made;
}

}  // namespace twolayer
