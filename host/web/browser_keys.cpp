/*
 * Turns browser input into what the PC's keyboard can take: a key event's code into a scan code,
 * and a tap on a line of text into the menu digit it means. The first is a lookup in a constant
 * table, the second one scan of the line from left to right. Neither keeps any state, and both
 * answer 0 for nothing found, so callers must test for 0 before they send a key.
 */
#include "host/web/browser_keys.h"

#include <array>

#include "host/core/keymap.h"
#include "platform/firmware/scancodes.h"

namespace pc {

namespace {

struct BrowserKey {
    std::string_view code;
    uint8_t scancode;
};

// Codes may share a scan code, as Home and Numpad7 share 47h, but no code stands here twice, so
// the order of rows does not matter. The sums on SCAN_F1 need F1 to F10 to be consecutive.
constexpr BrowserKey BROWSER_KEYS[] = {
    {"Escape", SCAN_ESC},
    {"Digit1", 0x02},
    {"Digit2", 0x03},
    {"Digit3", 0x04},
    {"Digit4", 0x05},
    {"Digit5", 0x06},
    {"Digit6", 0x07},
    {"Digit7", 0x08},
    {"Digit8", 0x09},
    {"Digit9", 0x0A},
    {"Digit0", 0x0B},
    {"Minus", 0x0C},
    {"Equal", 0x0D},
    {"Backspace", 0x0E},
    {"Tab", 0x0F},
    {"KeyQ", 0x10},
    {"KeyW", 0x11},
    {"KeyE", 0x12},
    {"KeyR", 0x13},
    {"KeyT", 0x14},
    {"KeyY", 0x15},
    {"KeyU", 0x16},
    {"KeyI", 0x17},
    {"KeyO", 0x18},
    {"KeyP", 0x19},
    {"BracketLeft", 0x1A},
    {"BracketRight", 0x1B},
    {"Enter", SCAN_ENTER},
    {"NumpadEnter", SCAN_ENTER},
    {"ControlLeft", 0x1D},
    {"ControlRight", 0x1D},
    {"KeyA", 0x1E},
    {"KeyS", 0x1F},
    {"KeyD", 0x20},
    {"KeyF", 0x21},
    {"KeyG", 0x22},
    {"KeyH", 0x23},
    {"KeyJ", 0x24},
    {"KeyK", 0x25},
    {"KeyL", 0x26},
    {"Semicolon", 0x27},
    {"Quote", 0x28},
    {"Backquote", 0x29},
    {"ShiftLeft", SCAN_LEFT_SHIFT},
    {"Backslash", 0x2B},
    {"KeyZ", 0x2C},
    {"KeyX", 0x2D},
    {"KeyC", 0x2E},
    {"KeyV", 0x2F},
    {"KeyB", 0x30},
    {"KeyN", 0x31},
    {"KeyM", 0x32},
    {"Comma", 0x33},
    {"Period", 0x34},
    {"Slash", 0x35},
    {"NumpadDivide", 0x35},
    {"ShiftRight", SCAN_RIGHT_SHIFT},
    {"NumpadMultiply", 0x37},
    {"AltLeft", 0x38},
    {"AltRight", 0x38},
    {"Space", SCAN_SPACE},
    {"CapsLock", 0x3A},
    {"F1", SCAN_F1},
    {"F2", SCAN_F1 + 1},
    {"F3", SCAN_F1 + 2},
    {"F4", SCAN_F1 + 3},
    {"F5", SCAN_F1 + 4},
    {"F6", SCAN_F1 + 5},
    {"F7", SCAN_F1 + 6},
    {"F8", SCAN_F1 + 7},
    {"F9", SCAN_F1 + 8},
    {"F10", SCAN_F10},
    {"NumLock", 0x45},
    {"ScrollLock", 0x46},
    {"Numpad7", 0x47},
    {"Numpad8", 0x48},
    {"Numpad9", 0x49},
    {"NumpadSubtract", 0x4A},
    {"Numpad4", 0x4B},
    {"Numpad5", 0x4C},
    {"Numpad6", 0x4D},
    {"NumpadAdd", 0x4E},
    {"Numpad1", 0x4F},
    {"Numpad2", 0x50},
    {"Numpad3", 0x51},
    {"Numpad0", 0x52},
    {"NumpadDecimal", 0x53},
    {"ArrowUp", SCAN_UP},
    {"ArrowDown", SCAN_DOWN},
    {"ArrowLeft", SCAN_LEFT},
    {"ArrowRight", SCAN_RIGHT},
    {"Home", 0x47},
    {"End", 0x4F},
    {"PageUp", 0x49},
    {"PageDown", 0x51},
    {"Insert", 0x52},
    {"Delete", 0x53},
};

}  // namespace

// The match is exact, including case, and an empty code finds no row.
uint8_t scancode_for_browser_code(std::string_view code) {
    for (const BrowserKey& key : BROWSER_KEYS)
        if (key.code == code) return key.scancode;
    return 0;
}

char menu_digit_at(std::string_view line, int column) {
    char digit = 0;
    // Written as i + 1 < size, since size - 1 would wrap around on an empty line.
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        // A digit counts only at the start of the line or after a space, which keeps out the 0 of
        // "10.".
        bool entry = line[i] >= '0' && line[i] <= '9' && line[i + 1] == '.' &&
                     (i == 0 || line[i - 1] == ' ') &&
                     !(i + 2 < line.size() && line[i + 2] >= '0' && line[i + 2] <= '9');
        if (!entry) continue;
        // Left of the first entry is no entry; from each entry on, up to the next, is it.
        if (int(i) > column) return digit;
        digit = line[i];
    }
    // The last entry reaches to the end of the text and no further. In "1.IRQ1  3.IRQ3", column 7
    // gives '1', columns 8 to 13 give '3', and column 14 gives 0.
    return column < int(line.size()) ? digit : 0;
}

}  // namespace pc
