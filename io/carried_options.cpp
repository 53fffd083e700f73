/*
 * Turns a run's settings into command-line words that a continuation can read back, so a restarted
 * run gets the same options. One table lists every carried option, each with a name and a function
 * that renders its value from RunSettings. option_words walks the table in order and emits the
 * words, carried_option looks up an entry by its name, and same_schedule_group treats the two
 * output-schedule options as one.
 */
#include "io/carried_options.hpp"

#include <array>
#include <charconv>

namespace twolayer {
namespace {

// The shortest text that reads back to the same double: a carried real is the saved one, bit for bit.
std::string real(double value) {
  // to_chars with no precision writes the shortest text that reads back exactly, and 32 characters
  // holds any double, so the string runs from text to the returned end pointer.
  char text[32];
  return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

std::string on_off(bool value) { return value ? "on" : "off"; }

// Joins the values with commas, e.g. {1.5, 2} gives "1.5,2"; an empty vector gives an empty
// string, so option_words leaves the option out.
std::string reals(const std::vector<double>& values) {
  std::string text;
  for (double v : values) {
    if (!text.empty()) text += ',';
    text += real(v);
  }
  return text;
}

// Neither field selected gives the empty string, which drops --netcdf-fields from the words.
std::string fields(const NetcdfOptions& o) {
  if (o.potentials && o.interface_spectrum) return "potentials,interface_spectrum";
  if (o.potentials) return "potentials";
  return o.interface_spectrum ? "interface_spectrum" : "";
}

using S = const RunSettings&;
// Entries are emitted in this order. A lambda that returns an empty string drops its non-flag
// option; the sponge, wavemaker and output-schedule entries use this so that only settings in use
// are written. For example, --output-every is written only when output_interval is not positive,
// and --output-interval only when it is.
const std::array kOptions{
    // The physics and the grid: a continuation keeps them.
    CarriedOption{"--points", false, false, [](S s) { return std::to_string(s.points); }},
    CarriedOption{"--points-y", false, false, [](S s) { return std::to_string(s.points_y); }, true},
    CarriedOption{"--length-y", false, false, [](S s) { return real(s.length_y); }, true},
    CarriedOption{"--order", false, false, [](S s) { return std::to_string(s.order); }},
    CarriedOption{"--scheme", false, false, [](S s) { return s.scheme; }},
    CarriedOption{"--filter", false, false, [](S s) { return std::string(filter_shape_name(s.filter.shape)); }},
    CarriedOption{"--filter-cut", false, false, [](S s) { return real(s.filter.cut); }},
    CarriedOption{"--interfacial-tension", false, false, [](S s) { return real(s.interfacial_tension); }},
    CarriedOption{"--stream", false, false, [](S s) { return real(s.forcing.USTRM); }},
    CarriedOption{"--omega", false, false, [](S s) { return real(s.forcing.OMEGA); }},
    CarriedOption{"--source-strength", false, false, [](S s) { return real(s.forcing.QSRC); }},
    CarriedOption{"--source-x", false, false, [](S s) { return real(s.forcing.XSRC); }},
    CarriedOption{"--source-z", false, false, [](S s) { return real(s.forcing.YSRC); }},
    CarriedOption{"--window", false, false,
                  [](S s) { return s.window ? std::string("on") : s.sponge.on ? std::string("sponge") : std::string("off"); }},
    CarriedOption{"--sponge-width", false, false, [](S s) { return s.sponge.on ? real(s.sponge.width) : ""; }},
    CarriedOption{"--sponge-rate", false, false, [](S s) { return s.sponge.on ? real(s.sponge.rate) : ""; }},
    CarriedOption{"--sponge-y", true, false, [](S s) { return on_off(s.sponge.across); }, true},
    CarriedOption{"--wavemaker", false, false, [](S s) { return s.wavemaker.on ? wavemaker_text(s.wavemaker) : ""; }},
    CarriedOption{"--wavemaker-x", false, false, [](S s) { return s.wavemaker.on ? real(s.wavemaker.x) : ""; }},
    CarriedOption{"--wavemaker-width", false, false,
                  [](S s) { return s.wavemaker.on && s.wavemaker.width > 0.0 ? real(s.wavemaker.width) : ""; }},
    CarriedOption{"--wavemaker-spectrum", false, false, [](S s) { return s.wavemaker.on ? s.wavemaker.spectrum : ""; }},
    CarriedOption{"--wavemaker-heading", false, false,
                  [](S s) { return s.wavemaker.on ? real(s.wavemaker.heading) : ""; }, true},
    // The records every step writes: appended to, so their columns stay.
    CarriedOption{"--energy", true, false, [](S s) { return on_off(s.energy); }},
    CarriedOption{"--budget", true, false, [](S s) { return on_off(s.budget); }},
    CarriedOption{"--probe", false, false, [](S s) { return reals(s.probes); }},
    CarriedOption{"--probe-y", false, false, [](S s) { return reals(s.probes_y); }, true},
    // The output schedule and files: carried, and a continuation may change them.
    CarriedOption{"--output-every", false, true,
                  [](S s) { return s.output_interval > 0.0 ? std::string() : std::to_string(s.output_every); }},
    CarriedOption{"--output-interval", false, true,
                  [](S s) { return s.output_interval > 0.0 ? real(s.output_interval) : std::string(); }},
    CarriedOption{"--text", false, true, [](S s) { return on_off(s.text); }},
    CarriedOption{"--netcdf", false, true, [](S s) { return s.netcdf; }},
    CarriedOption{"--netcdf-fields", false, true, [](S s) { return fields(s.netcdf_options); }},
    CarriedOption{"--netcdf-sync", false, true,
                  [](S s) {
                    // A sync_every of zero or less writes nothing, so that setting is not repeated
                    // on continuation.
                    const int k = s.netcdf_options.sync_every;
                    return k > 0 ? std::to_string(k) : std::string();
                  }},
    CarriedOption{"--netcdf-deflate", false, true, [](S s) { return std::to_string(s.netcdf_options.deflate); }},
    CarriedOption{"--save-state", false, true, [](S s) { return s.save_state; }},
    CarriedOption{"--save-every", false, true, [](S s) { return std::to_string(s.save_every); }},
    CarriedOption{"--save-keep", false, true, [](S s) { return std::to_string(s.save_keep); }},
    CarriedOption{"--manifest", false, true, [](S s) { return s.manifest; }},
    // The plane's transforms: another count of threads may round differently (docs/restart.md).
    CarriedOption{"--threads", false, true, [](S s) { return std::to_string(s.threads); }, true},
};

}  // namespace

// A view of the static table, valid for the whole program.
std::span<const CarriedOption> carried_options() { return kOptions; }

// Linear search by exact name; an unknown name gives nullptr.
const CarriedOption* carried_option(std::string_view name) {
  for (const CarriedOption& o : kOptions)
    if (name == o.name) return &o;
  return nullptr;
}

// Entries marked plane-only are skipped when points_y is 1. A flag entry adds only its name, and
// only when its value is "on". Any other entry adds its name and then its value when the value is
// not empty, e.g. points 64 gives "--points", "64".
std::vector<std::string> option_words(const RunSettings& settings) {
  std::vector<std::string> words;
  for (const CarriedOption& o : kOptions) {
    if (o.plane_only && settings.points_y == 1) continue;
    const std::string value = o.text(settings);
    if (o.flag) {
      if (value == "on") words.emplace_back(o.name);
    } else if (!value.empty()) {
      words.emplace_back(o.name);
      words.push_back(value);
    }
  }
  return words;
}

// True for equal names, and also for any pair of --output-every and --output-interval, in either
// order, because these two options set the same schedule.
bool same_schedule_group(std::string_view a, std::string_view b) {
  const auto schedule = [](std::string_view n) { return n == "--output-every" || n == "--output-interval"; };
  return a == b || (schedule(a) && schedule(b));
}

}  // namespace twolayer
