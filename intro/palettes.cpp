/*
 * Fills the palette storage in two stages: loading zeroes both palettes and sets the picture's
 * colours, then the builders write ramps over them. Loading must come first, or it would erase the
 * ramps. The ice palette shares the dual palette's storage, so building it destroys the dual
 * colours.
 */
#include "intro/palettes.h"

namespace intro {

namespace {

// The spinning picture's own colours (texel value v is drawn as 240 + v).
constexpr uint8_t FIRE_PICTURE_COLOURS[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {60, 60, 63}, {6, 45, 6},   {55, 55, 63},
    {14, 48, 14}, {18, 50, 18}, {44, 44, 63}, {28, 53, 28}, {33, 33, 63}, {38, 56, 38},
    {22, 22, 63}, {50, 59, 50}, {0, 0, 63},   {63, 63, 63}};

void set_entry(Palette& p, int index, int red, int green, int blue) {
    p[3 * index] = uint8_t(red);
    p[3 * index + 1] = uint8_t(green);
    p[3 * index + 2] = uint8_t(blue);
}

}  // namespace

Palette PAL_FIRE{};
Palette PAL_DUAL{};

void load_stored_palettes() {
    PAL_FIRE.fill(0);
    PAL_DUAL.fill(0);
    for (int i = 0; i < 16; ++i)
        set_entry(PAL_FIRE, 240 + i, FIRE_PICTURE_COLOURS[i][0], FIRE_PICTURE_COLOURS[i][1],
                  FIRE_PICTURE_COLOURS[i][2]);
}

void build_pal_fire(Palette& fire) {
    for (int i = 0; i < 64; ++i) set_entry(fire, i, i, 0, 0);
    // Entry 64 is (63, 0, 0), the same red as entry 63, and entry 127 reaches full white.
    for (int i = 64; i < 128; ++i) set_entry(fire, i, 63, i - 64, i - 64);
    for (int i = 128; i < 240; ++i) set_entry(fire, i, 63, 63, 63);
}

void build_pal_dual(Palette& dual) {
    for (int i = 0; i < 64; ++i) set_entry(dual, i, i, 0, 0);
    for (int i = 64; i < 128; ++i) set_entry(dual, i, 63, i - 64, 0);
    // Steps of two squeeze the ramp into 32 entries: 159 gets blue 62, and 160 starts the next
    // ramp at 63.
    for (int i = 128; i < 160; ++i) set_entry(dual, i, 0, 0, 2 * (i - 128));
    for (int i = 160; i < 192; ++i) set_entry(dual, i, 2 * (i - 160), 2 * (i - 160), 63);
    set_entry(dual, 192, 63, 63, 63);
    for (int i = 193; i < 256; ++i) set_entry(dual, i, 0, 0, 0);
}

void build_pal_ice(Palette& ice) {
    for (int i = 0; i < 64; ++i) set_entry(ice, i, 0, 0, i);
    for (int i = 64; i < 128; ++i) set_entry(ice, i, i - 64, i - 64, 63);
    // Built over the dual palette, entries 200 to 255 stay black, as build_pal_dual left them.
    for (int i = 128; i < 200; ++i) set_entry(ice, i, 63, 63, 63);
}

}  // namespace intro
