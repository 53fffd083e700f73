// The suggestion for a word a command line did not know: the nearest name within a slip of the
// keyboard, nothing for what is far from every name.

#include "io/option_suggestion.hpp"

#include <gtest/gtest.h>

namespace twolayer {
namespace {

const std::vector<std::string> kNames = {"--order", "--stream", "--source-strength", "--source-z", "--steps",
                                         "--nstep", "mode", "bump", "ridge"};

TEST(OptionSuggestion, NearestNameOrNone) {
  const struct {
    const char* word;
    const char* suggestion;
  } cases[] = {
      {"--strem", "--stream"},                     // a letter left out
      {"--source-strenght", "--source-strength"},  // two neighbours swapped
      {"--source-strength=2", ""},                 // the name itself (the value after = aside)
      {"--sorce-strength=2", "--source-strength"},
      {"-order", "--order"},                       // dashes do not count
      {"order", "--order"},
      {"mdoe", "mode"},
      {"--nstpe", "--nstep"},                      // nearer than --steps
      {"bmp", "bump"},
      {"--stream", ""},                            // a known name
      {"--velocity", ""},                          // far from everything
      {"mdxe", ""},                                // 2 edits from a 4-letter name
      {"-x", ""},                                  // too short to guess
      {"0.5", ""},                                 // a value
      {"-3", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(closest_name(c.word, kNames), c.suggestion) << c.word;
}

TEST(OptionSuggestion, WordsLeftOverByTheParser) {
  CLI::App app("test", "prog");
  int order = 1;
  app.add_option("--order", order);
  CLI::App* sub = app.add_subcommand("mode", "a mode");
  double k = 0;
  sub->add_option("--wavenumber", k);
  const char* argv[] = {"prog", "--ordr", "2", "--wavenumbr", "3"};
  EXPECT_THROW(app.parse(5, argv), CLI::ParseError);
  std::ostringstream err;
  suggest_names(app, "prog", err);
  const std::string text = err.str();
  EXPECT_NE(text.find("prog: --ordr: did you mean --order?\n"), std::string::npos) << text;
  EXPECT_NE(text.find("prog: --wavenumbr: did you mean --wavenumber?\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace twolayer
