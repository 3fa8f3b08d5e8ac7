/*
 * Turns the words after modtool into a CommandLine and runs the command it names. Parser ties
 * CLI11's options to its own variables and to the fields of its CommandLine. parse_command_line
 * first looks for a misspelt option, then lets CLI11 parse, then has finish() translate the raw
 * strings into cards, versions and paths. A line that cannot be used gets a complaint and the
 * usage on err, and nullopt comes back. modtool_main answers help and version itself and hands the
 * rest to the command's function, whose result is the exit status.
 */
#include "tools/modtool/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>

#include "host/core/options/command_line.h"
#include "tools/modtool/help.h"
#include "tools/modtool/mod_check.h"
#include "tools/modtool/play.h"
#include "tools/modtool/render_gus.h"

namespace modtool {

namespace {

// The keys serve twice: IsMember refuses any other --card word, and finish() looks the accepted
// word up with at(). The default cards in Parser must be keys here too, or at() would throw.
const std::map<std::string, Card> CARDS = {
    {"sbpro", Card::SBPRO}, {"sb", Card::SB}, {"gus", Card::GUS}};

// CLI11 keeps references to the members given to add_option and add_flag and writes through them
// during the parse, so a Parser has to stay where it was built.
struct Parser {
    CLI::App app{"Looks at and plays MOD files the way the show's music players do", "modtool"};
    CommandLine line;
    bool quiet = false, verbose = false;
    std::string render_card = "sbpro", trace_card = "sbpro", play_card = "sbpro";
    // Empty: not given. The text is kept as typed and turned into a version in finish().
    std::string render_dsp, play_dsp;
    uint16_t render_rate = 0, play_rate = 0;  // 0: not given
    double seconds = 0;
    uint32_t ticks = 0;
    std::string wav;
    // Kept so that finish() can ask count() whether the option was given, rather than judge by the
    // value.
    CLI::Option* seconds_option = nullptr;
    CLI::Option* ticks_option = nullptr;
    CLI::Option* wav_option = nullptr;
    CLI::App* info = nullptr;
    CLI::App* trace = nullptr;
    CLI::App* render = nullptr;
    CLI::App* play = nullptr;

    // Options common to every command: the help, and how much is said.
    void common_flags(CLI::App& a) {
        // Without a name this removes CLI11's own help, which would end the parse with an
        // exception; --help then becomes an ordinary flag.
        a.set_help_flag();
        a.add_flag("-h,--help", line.help);
        a.add_flag("-q,--quiet", quiet);
        a.add_flag("-v,--verbose", verbose);
    }

    Parser() {
        common_flags(app);
        app.add_flag("--version", line.version);
        // A line without a command passes here, so that --help and --version work alone and
        // parse_command_line can word the complaint itself.
        app.require_subcommand(0, 1);

        info = app.add_subcommand("info", "what the loader makes of a module");
        common_flags(*info);
        info->add_option("FILE", line.info_file)->required();

        trace = app.add_subcommand("trace", "the sequencer, one line per tick");
        common_flags(*trace);
        trace->add_option("FILE", line.trace.file)->required();
        trace->add_option("--card", trace_card)->check(CLI::IsMember(CARDS));
        ticks_option = trace->add_option("--ticks", ticks)->check(CLI::Range(1u, 999'999'999u));

        render = app.add_subcommand("render", "plays a module into a WAV file");
        common_flags(*render);
        render->add_option("FILE", line.render.file)->required();
        render->add_option("--card", render_card)->check(CLI::IsMember(CARDS));
        wav_option = render->add_option("--wav", wav);
        seconds_option = render->add_option("--seconds", seconds)
                             ->check(CLI::Validator(
                                 [](std::string& v) -> std::string {
                                     char* end = nullptr;
                                     const double s = std::strtod(v.c_str(), &end);
                                     // The whole word must be a number: for "10s" strtod stops at
                                     // the s, and *end is not 0. Written as !(s > 0), the test
                                     // refuses NaN along with 0 and negative lengths.
                                     if (end == v.c_str() || *end != 0 || !(s > 0) ||
                                         s > mixer::RENDER_SECONDS_MAX)
                                         return "a length above 0 and at most 3600 seconds";
                                     // An empty string is how a CLI11 check accepts a value; other
                                     // text is the complaint.
                                     return {};
                                 },
                                 "S", "seconds"));
        blaster_options(*render, render_dsp, render_rate);

        play = app.add_subcommand("play", "plays modules through the speakers");
        common_flags(*play);
        play->add_option("FILE", line.play.files)->required();
        play->add_option("--card", play_card)->check(CLI::IsMember(CARDS));
        play->add_flag("--loop", line.play.loop);
        blaster_options(*play, play_dsp, play_rate);
    }

