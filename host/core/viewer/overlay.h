// The window's overlay: one line of text on a dark band at the bottom of the picture, drawn
// into a copy meant only for presenting. Screenshots and recordings never see it.
#pragma once

#include <string_view>

#include "platform/chips/vga.h"

namespace pc {

// The picture at 640x400 (a 320x200 picture doubled in both directions, so the text's pixels
// stay sharp) with `line` in the text mode's 8x16 font; characters beyond the width are cut.
ScreenPicture with_overlay(const ScreenPicture& picture, std::string_view line);

}  // namespace pc
