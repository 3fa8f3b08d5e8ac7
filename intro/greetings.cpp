/*
 * Renders one list entry at a time into a strip, then shows it for several frames, keyed over the
 * forward tunnel. The list cursor only moves forward here, so playing the scene consumes the list.
 * Band rows and the jitter seed carry over from frame to frame and from entry to entry.
 */
#include "intro/greetings.h"

#include <cstring>

#include "effects/textures.h"
#include "effects/tunnel.h"
#include "intro/areas.h"
#include "intro/display.h"

namespace intro {

GreetingState greetings = INITIAL_GREETING_STATE;

// The caption pictures are loaded into this same buffer, so rendering an entry overwrites the
// caption.
uint8_t* text_strip() {
    return overlay_buffer();
}

namespace {

void draw_glyph(uint8_t character, int pen) {
    const uint8_t* glyph = overlay.greeting_font + GLYPH_BYTES * character;
    for (int row = 0; row < TEXT_STRIP_HEIGHT; ++row) {
        uint8_t* line = text_strip() + row * TEXT_STRIP_WIDTH + pen;
        // Bit 7 is the leftmost column; clear bits write nothing and rely on the strip having been
        // zeroed.
        for (int bit = 7; bit >= 0; --bit)
            if (glyph[row] & (1u << bit)) line[7 - bit] = GLYPH_COLOUR;
    }
}

uint8_t next_list_byte() {
    // Past the end of the list there is nothing more to greet.
    if (overlay.greeting_cursor >= GREETING_LIST_BYTES) return LAST_ENTRY;
    return overlay.greeting_list[overlay.greeting_cursor++];
}

}  // namespace

bool render_next_greeting() {
    std::memset(text_strip(), 0, TEXT_STRIP_BYTES);
    int pen = 0;
    for (;;) {
        const uint8_t character = next_list_byte();
        if (character == ENTRY_FOLLOWS) return false;
        if (character == LAST_ENTRY) return true;
        // The last pen position drawn is 306, the 35th character; beyond it the pen still
        // advances, so the entry is read through to its ending byte.
        if (pen + 8 <= TEXT_STRIP_WIDTH) draw_glyph(character, pen);
        pen += CHARACTER_CELL_WIDTH;
    }
}

void greeting_frame() {
    const effects::Surfaces s = surfaces();
    std::array<uint8_t, 4> noted{};
    for (std::size_t i = 0; i < noted.size(); ++i) {
        noted[i] = greetings.band_rows[i];
        // Rows wrap modulo 256: 0 becomes 253.
        greetings.band_rows[i] = uint8_t(greetings.band_rows[i] - BAND_ROWS_PER_FRAME);
        effects::add_light_band(noted[i], s);
    }
    effects::draw_tunnel_forward(scene_data.effects.tunnel, s);
    // The same step rule as the textures' generator, on a seed of its own; x first.
    const int x = GREETING_X + effects::next_random(greetings.jitter_seed, JITTER_RANGE);
    const int y = GREETING_Y + effects::next_random(greetings.jitter_seed, JITTER_RANGE);
    blit_keyed(text_strip(), x, y, TEXT_STRIP_WIDTH, TEXT_STRIP_HEIGHT);
    wait_step_present_vsync();
    // Uses the noted rows, since band_rows has already moved on to the next frame.
    for (uint8_t row : noted) effects::remove_light_band(row, s);
}

void play_greetings() {
    for (;;) {
        const bool last = render_next_greeting();
        const int frames = last ? FRAMES_LAST_ENTRY : FRAMES_PER_ENTRY;
        for (int i = 0; i < frames; ++i) greeting_frame();
        if (last) return;
    }
}

}  // namespace intro