    void blaster_options(CLI::App& a, std::string& dsp, uint16_t& rate) {
        a.add_option("--dsp", dsp)->check(CLI::Validator(
            [](std::string& v) {
                return mixer::parse_dsp_version(v) ? "" : "not a DSP version like 3.02 or 4.05";
            },
            "VERSION", "DSP version"));
        a.add_option("--rate", rate)
            ->check(CLI::Range(mixer::RENDER_RATE_MIN_HZ, mixer::RENDER_RATE_MAX_HZ));
    }

    // Every option name a command takes (its own and the common ones), with their dashes.
    static std::vector<std::string> names_of(const CLI::App& a) {
        std::vector<std::string> names;
        for (const CLI::Option* o : a.get_options()) {
            // CLI11 stores the names without dashes; they are put back to compare with the words
            // as typed.
            for (const std::string& n : o->get_lnames()) names.push_back("--" + n);
            for (const std::string& n : o->get_snames()) names.push_back("-" + n);
        }
        return names;
    }

    // A word that looks like an option and is none of the command's, with the nearest one.
    std::optional<std::string> misspelt_option(const Arguments& args) const {
        // Options are looked up among the app's own until a command word is met, then among that
        // command's: --card is unknown before render and known after it.
        const CLI::App* command = &app;
        for (const std::string& a : args) {
            if (a == "--") break;
            if (command == &app && !a.empty() && a[0] != '-') {
                for (const CLI::App* sub : {info, trace, render, play})
                    if (a == sub->get_name()) command = sub;
                continue;
            }
            if (a.size() < 2 || a[0] != '-') continue;
            // A dash and a digit, as in -5, is taken for a negative number and left to CLI11 to
            // judge.
            if (a[1] != '-' && std::isdigit(static_cast<unsigned char>(a[1]))) continue;
            // --card=gus is looked up as --card; without an equals sign the whole word is kept.
            const std::string name = a.substr(0, a.find('='));
            const std::vector<std::string> known = names_of(*command);
            // Short flags may stand together (-qv): each must be known.
            bool all_known = std::find(known.begin(), known.end(), name) != known.end();
            if (!all_known && name[1] != '-') {
                // For -qv both -q and -v are found and the word passes; for -qx the x is not, and
                // the whole word is reported.
                all_known = true;
                for (size_t i = 1; i < name.size(); ++i)
                    all_known &= std::find(known.begin(), known.end(),
                                           std::string("-") + name[i]) != known.end();
            }
            if (all_known) continue;
            std::string what = "unknown option " + name;
            if (const std::string near = pc::nearest_option(name, known); !near.empty())
                what += "; did you mean " + near + "?";
            return what;
        }
        return std::nullopt;
    }

