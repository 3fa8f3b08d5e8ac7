/*
 * Defines the program's fixed memory areas and puts them into their starting state. load_image
 * zeroes them, copies the stored assets into their slots, then resets the palettes, fade, clock
 * and scene state kept elsewhere. surfaces() hands the effects pointers to these same buffers, so
 * what they draw lands directly here.
 */
#include "intro/areas.h"

#include <algorithm>
#include <cstring>

#include "intro/display.h"
#include "intro/files.h"
#include "intro/greetings.h"
#include "intro/intro_text_data.h"
#include "intro/palettes.h"
#include "intro/show_events.h"
#include "intro/stored_assets.h"

namespace intro {

SceneData scene_data;
uint8_t work_frame[WORK_FRAME_BYTES];
uint8_t tex_a[TEX_A_BYTES];
uint8_t tex_b[TEX_B_BYTES];
OverlayArea overlay;

effects::Surfaces surfaces() {
    return {work_frame, tex_a, tex_b, scene_data.tex_small};
}

namespace {

// Cuts an oversized asset at its slot's capacity; a short one leaves the slot's remaining bytes as
// they were, which is zero during load_image.
void place(uint8_t* at, std::size_t capacity, const unsigned char* bytes, std::size_t size) {
    std::memcpy(at, bytes, std::min(size, capacity));
}

void place_closing_line() {
    char* line = scene_data.closing_line;
    const std::size_t n = std::min(intro_assets::closing_line_size, CLOSING_LINE_CHARS);
    std::memcpy(line, intro_assets::closing_line, n);
    // With n at most 58, the three end characters reach index 60 at the latest, the last of the 61
    // in the array.
    line[n] = '\r';
    line[n + 1] = '\n';
    line[n + 2] = '$';
}

}  // namespace

void load_image() {
    // Clearing has to come first, since the slots filled below lie inside these areas.
    std::memset(&scene_data, 0, sizeof scene_data);
    std::memset(work_frame, 0, sizeof work_frame);
    std::memset(tex_a, 0, sizeof tex_a);
    std::memset(tex_b, 0, sizeof tex_b);
    std::memset(&overlay, 0, sizeof overlay);

    place(logo_runs(), LOGO_RUNS_BYTES, intro_assets::logo_runs, intro_assets::logo_runs_size);
    effects::init_scene_state(scene_data.effects);
    place_closing_line();
    // The picture ends at 22766 + 16384 = 39150, exactly where the reflection map starts.
    place(tex_b + PICTURE_TEXTURE_AT, STORED_TEXTURE_BYTES, intro_assets::picture_texture,
          intro_assets::picture_texture_size);
    place(tex_b + REFLECTION_MAP_AT, STORED_TEXTURE_BYTES, intro_assets::reflection_map,
          intro_assets::reflection_map_size);
    place(overlay.greeting_list, GREETING_LIST_BYTES, intro_assets::greeting_list,
          intro_assets::greeting_list_size);
    place(overlay.greeting_font, GREETING_FONT_BYTES, intro_assets::greeting_font,
          intro_assets::greeting_font_size);

    load_stored_palettes();
    fade = FadeState{};
    clock_reader = shared_clock::ClockReader{};
    greetings = INITIAL_GREETING_STATE;
    current_scene = 0;
    swap_file_parked = false;
}

}  // namespace intro
