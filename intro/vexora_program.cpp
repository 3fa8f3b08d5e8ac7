// The program file "vexora.dat": its header for DOS load-and-execute.
#include "intro/areas.h"
#include "intro/timeline.h"
#include "platform/program/program.h"

namespace {
void vexora_entry() {
    intro::vexora_main();
}
}  // namespace

PC_PROGRAM(vexora_entry, intro::IMAGE_BYTES)
