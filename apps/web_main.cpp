// The show in a web page: the machine with the launcher program and both music players, as
// in the native executable, and vexora linked into the same module. The page calls main with
// its address's search part as the one argument (see host/web/page/show.js).
#include <emscripten.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "launcher/launcher.h"
#include "platform/firmware/bios.h"
#include "platform/firmware/dos.h"
#include "host/core/exit_status.h"
#include "host/core/machine_settings.h"
#include "host/core/options/options.h"
#include "platform/machine/machine.h"
#include "host/web/browser_keys.h"
#include "host/web/page_bridge.h"
#include "platform/program/program_link.h"
#include "host/web/web_host.h"
#include "host/web/web_options.h"

extern "C" const pc::ProgramHeader pc_program_header;  // vexora's

namespace pc {
// The programs linked in here reach the machine straight through the pc:: services; DOS
// still hands this table to a program's entry, which keeps it as a loaded file would.
const PlatformApi* program_api = nullptr;
}  // namespace pc

namespace {

constexpr const char* NAME = "launcher";
constexpr const char* DRIVE = "/drive";

pc::WebHost* running = nullptr;

}  // namespace

// The page's calls into the run. The page decides which keys are the show's (its own
// listeners, which it removes when the run ends); these only pass them on.
extern "C" {

EMSCRIPTEN_KEEPALIVE void web_key(const char* code, int down) {
    if (running) running->key_event(pc::scancode_for_browser_code(code), down != 0);
}

EMSCRIPTEN_KEEPALIVE void web_command(int command, double seconds) {
    if (running) running->command(pc::WebCommand(command), pc::from_seconds(seconds));
}

EMSCRIPTEN_KEEPALIVE void web_screenshot(double seconds) {
    pc::ScreenPicture picture;
    if (running && running->screenshot(picture))
        page_screenshot(picture.rgb.data(), picture.width, picture.height, seconds);
}

EMSCRIPTEN_KEEPALIVE int web_menu_digit(int row, int column) {
    return running ? running->menu_digit(row, column) : 0;
}

}  // extern "C"

namespace {

bool prepare_drive(std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(DRIVE, ec);
    if (ec || chdir(DRIVE) != 0) {
        error = "cannot make the drive";
        return false;
    }
    std::ofstream file("vexora.dat", std::ios::binary);
    std::string record = pc::program_link_record("vexora");
    file.write(record.data(), std::streamsize(record.size()));
    pc::link_program("vexora", &pc_program_header);
    return bool(file);
}

int run(const pc::HostOptions& options, const pc::WebOptions& web) {
    pc::MachineSettings settings = pc::machine_settings(options);
    // The page's drive is the folder prepare_drive made current.
    if (settings.drive.empty()) settings.drive = std::filesystem::current_path();
    pc::Machine machine(settings);
    pc::MachineScope scope(machine);
    pc::WebHost host(machine, options, web);
    machine.set_host(&host);
    running = &host;
    int code = 0;
    std::string message;
    try {
        code = machine.run_program(NAME, options.command_tail, launcher::launcher_main);
        machine.audio().render_to(machine.now());
    } catch (const pc::WebStop& stop) {
        code = stop.exit_code;
        message = stop.message;
    } catch (const pc::InputExhausted&) {
        code = pc::EXIT_INPUT_EXHAUSTED;
        message = "the program waits for a key, and no more keys can come";
    } catch (const std::exception& e) {
        code = pc::EXIT_INTERNAL_ERROR;
        message = std::string("internal error: ") + e.what();
    }
    running = nullptr;
    page_show_ended(code, message.c_str());
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    pc::WebOptionsResult web = pc::parse_web_query(argc > 1 ? argv[1] : "", NAME);
    std::string error = web.error;
    if (web.options && prepare_drive(error)) {
        pc::OptionsResult parsed = pc::parse_host_options(web.options->machine_arguments);
        if (parsed.options) return run(*parsed.options, *web.options);
        error = parsed.error;
    }
    page_show_ended(pc::EXIT_USAGE, error.c_str());
    return pc::EXIT_USAGE;
}
