// modtool: looks at MOD files the way the show's players do, on the virtual PC.
#include <cstring>
#include <iostream>

#include "tools/modtool/modtool.h"
#include "tools/modtool/render_gus.h"
#include "tools/modtool/render_mix.h"

namespace {

// The mixing player on a Sound Blaster, or the UltraSound player on its card.
int render(const module::Arguments& args, std::ostream& out, std::ostream& err) {
    const std::optional<mixer::RenderOptions> options = mixer::parse_render_options(args, err);
    if (!options) return 2;
    const mixer::RenderResult result =
        options->gus ? ultrasound::render_module_on_gus(*options) : mixer::render_module(*options);
    return mixer::report_render(*options, result, out, err);
}

const module::Subcommand SUBCOMMANDS[] = {
    {"info", "modtool info FILE", module::modtool_info},
    {"trace", "modtool trace FILE [--ticks N]", module::modtool_trace},
    {"render", mixer::RENDER_USAGE, render},
};

int usage() {
    std::cerr << "usage:\n";
    for (const module::Subcommand& s : SUBCOMMANDS) std::cerr << "  " << s.usage << "\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    for (const module::Subcommand& s : SUBCOMMANDS) {
        if (std::strcmp(argv[1], s.name) == 0) {
            return s.run(module::Arguments(argv + 2, argv + argc), std::cout, std::cerr);
        }
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        usage();
        return 0;
    }
    std::cerr << "modtool: unknown subcommand \"" << argv[1] << "\"\n";
    return usage();
}
