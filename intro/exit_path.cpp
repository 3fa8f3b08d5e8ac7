/*
 * Ends the run from wherever it is called; the cleanup precedes dos_terminate, since nothing after
 * that call runs.
 */
#include "intro/exit_path.h"

#include "intro/areas.h"
#include "intro/display.h"
#include "intro/files.h"
#include "intro/show_events.h"
#include "platform/program/pc.h"

namespace intro {

void exit_path() {
    report(ShowEvent::EXITING);
    remove_parked_swap_file();
    set_video_mode(VIDEO_MODE_TEXT);
    pc::dos_print(scene_data.closing_line);
    pc::dos_terminate(0);
}

}  // namespace intro
