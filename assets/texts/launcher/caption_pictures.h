// The credit captions: headerless two-colour pictures of width x 31 bytes, 0 transparent and
// C0h white, each a small label over a big word. Drawn from captions.txt and the show's font.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "font_sheet.h"

namespace launcher_assets {

inline constexpr int CAPTION_HEIGHT = 31;
inline constexpr uint8_t CAPTION_INK = 0xC0;  // palette entry 192, white in the intro's palette

struct CaptionFormat {
    const char* name;
    int width;
};
// The intro loads each file into a buffer of exactly this width; the set is fixed.
inline constexpr std::array<CaptionFormat, 4> CAPTION_FORMATS = {
    {{"t1rw", 101}, {"t2rw", 136}, {"t3rw", 116}, {"t4rw", 71}}};

// Big letters are the font's capitals, which live on these rows, drawn twice the size.
inline constexpr int BIG_LETTER_FIRST_ROW = 2;
inline constexpr int BIG_LETTER_ROWS = 10;
inline constexpr int BIG_LETTER_HEIGHT = 2 * BIG_LETTER_ROWS;
inline constexpr int LABEL_ROWS = 5;
inline constexpr int LABEL_SPACE_WIDTH = 3;

struct CaptionLayout {
    int label_row = 0;
    int word_row = 0;
    int letter_gap = 0;
    int label_letter_gap = 0;
    int rule_gap = 0;
};

struct CaptionEntry {
    int number = 0;  // source line, for messages
    std::string name;
    int width = 0;
    std::string label;
    std::string word;
};

struct CaptionSource {
    CaptionLayout layout;
    std::vector<CaptionEntry> captions;
    std::map<char, std::vector<std::string>> label_font;  // LABEL_ROWS rows of '#' and '.'
};

// A one-bit picture, row after row.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<bool> ink;
    bool at(int x, int y) const {
        return ink[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x)];
    }
};

bool parse_caption_source(std::string_view text, CaptionSource& source, std::string& error);

// The capital at twice its size, cropped to its inked columns. Every source pixel becomes a
// 2 x 2 block, and an empty block corner between two inked neighbours is filled, which turns
// the stairs of diagonals and curves into smooth slopes without changing straight strokes.
Bitmap big_letter(const asset_tools::FontBytes& font, char capital);

// Draws one caption into `pixels` (width x 31 bytes). Returns what kept it from fitting.
std::vector<std::string> render_caption(const CaptionSource& source, const CaptionEntry& caption,
                                        const asset_tools::FontBytes& font,
                                        std::vector<uint8_t>& pixels);

// The source must describe exactly the four captions of CAPTION_FORMATS, in order.
std::vector<std::string> check_caption_set(const CaptionSource& source);

// The file's own rules: its size, its two values, a label on top and a word below.
std::vector<std::string> check_caption_picture(const std::vector<uint8_t>& pixels, int width,
                                               const CaptionLayout& layout);

// True when `word` appears in `line` as a whole word, ignoring case.
bool line_credits(const std::string& line, const std::string& word);

}  // namespace launcher_assets