    void finish() {
        // --quiet wins when both flags are given.
        line.verbosity = quiet ? Verbosity::QUIET : verbose ? Verbosity::VERBOSE
                                                            : Verbosity::NORMAL;
        line.play.verbosity = line.verbosity;
        // At most one subcommand can have been parsed; with none, command stays empty and
        // parse_command_line complains.
        for (const CLI::App* sub : {info, trace, render, play})
            if (sub->parsed()) line.command = sub->get_name();
        line.trace.card = CARDS.at(trace_card);
        if (ticks_option->count()) line.trace.ticks = ticks;
        mixer::RenderOptions& r = line.render;
        // For sb both flags are false, which leaves the mono Sound Blaster.
        r.gus = render_card == "gus";
        r.stereo = render_card == "sbpro";
        // The option's check has already accepted this text, so the optional holds a value.
        // Without --dsp the default in RenderOptions stands.
        if (!render_dsp.empty()) r.dsp_version = *mixer::parse_dsp_version(render_dsp);
        if (render_rate != 0) r.mix_rate = render_rate;
        if (seconds_option->count()) r.seconds = seconds;
        // modtool_main needs this to announce a name it chose itself, such as intro.wav for
        // songs/intro.mod.
        line.render_wav_given = wav_option->count() != 0;
        // Without --wav the recording is named after the module, in the working directory.
        r.wav = line.render_wav_given
                    ? wav
                    : std::filesystem::path(r.file).filename().replace_extension(".wav").string();
        line.play.card = CARDS.at(play_card);
        if (!play_dsp.empty()) line.play.dsp_version = *mixer::parse_dsp_version(play_dsp);
        if (play_rate != 0) line.play.mix_rate = play_rate;
    }
};

int usage(std::ostream& err) {
    err << modtool_usage();
    return EXIT_COMMAND_LINE;
}

}  // namespace

const char* card_name(Card card) {
    switch (card) {
        case Card::SBPRO:
            return "sbpro";
        case Card::SB:
            return "sb";
        case Card::GUS:
            return "gus";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}

std::optional<CommandLine> parse_command_line(const Arguments& args, std::ostream& err) {
    Parser p;
    // Comes before the parse so that the complaint can suggest the nearest name; a misspelt option
    // is therefore refused even beside --help.
    if (std::optional<std::string> what = p.misspelt_option(args)) {
        err << "modtool: " << *what << "\n";
        usage(err);
        return std::nullopt;
    }
    // CLI11 expects a vector of arguments with the last word first, because it takes them off the
    // back.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        p.app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        // "render --help" lacks its required FILE and so throws, but the help flag is stored by
        // then, and the error is passed over.
        if (!p.line.help && !p.line.version) {
            std::string who = "modtool";
            for (const std::string& a : args)
                if (a == "info" || a == "trace" || a == "render" || a == "play") {
                    who += " " + a;
                    break;
                }
            err << who << ": " << pc::command_line_error(e) << "\n";
            usage(err);
            return std::nullopt;
        }
    }
    // Returns before finish(), so command is still empty: a caller has to look at help and version
    // first.
    if (p.line.help || p.line.version) return p.line;
    p.finish();
    if (p.line.command.empty()) {
        err << "modtool: no command\n";
        usage(err);
        return std::nullopt;
    }
    // The UltraSound mixes on the card at its own rate and has no DSP.
    if ((p.line.command == "render" && p.render_card == "gus" &&
         (!p.render_dsp.empty() || p.render_rate != 0)) ||
        (p.line.command == "play" && p.play_card == "gus" &&
         (!p.play_dsp.empty() || p.play_rate != 0))) {
        err << "modtool: --dsp and --rate are for sb and sbpro\n";
        usage(err);
        return std::nullopt;
    }
    return p.line;
}

int modtool_main(const Arguments& args, std::ostream& out, std::ostream& err) {
    // No words at all get the usage alone; options without a command, such as -q, get a complaint
    // as well.
    if (args.empty()) return usage(err);
    const std::optional<CommandLine> line = parse_command_line(args, err);
    if (!line) return EXIT_COMMAND_LINE;
    if (line->help) {
        out << modtool_help();
        return EXIT_DONE;
    }
    if (line->version) {
        out << "modtool " << SHOW_VERSION << "\n";
        return EXIT_DONE;
    }
    if (line->command == "info") return modtool_info(line->info_file, out, err);
    if (line->command == "trace") return modtool_trace(line->trace, out, err);
    if (line->command == "play") return modtool_play(line->play, out, err);
    // render
    const mixer::RenderOptions& o = line->render;
    // Whether FILE is a module at all comes before anything else is said.
    std::vector<uint8_t> bytes;
    // bytes serves only this check; the renderer is given the options, which hold the file's name.
    if (std::string problem = module_file_problem(o.file, bytes); !problem.empty()) {
        err << "modtool render: " << problem << "\n";
        return EXIT_FILE;
    }
    if (!line->render_wav_given && line->verbosity != Verbosity::QUIET)
        err << "modtool render: no --wav given: writing " << o.wav
            << " in the working directory\n";
    const mixer::RenderResult result =
        o.gus ? ultrasound::render_module_on_gus(o) : mixer::render_module(o);
    // Quiet drops the report of a success only; a failure still goes to report_render.
    if (line->verbosity == Verbosity::QUIET && result.ok) return EXIT_DONE;
    return mixer::report_render(o, result, out, err);
}

}  // namespace modtool
