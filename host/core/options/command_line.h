// Reading a command line with CLI11, with its complaints in this project's own words: one line
// that names the option at fault, the nearest real option for a misspelt one, and an option
// that takes one value refused when it is given twice. Shared by every host executable.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
class ParseError;
}

namespace pc {

// The option among `names` ("--keys", "-q", ...) that `typed` most likely meant: the one
// within a small edit distance (a transposition counts as one edit), else the only one that
// `typed` begins. Empty when none is close enough to suggest.
std::string nearest_option(std::string_view typed, const std::vector<std::string>& names);

// Parses `arguments` (the program's name not among them) into `app`, which must allow
// extras. Returns an empty string when the command line can be used, else one line:
// "unknown option --key; did you mean --keys?", "--scale: missing N", "--card: given 2 times;
// it takes one value", "--headless takes no value", or for a word that is no option
// "unexpected argument 'WORD'" followed by `argument_hint`.
std::string parse_command_line(CLI::App& app, const std::vector<std::string>& arguments,
                               std::string_view argument_hint = "");

// What CLI11 threw, in the words above ("--card: given 2 times; it takes one value"), for a
// program that calls CLI11 itself; what has no words of ours goes out in CLI11's.
std::string command_line_error(const CLI::ParseError& error);

}  // namespace pc
