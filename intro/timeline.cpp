#include "intro/timeline.h"

#include "intro/areas.h"
#include "intro/display.h"
#include "intro/exit_path.h"
#include "intro/files.h"
#include "intro/logo.h"
#include "intro/palettes.h"
#include "intro/scenes.h"
#include "intro/show_events.h"

namespace intro {

void start_up() {
    set_video_mode(VIDEO_MODE_GRAPHICS);
    park_reflection_map();
    draw_logo_runs(logo_runs(), logo_canvas(), LOGO_PAINT_START);
    blur_logo(logo_canvas());
    build_pal_fire(PAL_FIRE);
    build_pal_dual(PAL_DUAL);
    prepare_scenes();

    // Black first, so that the logo is not seen before its fade.
    wait_vertical_retrace();
    upload_palette(PAL_BLACK);
    blit_keyed(logo_canvas(), LOGO_X, LOGO_Y, LOGO_CANVAS_WIDTH, LOGO_CANVAS_HEIGHT);
    wait_step_present_vsync();

    // Timed by the display alone; the clock runs on meanwhile and is caught up below.
    fade_load(PAL_BLACK);
    fade_prepare(PAL_FIRE, LOGO_FADE_RETRACES);
    for (int i = 0; i < LOGO_FADE_RETRACES; ++i) {
        wait_vertical_retrace();
        fade_step();
    }

    shared_clock::resynchronise(clock_reader);
    report(ShowEvent::RESYNCHRONISED);
}

void vexora_main() {
    load_image();
    start_up();
    play_scenes();
    exit_path();
}

}  // namespace intro
