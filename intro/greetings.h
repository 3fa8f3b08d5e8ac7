// The greetings: one entry of the list at a time, rendered with the 8 x 16 font into a text
// strip and laid over the forward tunnel, trembling a little, while four light bands travel
// along the tunnel texture.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace intro {

inline constexpr uint8_t GLYPH_COLOUR = 130;  // white in PAL_ICE
inline constexpr int TEXT_STRIP_WIDTH = 320;
inline constexpr int TEXT_STRIP_HEIGHT = 16;
inline constexpr std::size_t TEXT_STRIP_BYTES = TEXT_STRIP_WIDTH * TEXT_STRIP_HEIGHT;
inline constexpr int GLYPH_BYTES = 16;
inline constexpr int CHARACTER_CELL_WIDTH = 9;  // eight glyph columns and a blank one
inline constexpr uint8_t ENTRY_FOLLOWS = 0x01;
inline constexpr uint8_t LAST_ENTRY = 0x00;
inline constexpr int FRAMES_PER_ENTRY = 6;
inline constexpr int FRAMES_LAST_ENTRY = 7;
inline constexpr int GREETING_X = 150;
inline constexpr int GREETING_Y = 160;
inline constexpr uint16_t JITTER_RANGE = 10;
inline constexpr uint8_t BAND_ROWS_PER_FRAME = 3;

struct GreetingState {
    std::array<uint8_t, 4> band_rows;  // texture rows of the next light bands
    uint16_t jitter_seed;
};

inline constexpr GreetingState INITIAL_GREETING_STATE = {{0, 63, 127, 192}, 0x1111};

extern GreetingState greetings;

// The strip at the start of overlay_buffer.
uint8_t* text_strip();

// Renders the entry at greeting_cursor into the text strip and moves the cursor past its
// ending byte. Returns true when the entry was the last one. A character that would not fit
// the strip's width is not drawn (the list is checked when it is built, so this never cuts a
// stored entry).
bool render_next_greeting();

// One frame: light bands in, tunnel, the strip at its trembling position, present, bands out.
void greeting_frame();

// The whole greetings scene: every entry for its frames, the last one a frame longer.
void play_greetings();

}  // namespace intro
