// Screen pictures as PNG files: 8-bit RGB at the picture's own size (320x200 or 640x400).
#pragma once

#include <filesystem>
#include <string>

#include "platform/vga.h"

namespace pc {

// Returns false and sets `error` (one line) when the file cannot be written.
bool write_png(const ScreenPicture& picture, const std::filesystem::path& file, std::string& error);

}  // namespace pc
