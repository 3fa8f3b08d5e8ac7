// Browser keys as the virtual keyboard sends them. A key event's `code` names the physical
// key whatever the layout (as the PC's scan codes do), so the mapping is a table of codes.
// The grey arrow keys send the keypad's codes without the E0h prefix, as in the window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// The set-1 make code of a KeyboardEvent.code, 0 for keys the PC lacks.
uint8_t scancode_for_browser_code(std::string_view code);

// The digit of the menu entry at `column` of a text screen's line, as a finger tapping a menu
// line means it: entries are a digit followed by '.' and no other digit ("1.  Blasia",
// "1.IRQ1  3.IRQ3", not "3.02"), and each reaches to the next. 0 when the line offers none there.
char menu_digit_at(std::string_view line, int column);

}  // namespace pc
