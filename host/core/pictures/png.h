// Screen pictures as PNG files at the picture's own size: indexed when the picture has at most
// 256 colours (every VGA screen), 8-bit RGB otherwise, through the one PNG writer
// (assets/tools/png_writer.h).
#pragma once

#include <filesystem>
#include <string>

#include "platform/chips/vga.h"

namespace pc {

// Returns false and sets `error` (one line) when the file cannot be written.
bool write_png(const ScreenPicture& picture, const std::filesystem::path& file, std::string& error);

}  // namespace pc
