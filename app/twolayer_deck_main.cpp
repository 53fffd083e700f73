// twolayer-deck: writes an input deck of the simulator from one or more recipes, which superpose
// (a recipe may be given several times, each with its own options):
//
//   twolayer-deck -o fort.10 --nstep 400 packet --on interface -k 10 packet --on surface -k 6 -x 1 ripple -k 20

#include <CLI/CLI.hpp>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "tools/decks/data_recipes.hpp"
#include "tools/decks/deck_spectra.hpp"
#include "tools/decks/recipes.hpp"

namespace {

using namespace twolayer;

using Recipe = std::function<std::string(DeckSpectra&)>;

// Each occurrence of a recipe on the command line is captured when its options are complete and
// its options are reset to their defaults for the next occurrence; the recipes are applied once the
// run options (which may come last) are known.
template <class Options>
void capture_each(CLI::App* cmd, Options& options, std::vector<Recipe>& recipes,
                  std::string (*add)(DeckSpectra&, const Options&)) {
  cmd->immediate_callback();
  cmd->callback([&options, &recipes, add] {
    recipes.push_back([captured = options, add](DeckSpectra& s) { return add(s, captured); });
    options = Options{};
  });
}

void add_wave_options(CLI::App* cmd, Branch& branch, int& direction) {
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

int main(int argc, char** argv) {
  CLI::App app{
      "Writes an input deck (fort.10) for the two-layer simulator. Recipes given one after another (the same "
      "one several times if wanted) are added together; waves are set up by linear theory to travel one way."};
  app.fallthrough();  // run options may follow a recipe's own options
  app.require_subcommand(1, 0);

  DeckParameters run;
  std::string output;
  bool quiet = false;
  app.add_option("-o,--output", output, "deck file to write (default: standard output)");
  app.add_option("-m", run.m, "grid exponent: N = 2^(m+1) grid points")->capture_default_str();
  app.add_option("--ndiv", run.NDIV, "NDIV: the time step is TREF / NDIV")->capture_default_str();
  app.add_option("--nstep", run.NSTEP, "NSTEP: number of time steps")->capture_default_str();
  app.add_option("--tref", run.TREF, "TREF: reference duration")->capture_default_str();
  app.add_option("--hupper", run.HUPPER, "HUPPER: still thickness of the upper layer")->capture_default_str();
  app.add_option("--hlower", run.HLOWER, "HLOWER: still thickness of the lower layer")->capture_default_str();
  app.add_option("--rhor", run.RHOR, "RHOR: density of the upper layer over that of the lower")->capture_default_str();
  app.add_flag("-q,--quiet", quiet, "do not describe the deck on standard error");

  std::vector<Recipe> recipes;
  app.add_subcommand("flat", "a flat still state (also the starting point of every other recipe)");

  ModeRecipe mode;
  auto* mode_cmd = app.add_subcommand("mode", "one Fourier mode of the surface or the interface branch");
  add_wave_options(mode_cmd, mode.branch, mode.direction);
  mode_cmd->add_option("-k,--wavenumber", mode.k, "wavenumber (whole waves per period)")->capture_default_str();
  mode_cmd->add_option("-a,--amplitude", mode.amplitude, "elevation amplitude of the carrying boundary")
      ->capture_default_str();
  mode_cmd->add_option("--crest", mode.phase_x, "x of a crest")->capture_default_str();
  capture_each(mode_cmd, mode, recipes, add_mode);

  PacketRecipe packet;
  auto* packet_cmd = app.add_subcommand("packet", "a Gaussian wave packet on the surface or the interface");
  add_wave_options(packet_cmd, packet.branch, packet.direction);
  packet_cmd->add_option("-x,--centre", packet.centre, "x of the packet's centre (period 2 pi)")->capture_default_str();
  packet_cmd->add_option("-w,--width", packet.width, "standard deviation of the Gaussian envelope")
      ->capture_default_str();
  packet_cmd->add_option("-k,--carrier", packet.carrier, "carrier wavenumber")->capture_default_str();
  packet_cmd->add_option("-a,--amplitude", packet.amplitude, "peak elevation of the carrying boundary")
      ->capture_default_str();
  capture_each(packet_cmd, packet, recipes, add_packet);

  RandomRecipe random;
  auto* random_cmd = app.add_subcommand("random", "a smooth random band-limited state of waves of both branches");
  random_cmd->add_option("--seed", random.seed, "seed of the random numbers")->capture_default_str();
  random_cmd->add_option("--kcut", random.kcut, "highest wavenumber present")->capture_default_str();
  random_cmd->add_option("--surface-rms", random.surface_rms, "rms surface elevation of the surface waves")
      ->capture_default_str();
  random_cmd->add_option("--interface-rms", random.interface_rms, "rms interface elevation of the interface waves")
      ->capture_default_str();
  capture_each(random_cmd, random, recipes, add_random);

  RippleRecipe ripple;
  auto* ripple_cmd =
      app.add_subcommand("ripple", "a bottom ripple; add a wave recipe for a surface or interface state");
  ripple_cmd->add_option("-k,--wavenumber", ripple.k, "ripple wavenumber")->capture_default_str();
  ripple_cmd->add_option("-a,--amplitude", ripple.amplitude, "ripple amplitude (crest height above the mean bottom)")
      ->capture_default_str();
  ripple_cmd->add_option("-x,--centre", ripple.centre, "x of a ripple crest (and of the patch's centre)")
      ->capture_default_str();
  ripple_cmd
      ->add_option("--patch-width", ripple.patch_width,
                   "confine the ripple to a Gaussian patch of this width (0: everywhere)")
      ->capture_default_str();
  capture_each(ripple_cmd, ripple, recipes, add_ripple);

  BumpRecipe bump;
  auto* bump_cmd = app.add_subcommand("bump", "a Gaussian bump (a ridge across the channel) on the bottom");
  bump_cmd->alias("ridge");
  bump_cmd->add_option("-a,--amplitude", bump.amplitude, "height above the mean bottom (negative: a trench)")
      ->capture_default_str();
  bump_cmd->add_option("-x,--centre", bump.centre, "x of the crest")->capture_default_str();
  bump_cmd->add_option("-w,--width", bump.width, "standard deviation of the Gaussian")->capture_default_str();
  capture_each(bump_cmd, bump, recipes, add_bump);

  SamplesRecipe samples;
  std::string samples_field = "eta";
  auto* samples_cmd = app.add_subcommand(
      "samples", "a field from a file of (x, value) lines, interpolated onto the grid and truncated to |k| <= N/4");
  samples_cmd->add_option("file", samples.file, "the samples file")->required();
  samples_cmd->add_option_function<std::string>(
                 "--field", [&samples](const std::string& name) { samples.field = deck_field(name); },
                 "the field the samples give")
      ->check(CLI::IsMember({"eta", "phi", "zeta", "psi", "bottom"}))
      ->default_str(samples_field);
  samples_cmd
      ->add_option("--travel", samples.direction,
                   "make the elevation (eta or zeta) a wave of its boundary travelling toward +x (1) or -x (-1) "
                   "by linear theory")
      ->check(CLI::IsMember({1, -1}));
  capture_each(samples_cmd, samples, recipes, add_samples);

  LevelRecipe level;
  auto* level_cmd = app.add_subcommand("level", "a mean level (k = 0) of one elevation, nothing else changed");
  level_cmd->add_option_function<std::string>(
               "--of", [&level](const std::string& name) { level.field = deck_field(name); }, "the elevation")
      ->check(CLI::IsMember({"eta", "zeta", "bottom"}))
      ->default_str("eta");
  level_cmd->add_option("--value", level.value, "the mean level added")->required();
  capture_each(level_cmd, level, recipes, add_level);

  CLI11_PARSE(app, argc, argv);

  try {
    DeckSpectra spectra(run);
    std::vector<std::string> account;
    for (const Recipe& recipe : recipes) account.push_back(recipe(spectra));
    const Deck deck = synthesise_deck(spectra);

    if (output.empty()) {
      write_deck(std::cout, deck);
      std::cout.flush();
      if (!std::cout) throw std::runtime_error("could not write the deck to standard output");
    } else {
      std::ofstream file(output);
      if (!file) throw std::runtime_error("cannot create " + output);
      write_deck(file, deck);
      file.close();
      if (!file) throw std::runtime_error("could not write " + output);
    }

    if (!quiet) {
      std::cerr << "deck: N = " << run.points() << ", DT = " << shortest(run.dt()) << ", NSTEP = " << run.NSTEP
                << " (to time " << shortest(run.NSTEP * run.dt()) << "), HUPPER = " << shortest(run.HUPPER)
                << ", HLOWER = " << shortest(run.HLOWER) << ", RHOR = " << shortest(run.RHOR) << '\n';
      for (const auto& line : account) std::cerr << "  " << line << '\n';
      if (const std::string w = time_step_warnings(run); !w.empty()) std::cerr << w << '\n';
    }
    // The simulator's own check, so that a deck it would refuse gets its message here already.
    if (const std::string refusal = simulator_refusal(deck); !refusal.empty())
      std::cerr << "twolayer-deck: twolayer with its default options refuses this deck:\n" << refusal << '\n';
  } catch (const std::exception& e) {
    std::cerr << "twolayer-deck: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
