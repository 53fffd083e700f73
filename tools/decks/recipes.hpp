#pragma once
// Recipes of initial states. Each adds its fields to a DeckSpectra (which starts flat and still),
// so recipes superpose: a packet on the interface, a surface mode and a bottom ripple make one
// deck. Waves are set up by linear theory to travel one way; each recipe returns a one-line
// account of what it made (frequency, speeds, warnings) for the user.

#include <numbers>
#include <string>

#include "tools/decks/deck_spectra.hpp"
#include "tools/decks/linear_modes.hpp"

namespace twolayer {

// One Fourier mode: the branch's own boundary has elevation amplitude * cos(k (x - phase_x)).
struct ModeRecipe {
  Branch branch = Branch::surface;
  int k = 4;
  double amplitude = 0.01;
  double phase_x = 0.0;
  int direction = 1;
};
std::string add_mode(DeckSpectra& s, const ModeRecipe& recipe);

// A Gaussian wave packet: the own boundary's elevation is the periodic sum of
// amplitude * exp(-(x - centre)^2 / (2 width^2)) * cos(carrier (x - centre)).
struct PacketRecipe {
  Branch branch = Branch::interface;
  double centre = std::numbers::pi;
  double width = 0.4;
  double carrier = 10.0;
  double amplitude = 0.02;
  int direction = 1;
};
std::string add_packet(DeckSpectra& s, const PacketRecipe& recipe);

// An interfacial solitary wave of Korteweg-de Vries theory travelling one way: the interface
// elevation amplitude sech^2((x - centre)/lambda), periodised and with its mean removed (the layers
// keep their volumes), set up as a linear one-way wave of the interface branch. The long-wave
// speed c0 and the dispersion coefficient beta come from the two-layer dispersion relation
// (omega/k = c0 - beta k^2 at small k), the nonlinear coefficient from the two-layer theory under a
// rigid lid, alpha = (3 c0/2) (h1^2 - r h2^2)/(h1 h2 (h1 + r h2)); then
// lambda^2 = 12 beta/(alpha amplitude). Removing the mean leaves the interface far from the crest
// at level -amplitude lambda/pi, which the wave rides on: its speed is
// c0 + alpha (amplitude/3 - amplitude lambda/pi). The amplitude must have the sign of alpha (a
// depression when the upper layer is the thinner).
struct SolitonRecipe {
  double amplitude = -0.005;
  double centre = std::numbers::pi;
  int direction = 1;
};
// The theory's figures of a soliton recipe on the layers of P.
struct SolitonTheory {
  double c0, beta, alpha, lambda, level, speed;  // level: of the interface far from the crest
};
SolitonTheory soliton_theory(const Params& P, double amplitude);
std::string add_soliton(DeckSpectra& s, const SolitonRecipe& recipe);

// A smooth random state: for each branch and each direction of travel, independent random
// Fourier amplitudes on 1 <= |k| <= kcut with a Gaussian taper exp(-2 (k / kcut)^2), scaled so
// that the root-mean-square elevation of the branch's own boundary is the one asked for (0 leaves
// the branch out). The same seed gives the same deck.
struct RandomRecipe {
  unsigned seed = 1;
  int kcut = 32;
  double surface_rms = 0.005;
  double interface_rms = 0.01;
};
std::string add_random(DeckSpectra& s, const RandomRecipe& recipe);

// A bottom ripple amplitude * cos(k (x - centre)); with patch_width > 0, confined to a Gaussian
// patch: amplitude * exp(-(x - centre)^2 / (2 patch_width^2)) * cos(k (x - centre)), periodised.
struct RippleRecipe {
  double k = 8.0;
  double amplitude = 0.1;
  double centre = std::numbers::pi;
  double patch_width = 0.0;
};
std::string add_ripple(DeckSpectra& s, const RippleRecipe& recipe);

}  // namespace twolayer
