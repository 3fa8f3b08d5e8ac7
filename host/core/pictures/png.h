// Screen pictures as PNG files at the picture's own size: indexed when the picture has at most
// 256 colours (every VGA screen), 8-bit RGB otherwise.
#pragma once

#include <filesystem>
#include <string>

#include "platform/chips/vga.h"

namespace pc {

// Returns false and sets `error` (one line) when the file cannot be written.
bool write_png(const ScreenPicture& picture, const std::filesystem::path& file, std::string& error);

}  // namespace pc
