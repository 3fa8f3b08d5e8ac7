#include "intro/display.h"

#include <cstring>

#include "common/pc_equates.h"
#include "intro/areas.h"
#include "intro/exit_path.h"
#include "platform/program/pc.h"

namespace intro {

FadeState fade{};
shared_clock::ClockReader clock_reader{};

void set_video_mode(uint8_t mode) {
    pc::bios_set_video_mode(mode);
}

namespace {

// Polls the input status until the retrace bit is `wanted`, one read after another.
void poll_retrace_until(uint8_t wanted) {
    constexpr uint8_t RETRACE = common::VGA_STATUS_VERTICAL_RETRACE;
    const uint8_t other = wanted ^ RETRACE;
    while ((pc::poll_port8(common::VGA_INPUT_STATUS, RETRACE, other, UINT32_MAX).value & RETRACE) !=
           wanted) {
    }
}

}  // namespace

void wait_vertical_retrace() {
    // Let a retrace already under way pass, so that the copy starts at the top of one.
    poll_retrace_until(0);
    poll_retrace_until(common::VGA_STATUS_VERTICAL_RETRACE);
}

void clear_frame() {
    std::memset(work_frame, 0, WORK_FRAME_BYTES);
}

void upload_palette(const Palette& palette) {
    pc::out8(common::DAC_WRITE_INDEX, 0);
    for (uint8_t component : palette) pc::out8(common::DAC_DATA, component);
}

namespace {

void wait_step_test_escape() {
    shared_clock::wait_next_step(clock_reader);
    if (pc::in8(common::KEYBOARD_DATA) == common::SCAN_ESC_MAKE) exit_path();
}

void copy_frame_to_screen() {
    std::memcpy(pc::physical(SCREEN_ADDRESS), work_frame, WORK_FRAME_BYTES);
}

}  // namespace

void wait_step_present_vsync() {
    wait_step_test_escape();
    wait_vertical_retrace();
    copy_frame_to_screen();
}

void wait_step_present() {
    wait_step_test_escape();
    copy_frame_to_screen();
}

void fade_load(const Palette& palette) {
    for (std::size_t i = 0; i < palette.size(); ++i)
        fade.fade_current[i] = uint16_t(palette[i] << 8 | (fade.fade_current[i] & 0xFF));
}

void fade_prepare(const Palette& target, uint16_t steps) {
    for (std::size_t i = 0; i < target.size(); ++i) {
        // The difference is kept in 16 bits, as the register that held it.
        const int16_t difference = int16_t(uint16_t(target[i] << 8) - fade.fade_current[i]);
        fade.fade_delta[i] = int16_t(difference / int(steps));
    }
}

void fade_step() {
    pc::out8(common::DAC_WRITE_INDEX, 0);
    for (std::size_t i = 0; i < fade.fade_current.size(); ++i) {
        fade.fade_current[i] = uint16_t(fade.fade_current[i] + uint16_t(fade.fade_delta[i]));
        pc::out8(common::DAC_DATA, uint8_t(fade.fade_current[i] >> 8));
    }
}

namespace {

// Sixteen pixels to a step: the frame keeps its byte wherever the source is 0. The pictures
// never lie in work_frame, so reading a step's frame bytes before writing them changes nothing.
constexpr int STEP = 16;
using Pixels = uint8_t __attribute__((vector_size(STEP)));

void blit_keyed_row(const uint8_t* source, uint8_t* destination, int width) {
    int column = 0;
    for (; column + STEP <= width; column += STEP) {
        Pixels picture, frame;
        std::memcpy(&picture, source + column, STEP);
        std::memcpy(&frame, destination + column, STEP);
        const Pixels transparent = reinterpret_cast<Pixels>(picture == 0);
        frame = (frame & transparent) | picture;
        std::memcpy(destination + column, &frame, STEP);
    }
    for (; column < width; ++column)
        if (source[column] != 0) destination[column] = source[column];
}

}  // namespace

void blit_keyed(const uint8_t* source, int x, int y, int width, int height) {
    uint8_t* destination = work_frame + (y * effects::SCREEN_WIDTH + x);
    for (int row = 0; row < height; ++row) {
        blit_keyed_row(source, destination, width);
        source += width;
        destination += effects::SCREEN_WIDTH;
    }
}

}  // namespace intro
