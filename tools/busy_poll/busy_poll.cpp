// A host executable whose program only busy-polls the clock and the retrace for the number of
// virtual seconds given in its command tail (default 10): the worst case for the host's
// pacing, and a yardstick for how fast headless runs go.
#include <cstdlib>
#include <string>

#include "platform/firmware/bios.h"
#include "host/native/run_host.h"
#include "platform/program/pc.h"

namespace {

void busy_poll() {
    uint16_t psp = pc::dos_get_psp();
    const uint8_t* tail = pc::physical(pc::physical_address(psp, 0x80));
    std::string text(reinterpret_cast<const char*>(tail + 1), tail[0]);
    double seconds = text.empty() ? 10.0 : std::atof(text.c_str());
    // The BIOS counts 18.2 ticks a second at 0040:006Ch.
    uint32_t ticks = uint32_t(seconds * 1193182.0 / 65536.0);
    uint32_t start = pc::bios_data_read32(pc::BDA_TIMER_TICKS);
    while (pc::bios_data_read32(pc::BDA_TIMER_TICKS) - start < ticks) pc::in8(0x3DA);
}

}  // namespace

int main(int argc, char** argv) {
    return pc::run_host(argc, argv, {"busypoll", "0", busy_poll});
}
