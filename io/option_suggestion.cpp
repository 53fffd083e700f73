#include "io/option_suggestion.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace twolayer {
namespace {

// The word without its leading dashes and without an "=value".
std::string_view stem(std::string_view word) {
  word.remove_prefix(std::min(word.find_first_not_of('-'), word.size()));
  return word.substr(0, word.find('='));
}

// Edits between a and b, neighbours swapped counting one (the optimal string alignment distance).
std::size_t edits(std::string_view a, std::string_view b) {
  const std::size_t n = a.size(), m = b.size();
  std::vector<std::size_t> d((n + 1) * (m + 1));
  const auto at = [m](std::size_t i, std::size_t j) { return i * (m + 1) + j; };
  for (std::size_t i = 0; i <= n; ++i) d[at(i, 0)] = i;
  for (std::size_t j = 0; j <= m; ++j) d[at(0, j)] = j;
  for (std::size_t i = 1; i <= n; ++i)
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      std::size_t best = std::min({d[at(i - 1, j)] + 1, d[at(i, j - 1)] + 1, d[at(i - 1, j - 1)] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) best = std::min(best, d[at(i - 2, j - 2)] + 1);
      d[at(i, j)] = best;
    }
  return d[at(n, m)];
}

void collect_names(const CLI::App& app, std::vector<std::string>& names) {
  for (const CLI::Option* option : app.get_options())
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    names.push_back(sub->get_name());
    for (const std::string& alias : sub->get_aliases()) names.push_back(alias);
    collect_names(*sub, names);
  }
}

}  // namespace

std::string closest_name(const std::string& word, const std::vector<std::string>& names) {
  const std::string_view wanted = stem(word);
  // Numbers (values of options) and words of one or two letters are like too many names.
  if (wanted.size() < 3 || std::isdigit(static_cast<unsigned char>(wanted.front())) != 0) return {};
  const std::size_t allowed = wanted.size() <= 4 ? 1 : 2;
  std::string best;
  std::size_t best_edits = allowed + 1;
  for (const std::string& name : names) {
    const std::size_t e = edits(wanted, stem(name));
    if (e < best_edits) {
      best_edits = e;
      best = name;
    }
  }
  // The name itself, written as the name (its dashes the same): nothing to suggest.
  const auto dashes = [](std::string_view w) { return std::min(w.find_first_not_of('-'), w.size()); };
  return best_edits == 0 && dashes(word) == dashes(best) ? std::string() : best;
}

void suggest_names(const CLI::App& app, const std::string& program, std::ostream& err) {
  std::vector<std::string> names;
  collect_names(app, names);
  for (const std::string& word : app.remaining(true))
    if (const std::string name = closest_name(word, names); !name.empty())
      err << program << ": " << word << ": did you mean " << name << "?\n";
}

}  // namespace twolayer
