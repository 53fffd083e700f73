#pragma once
// Recipes from data and for levels: a Gaussian bump or ridge of the bottom, a field (or the
// bottom) from a file of samples, and a mean level. Like the other recipes they add to a
// DeckSpectra, keep only the kept wavenumbers and return a one-line account.

#include <numbers>
#include <string>
#include <vector>

#include "tools/decks/deck_spectra.hpp"
#include "tools/decks/linear_modes.hpp"
#include "tools/decks/time_step_judgement.hpp"

namespace twolayer {

// A bottom bump amplitude * exp(-(x - centre)^2 / (2 width^2)), periodised (a ridge across the
// channel; a negative amplitude makes a trench).
struct BumpRecipe {
  double amplitude = 0.2;
  double centre = std::numbers::pi;
  double width = 0.3;
};
std::string add_bump(DeckSpectra& s, const BumpRecipe& recipe);

enum class DeckField { eta, phi, zeta, psi, bottom };

// A field from samples (x, value) over one period, in any order and spacing: interpolated
// linearly and periodically onto the grid, then truncated to the kept wavenumbers. With a
// direction (+1 or -1), the field must be an elevation (eta or zeta) and becomes the own-boundary
// elevation of a one-way wave of that boundary's branch (tools/decks/one_way_wave.hpp).
struct SamplesRecipe {
  std::string file;
  DeckField field = DeckField::eta;
  int direction = 0;  // 0: the samples as they are, no wave set up
};
std::string add_samples(DeckSpectra& s, const SamplesRecipe& recipe);

// Reads "x value" lines (blank lines and lines starting with # skipped); throws
// std::invalid_argument naming the file and line when a line does not hold two finite numbers
// or there are fewer than two samples.
std::vector<std::pair<double, double>> read_samples(const std::string& path);

// A mean level: `value` added to the mean (k = 0) of one boundary's elevation and to nothing else.
struct LevelRecipe {
  DeckField field = DeckField::eta;
  double value = 0.0;
};
std::string add_level(DeckSpectra& s, const LevelRecipe& recipe);

DeckField deck_field(const std::string& name);

}  // namespace twolayer

namespace twolayer {

// The simulator's own check of a deck (INIT, as `twolayer` with these options reads it): empty when
// it accepts the deck, otherwise its message. Without `judge_time_step` a refusal of the time step
// is not reported (the deck tool's -q).
std::string simulator_refusal(const Deck& deck, const DeckRunOptions& options = {}, bool judge_time_step = true);

}  // namespace twolayer
