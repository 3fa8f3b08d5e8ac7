// modtool: looks at MOD files the way the show's mixing player does, on the virtual PC.
#include <cstring>
#include <iostream>

#include "module/modtool/modtool.h"
#if defined(MODTOOL_HAS_RENDER)
#include "mixer/render_tool.h"
#endif
#if defined(MODTOOL_HAS_GUS_RENDER)
#include "ultrasound/render_tool.h"
#endif

namespace {

#if defined(MODTOOL_HAS_RENDER)
// The mixing player on a Sound Blaster, or the UltraSound player on its card.
int render(const module::Arguments& args, std::ostream& out, std::ostream& err) {
    const std::optional<mixer::RenderOptions> options = mixer::parse_render_options(args, err);
    if (!options) return 2;
#if defined(MODTOOL_HAS_GUS_RENDER)
    if (options->gus)
        return mixer::report_render(*options, ultrasound::render_module_on_gus(*options), out, err);
#else
    if (options->gus) {
        err << "modtool render: this build has no UltraSound player\n";
        return 2;
    }
#endif
    return mixer::report_render(*options, mixer::render_module(*options), out, err);
}
#endif

// Further subcommands (a render through the mixer) are added to this table.
const module::Subcommand SUBCOMMANDS[] = {
    {"info", "modtool info FILE", module::modtool_info},
    {"trace", "modtool trace FILE [--ticks N]", module::modtool_trace},
#if defined(MODTOOL_HAS_RENDER)
    {"render", mixer::RENDER_USAGE, render},
#endif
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
