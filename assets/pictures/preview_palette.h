#pragma once
// The show's palettes as far as the previews need them, in DAC components 0..63.
#include <array>
#include <cstdint>

namespace pictures {

struct Rgb {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

using Palette = std::array<Rgb, 256>;  // components 0..63, as the DAC takes them

// Fire ramp as the intro builds it, with the sixteen stored picture colours at the top.
inline Palette fire_palette() {
    static constexpr uint8_t PICTURE_COLOURS[16][3] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {60, 60, 63}, {6, 45, 6},   {55, 55, 63},
        {14, 48, 14}, {18, 50, 18}, {44, 44, 63}, {28, 53, 28}, {33, 33, 63}, {38, 56, 38},
        {22, 22, 63}, {50, 59, 50}, {0, 0, 63},   {63, 63, 63}};
    Palette p{};
    for (int i = 0; i < 256; ++i) {
        const auto c = static_cast<uint8_t>(i);
        if (i < 64)
            p[c] = {c, 0, 0};
        else if (i < 128)
            p[c] = {63, static_cast<uint8_t>(i - 64), static_cast<uint8_t>(i - 64)};
        else if (i < 240)
            p[c] = {63, 63, 63};
        else
            p[c] = {PICTURE_COLOURS[i - 240][0], PICTURE_COLOURS[i - 240][1],
                    PICTURE_COLOURS[i - 240][2]};
    }
    return p;
}

// Red/yellow and blue/white ramps of the zoom and tube scenes.
inline Palette dual_palette() {
    Palette p{};
    for (int i = 0; i < 256; ++i) {
        const auto c = static_cast<uint8_t>(i);
        if (i < 64)
            p[c] = {c, 0, 0};
        else if (i < 128)
            p[c] = {63, static_cast<uint8_t>(i - 64), 0};
        else if (i < 160)
            p[c] = {0, 0, static_cast<uint8_t>(2 * (i - 128))};
        else if (i < 192)
            p[c] = {static_cast<uint8_t>(2 * (i - 160)), static_cast<uint8_t>(2 * (i - 160)), 63};
        else if (i == 192)
            p[c] = {63, 63, 63};
        else
            p[c] = {0, 0, 0};
    }
    return p;
}

// DAC component (0..63) to an 8-bit screen component.
inline Rgb to_screen(Rgb dac) {
    auto widen = [](uint8_t v) { return static_cast<uint8_t>((v * 255 + 31) / 63); };
    return {widen(dac.red), widen(dac.green), widen(dac.blue)};
}

}  // namespace pictures
