// The window's overlay: a line of text on a dark band at the bottom of the picture (wrapped
// onto a few rows when long), and a small indicator in the top right corner while a recording
// runs, drawn into a copy meant only for presenting. Screenshots and recordings never see it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/chips/vga.h"

namespace pc {

// The rows the bottom band takes at most; the rest of a longer line is cut.
inline constexpr int OVERLAY_ROWS = 3;

// The overlay's text as one string, which the window compares and hands on: the line, then
// after a '\n' the corner's indicator. Empty when both are.
std::string overlay_text(std::string_view line, std::string_view corner);

// The picture at 640x400 (a 320x200 picture doubled in both directions, so the text's pixels
// stay sharp) with `text` (overlay_text's) in the text mode's 8x16 font.
ScreenPicture with_overlay(const ScreenPicture& picture, std::string_view text);

// The rows the bottom band shows of `line`: broken at spaces into rows of at most
// `columns` characters, OVERLAY_ROWS of them at most.
std::vector<std::string> overlay_rows(std::string_view line, size_t columns);

}  // namespace pc
