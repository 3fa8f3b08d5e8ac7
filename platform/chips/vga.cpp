/*
 * Models the display's timing, palette and picture. The beam's position is not stored but worked
 * out from virtual time as a dot count, so status reads, the promises of how long a status stays
 * steady, and the retrace timer all agree. The timer re-arms itself at each retrace, counts the
 * frame and tells the owner's callback. Port writes change the palette, mask and cursor state, and
 * the picture is drawn from that state and the machine's memory only when asked for.
 */
#include "platform/chips/vga.h"

#include <cstring>

namespace pc {

namespace {
// 800 * 449 = 359,200 dots, which at 25.175 MHz gives 70.086 frames a second.
constexpr uint64_t DOTS_PER_FRAME = uint64_t(Vga::DOTS_PER_LINE) * Vga::LINES_PER_FRAME;

// The sixteen text colours as the BIOS programs them.
constexpr uint32_t TEXT_COLOURS[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                       0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                       0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

uint64_t dots_at(VirtualTime t) {
    return events_by_rate<Vga::DOT_CLOCK_HZ>(t);
}

// Repeats the top two bits at the bottom so that the full range is reached: 63 becomes 255, 42
// becomes 170 (AAh) and 0 stays 0. The input must be below 64.
uint8_t widen(uint8_t six_bit) {
    return uint8_t((six_bit << 2) | (six_bit >> 4));
}
}  // namespace

Vga::Vga(const DeviceContext& context, FrameScanned frame_scanned)
    : timeline_(context.timeline),
      memory_(context.memory),
      frame_scanned_(std::move(frame_scanned)),
      timer_(&context.timeline.add_timer([this] { retrace_started(); })),
      dac_ports_(context.bus, 0x3C6, 4, *this),
      status_port_(context.bus, 0x3DA, 1, *this),
      mono_status_port_(context.bus, 0x3BA, 1, *this),
      crtc_ports_(context.bus, 0x3D4, 2, *this) {
    promise_steady_reads();
    load_default_palette();
    // The first retrace starts at dot 412 * 800 = 329,600, about 13.1 ms after time 0.
    timer_->arm_at(next_retrace_start(0));
}

// The result is strictly later than t. When t is exactly a retrace start, the answer is the one a
// frame later; retrace_started relies on this, or it would arm the timer for the instant it is
// already handling.
VirtualTime Vga::next_retrace_start(VirtualTime t) const {
    uint64_t dots = dots_at(t);
    uint64_t frame = dots / DOTS_PER_FRAME;
    uint64_t start = frame * DOTS_PER_FRAME + uint64_t(RETRACE_START_LINE) * DOTS_PER_LINE;
    if (event_time_rate<DOT_CLOCK_HZ>(start) <= t) start += DOTS_PER_FRAME;
    return event_time_rate<DOT_CLOCK_HZ>(start);
}

bool Vga::in_vertical_retrace(VirtualTime t) const {
    uint64_t line = dots_at(t) % DOTS_PER_FRAME / DOTS_PER_LINE;
    return line >= RETRACE_START_LINE && line < RETRACE_END_LINE;
}

// Bit 0 is set while the beam is outside the visible area, to the right of it or below it; bit 3
// is set during the vertical retrace. During the retrace both are set, giving 09h.
uint8_t Vga::input_status() const {
    uint64_t in_frame = dots_at(timeline_.now()) % DOTS_PER_FRAME;
    uint64_t line = in_frame / DOTS_PER_LINE, dot = in_frame % DOTS_PER_LINE;
    uint8_t value = 0;
    if (line >= VISIBLE_LINES || dot >= VISIBLE_DOTS) value |= 0x01;
    if (line >= RETRACE_START_LINE && line < RETRACE_END_LINE) value |= 0x08;
    return value;
}

uint64_t Vga::steady_until(uint16_t port, uint64_t now) {
    // Returning the present time promises nothing, so reads of the other ports can't be taken as
    // steady.
    if (port != 0x3DA && port != 0x3BA) return now;
    uint64_t dots = dots_at(now);
    uint64_t in_frame = dots % DOTS_PER_FRAME;
    uint64_t line = in_frame / DOTS_PER_LINE, dot = in_frame % DOTS_PER_LINE;
    // The next place where a status bit may change; an earlier promise is never wrong.
    uint64_t edge = line < VISIBLE_LINES && dot < VISIBLE_DOTS ? VISIBLE_DOTS : DOTS_PER_LINE;
    uint64_t edge_dots = dots - dot + edge;
    // The first instant at which the dot counter has reached the edge.
    return event_time_rate<DOT_CLOCK_HZ>(edge_dots);
}

uint64_t Vga::masked_steady_until(uint16_t port, uint64_t now, uint8_t mask) {
    // Bit 0 changes within visible lines, so a mask that includes it needs the finer promise of
    // steady_until.
    if ((port != 0x3DA && port != 0x3BA) || (mask & 0x01)) return steady_until(port, now);
    // The other bits read as zero: only the retrace bit can change.
    if (!(mask & 0x08)) return UINT64_MAX;
    uint64_t dots = dots_at(now);
    uint64_t frame_start = dots - dots % DOTS_PER_FRAME;
    uint64_t line = dots % DOTS_PER_FRAME / DOTS_PER_LINE;
    uint64_t edge_line = line < RETRACE_START_LINE ? RETRACE_START_LINE
                         : line < RETRACE_END_LINE ? RETRACE_END_LINE
                                                   : LINES_PER_FRAME + RETRACE_START_LINE;
    return event_time_rate<DOT_CLOCK_HZ>(frame_start + edge_line * DOTS_PER_LINE);
}

// The frame is counted and the timer armed again before the callback runs, so the callback sees a
// count that includes the picture just finished.
void Vga::retrace_started() {
    ++frames_;
    timer_->arm_at(next_retrace_start(timeline_.now()));
    if (frame_scanned_) frame_scanned_(*this, timeline_.now());
}

void Vga::set_mode(uint8_t mode) {
    // Any mode other than 13h is treated as text: 2000 cells of a space with attribute 07h, light
    // grey on black.
    mode_ = mode;
    if (mode == 0x13)
        std::memset(physical(GRAPHICS_ADDRESS), 0, 65536);
    else
        for (uint32_t i = 0; i < 80 * 25; ++i) {
            physical(TEXT_ADDRESS)[2 * i] = ' ';
            physical(TEXT_ADDRESS)[2 * i + 1] = 0x07;
        }
    load_default_palette();
    dac_write_ = dac_read_ = 0;
    cursor_row_ = cursor_column_ = 0;
}

// The BIOS palette: the sixteen text colours, a grey ramp, then hue wheels in three
// brightnesses and three saturations, as the VGA BIOS loads it.
void Vga::load_default_palette() {
    for (int i = 0; i < 16; ++i) {
        // The DAC holds six bits a component, so AAh is stored as 42 and 55h as 21; widen turns
        // them back into AAh and 55h.
        dac_[3 * i] = uint8_t((TEXT_COLOURS[i] >> 16 & 0xFF) >> 2);
        dac_[3 * i + 1] = uint8_t((TEXT_COLOURS[i] >> 8 & 0xFF) >> 2);
        dac_[3 * i + 2] = uint8_t((TEXT_COLOURS[i] & 0xFF) >> 2);
    }
    static const uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i)
        dac_[3 * (16 + i)] = dac_[3 * (16 + i) + 1] = dac_[3 * (16 + i) + 2] = greys[i];
    static const uint8_t levels[3][2] = {{63, 0}, {28, 0}, {16, 0}};
    int index = 32;
    for (int brightness = 0; brightness < 3; ++brightness) {
        uint8_t hi = levels[brightness][0];
        for (int saturation = 0; saturation < 3; ++saturation) {
            // Raising the lowest component makes the colours paler. For hi = 63 it is 0, 18 and 36
            // for the three saturations.
            uint8_t lo = uint8_t(hi * saturation * 2 / 7 + levels[brightness][1]);
            uint8_t mid_steps[4] = {lo, uint8_t(lo + (hi - lo) / 4), uint8_t(lo + (hi - lo) / 2),
                                    uint8_t(lo + 3 * (hi - lo) / 4)};
            uint8_t wheel[24][3];
            for (int k = 0; k < 24; ++k) {
                int sector = k / 4, step = k % 4;
                // One component moves in each sector while the other two stay at hi or lo. With lo
                // = 0 and hi = 63, up runs 0, 15, 31, 47 and down runs 63, 47, 31, 15; the sector
                // after it starts at the end value. The wheel goes from magenta through red,
                // yellow, green, cyan and blue back towards magenta.
                uint8_t up = step == 0 ? lo : mid_steps[step];
                uint8_t down = step == 0 ? hi : mid_steps[4 - step];
                uint8_t r = hi, g = lo, b = lo;
                switch (sector) {
                    case 0:
                        r = hi;
                        g = lo;
                        b = down == hi ? hi : down;
                        break;
                    case 1:
                        r = hi;
                        g = up;
                        b = lo;
                        break;
                    case 2:
                        r = down;
                        g = hi;
                        b = lo;
                        break;
                    case 3:
                        r = lo;
                        g = hi;
                        b = up;
                        break;
                    case 4:
                        r = lo;
                        g = down;
                        b = hi;
                        break;
                    case 5:
                        r = up;
                        g = lo;
                        b = hi;
                        break;
                }
                wheel[k][0] = r;
                wheel[k][1] = g;
                wheel[k][2] = b;
            }
            // Nine wheels of 24 colours fill entries 32 to 247 exactly; the last eight entries are
            // left black.
            for (int k = 0; k < 24 && index < 248; ++k, ++index)
                for (int c = 0; c < 3; ++c) dac_[3 * index + c] = wheel[k][c];
        }
    }
    for (; index < 256; ++index) dac_[3 * index] = dac_[3 * index + 1] = dac_[3 * index + 2] = 0;
}

uint8_t Vga::read8(uint16_t port) {
    switch (port) {
        case 0x3C6:
            return pel_mask_;
        case 0x3C7:
            return 0x00;  // DAC state: in write mode
        case 0x3C8:
            // The position counts components, so dividing by three gives the entry, even partway
            // through its red, green and blue.
            return uint8_t(dac_write_ / 3);
        case 0x3C9: {
            uint8_t v = dac_[dac_read_];
            // Three reads deliver one entry and run on into the next; after component 767 the
            // position returns to 0.
            dac_read_ = uint16_t((dac_read_ + 1) % 768);
            return v;
        }
        case 0x3DA:
        case 0x3BA:
            return input_status();
        case 0x3D4:
            return crtc_index_;
        case 0x3D5:
            // The mask keeps any index within the 32 stored registers.
            return crtc_[crtc_index_ & 31];
    }
    return 0xFF;
}

void Vga::write8(uint16_t port, uint8_t value) {
    switch (port) {
        case 0x3C6:
            pel_mask_ = value;
            break;
        case 0x3C7:
            // The largest value, 255, gives 765, so the position stays inside the 768 components.
            dac_read_ = uint16_t(value * 3);
            break;
        case 0x3C8:
            dac_write_ = uint16_t(value * 3);
            break;
        case 0x3C9:
            // Dropping the top two bits keeps the below-64 range that widen needs.
            dac_[dac_write_] = value & 0x3F;
            dac_write_ = uint16_t((dac_write_ + 1) % 768);
            break;
        case 0x3D4:
            crtc_index_ = value;
            break;
        case 0x3D5:
            crtc_[crtc_index_ & 31] = value;
            // The cursor's cell number is split over two registers, high byte in 0Eh, so a write
            // to either works out the place again. Cell 322 is row 4, column 2.
            if (crtc_index_ == 0x0E || crtc_index_ == 0x0F) {
                uint16_t pos = uint16_t(crtc_[0x0E] << 8 | crtc_[0x0F]);
                cursor_row_ = uint8_t(pos / 80);
                cursor_column_ = uint8_t(pos % 80);
            }
            break;
    }
}

ScreenPicture Vga::picture() const {
    ScreenPicture p;
    const uint8_t* mem = physical(mode_ == 0x13 ? GRAPHICS_ADDRESS : TEXT_ADDRESS);
    if (mode_ == 0x13) {
        p.width = 320;
        p.height = 200;
        uint32_t colours[256];
        // The palette is converted once per picture, so each of the 64,000 pixels needs just a
        // lookup.
        for (int i = 0; i < 256; ++i)
            colours[i] = uint32_t(widen(dac_[3 * i]) << 16 | widen(dac_[3 * i + 1]) << 8 |
                                  widen(dac_[3 * i + 2]));
        p.rgb.resize(320 * 200);
        for (int i = 0; i < 320 * 200; ++i) p.rgb[i] = colours[mem[i] & pel_mask_];
        return p;
    }
    p.width = 640;
    p.height = 400;
    p.rgb.assign(640 * 400, 0);
    const uint8_t* font = text_mode_font();
    // The cursor shows for 16 frames and is hidden for the next 16, starting visible at frame 0.
    bool cursor_on = (frames_ / 16) % 2 == 0;
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col) {
            uint8_t ch = mem[2 * (row * 80 + col)];
            uint8_t attr = mem[2 * (row * 80 + col) + 1];
            // Text colours come from the fixed table, not the DAC. The background takes three
            // bits, so attribute bit 7 has no effect.
            uint32_t fg = TEXT_COLOURS[attr & 15], bg = TEXT_COLOURS[(attr >> 4) & 7];
            for (int y = 0; y < 16; ++y) {
                uint8_t bits = font[ch * 16 + y];
                // The cursor fills the bottom two of the cell's 16 rows with the foreground
                // colour.
                if (cursor_on && row == cursor_row_ && col == cursor_column_ && y >= 14)
                    bits = 0xFF;
                for (int x = 0; x < 8; ++x)
                    p.rgb[(row * 16 + y) * 640 + col * 8 + x] = (bits & (0x80 >> x)) ? fg : bg;
            }
        }
    return p;
}

std::vector<std::string> Vga::text_lines() const {
    std::vector<std::string> lines;
    const uint8_t* mem = physical(TEXT_ADDRESS);
    for (int row = 0; row < 25; ++row) {
        std::string line;
        for (int col = 0; col < 80; ++col) line += char(mem[2 * (row * 80 + col)]);
        // On a blank line the search returns npos, and adding 1 wraps it to 0, so the whole line
        // is erased and an empty string is kept in its place.
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    return lines;
}

}  // namespace pc
