// modtool: looks at MOD files the way the show's players do, on the virtual PC.
#include <iostream>
#include <string>

#include "tools/modtool/help.h"
#include "tools/modtool/modtool.h"
#include "tools/modtool/render_gus.h"
#include "tools/modtool/render_mix.h"

namespace {

// The mixing player on a Sound Blaster, or the UltraSound player on its card.
int render(const modtool::Arguments& args, std::ostream& out, std::ostream& err) {
    const std::optional<mixer::RenderOptions> options = mixer::parse_render_options(args, err);
    if (!options) return 2;
    const mixer::RenderResult result =
        options->gus ? ultrasound::render_module_on_gus(*options) : mixer::render_module(*options);
    return mixer::report_render(*options, result, out, err);
}

const modtool::Subcommand SUBCOMMANDS[] = {
    {"info", "modtool info FILE", modtool::modtool_info},
    {"trace", "modtool trace FILE [--ticks N]", modtool::modtool_trace},
    {"render", mixer::RENDER_USAGE, render},
};

// A wrong command line gets the short form on stderr; --help the whole text on stdout.
int usage() {
    std::cerr << "usage:\n";
    for (const modtool::Subcommand& s : SUBCOMMANDS) std::cerr << "  " << s.usage << "\n";
    std::cerr << "  modtool --help    (what each command and option does)\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string first = argv[1];
    if (first == "--help" || first == "-h") {
        std::cout << modtool::modtool_help();
        return 0;
    }
    if (first == "--version") {
        std::cout << "modtool " << SHOW_VERSION << "\n";
        return 0;
    }
    for (const modtool::Subcommand& s : SUBCOMMANDS) {
        if (first == s.name) {
            return s.run(modtool::Arguments(argv + 2, argv + argc), std::cout, std::cerr);
        }
    }
    std::cerr << "modtool: unknown command \"" << first << "\"\n";
    return usage();
}
