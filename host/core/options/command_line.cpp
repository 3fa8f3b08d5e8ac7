#include "host/core/options/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <regex>

namespace pc {

namespace {

// Optimal string alignment distance: Levenshtein with a swap of two neighbours as one edit,
// the commonest slip of a typist.
size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

std::string_view without_dashes(std::string_view name) {
    while (!name.empty() && name.front() == '-') name.remove_prefix(1);
    return name;
}

// Every name an option answers to, with its dashes.
std::vector<std::string> option_names(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        for (const std::string& name : option->get_snames()) names.push_back("-" + name);
    }
    return names;
}

std::string unknown_option(const std::string& argument, const CLI::App& app) {
    std::string name = argument.substr(0, argument.find('='));
    std::string text = "unknown option " + name;
    std::string nearest = nearest_option(name, option_names(app));
    if (!nearest.empty()) text += "; did you mean " + nearest + "?";
    return text;
}

}  // namespace

// CLI11's own sentences for the mistakes a user makes, put the way this project says them.
// Whatever else it reports goes out in its words.
std::string command_line_error(const CLI::ParseError& error) {
    const std::string what = error.what();
    std::smatch m;
    static const std::regex MISSING(R"(^(\S+): \d+ required (.*) missing$)");
    static const std::regex AT_MOST(R"(^(\S+): At Most 1 required but received (\d+)$)");
    static const std::regex OVERRIDE(R"(^(\S+) was given a disallowed flag override$)");
    static const std::regex CONVERSION(R"(^Could not convert: (\S+) = (.*)$)");
    if (std::regex_match(what, m, MISSING)) return m[1].str() + ": missing " + m[2].str();
    if (std::regex_match(what, m, AT_MOST))
        return m[1].str() + ": given " + m[2].str() + " times; it takes one value";
    if (std::regex_match(what, m, OVERRIDE)) {
        // CLI11 names the switch without its dashes.
        std::string name = m[1].str();
        if (name.rfind('-', 0) != 0) name = (name.size() == 1 ? "-" : "--") + name;
        return name + " takes no value";
    }
    if (std::regex_match(what, m, CONVERSION))
        return m[1].str() + ": '" + m[2].str() + "' is not a value it takes";
    return what;
}

std::string nearest_option(std::string_view typed, const std::vector<std::string>& names) {
    std::string_view word = without_dashes(typed);
    if (word.empty()) return "";
    // The beginning of just one option is taken for that option.
    std::string only;
    size_t beginning_of = 0;
    for (const std::string& name : names) {
        std::string_view candidate = without_dashes(name);
        if (candidate.size() > word.size() && candidate.substr(0, word.size()) == word) {
            only = name;
            ++beginning_of;
        }
    }
    if (beginning_of == 1 && word.size() >= 3) return only;
    // Else the nearest by edits, fewer allowed the shorter the word: a name of one or two
    // letters is too short to be misspelt into.
    size_t allowed = word.size() <= 2 ? 0 : word.size() <= 5 ? 1 : 2;
    std::string best;
    size_t best_distance = allowed + 1;
    for (const std::string& name : names) {
        std::string_view candidate = without_dashes(name);
        if (candidate.size() < 3) continue;
        size_t distance = edit_distance(word, candidate);
        if (distance < best_distance) {
            best = name;
            best_distance = distance;
        }
    }
    return best;
}

std::string parse_command_line(CLI::App& app, const std::vector<std::string>& arguments,
                               std::string_view argument_hint) {
    // CLI11 takes its arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        return command_line_error(error);
    }
    for (const std::string& extra : app.remaining()) {
        if (extra.size() > 1 && extra[0] == '-') return unknown_option(extra, app);
        std::string text = "unexpected argument '" + extra + "'";
        if (!argument_hint.empty()) text += " " + std::string(argument_hint);
        return text;
    }
    return "";
}

}  // namespace pc
