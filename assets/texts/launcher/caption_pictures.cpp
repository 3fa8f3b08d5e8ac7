/*
 * Builds caption pictures from a text source: a word in doubled font letters, a small label above
 * it, and a thin rule running from the label to the word's right edge. parse_caption_source fills
 * the layout, captions and label glyphs, check_caption_set holds them to the format table, and
 * render_caption draws one caption into a byte-per-pixel buffer stored row by row.
 * check_caption_picture examines finished pixels without needing the source. Parsers stop at the
 * first error, while the checks return lists of problems that are empty on success. line_credits
 * is a separate text search.
 */
#include "caption_pictures.h"

#include <algorithm>
#include <cctype>

#include "asset_source.h"

namespace launcher_assets {

using asset_tools::line_prefix;

namespace {

// At most four digits are accepted, so the value lies between 0 and 9999 and stoi can't overflow.
// Signs and spaces are refused, and a failure leaves the value as it was.
bool parse_number(const asset_tools::SourceField& field, int& value, std::string& error) {
    const std::string& text = field.value;
    if (text.empty() || text.size() > 4 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        error = line_prefix(field.number) + "'" + field.key + "' needs a number";
        return false;
    }
    value = std::stoi(text);
    return true;
}

// An unknown key returns true with `known` false and no error text, leaving the message to the
// caller. False means a known key with a bad number.
bool take_layout_field(const asset_tools::SourceField& field, CaptionLayout& layout, bool& known,
                       std::string& error) {
    int* target = nullptr;
    if (field.key == "label_row") target = &layout.label_row;
    if (field.key == "word_row") target = &layout.word_row;
    if (field.key == "letter_gap") target = &layout.letter_gap;
    if (field.key == "label_letter_gap") target = &layout.label_letter_gap;
    if (field.key == "rule_gap") target = &layout.rule_gap;
    known = target != nullptr;
    // The order matters: for an unknown key the target is null and must not be dereferenced.
    return !known || parse_number(field, *target, error);
}

// Label and word are stored unchecked here; render_caption tests their characters against the
// fonts.
bool take_caption_field(const asset_tools::SourceField& field, CaptionEntry& caption,
                        std::string& error) {
    if (field.key == "width") return parse_number(field, caption.width, error);
    if (field.key == "label") {
        caption.label = field.value;
        return true;
    }
    if (field.key == "word") {
        caption.word = field.value;
        return true;
    }
    error = line_prefix(field.number) + "unknown key '" + field.key + "'";
    return false;
}

void paint(std::vector<uint8_t>& pixels, int width, int x, int y) {
    // Without this test an x past the right edge would land on the start of the next row, and a
    // negative one on the row above.
    if (x < 0 || y < 0 || x >= width || y >= CAPTION_HEIGHT) return;
    pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x)] = CAPTION_INK;
}

// Adds up glyph widths, with a gap before every character but the first, spaces included. With
// glyphs 4 and 5 wide and a gap of 1, "A B" takes 4 + 1 + LABEL_SPACE_WIDTH + 1 + 5. Characters
// other than the space must have a glyph, which render_caption makes sure of before calling.
int label_width(const CaptionSource& source, const std::string& label) {
    int width = 0;
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (i > 0) width += source.layout.label_letter_gap;
        auto glyph = source.label_font.find(label[i]);
        // For a space the lookup may have found nothing, so the iterator is used just for the
        // other characters.
        width +=
            label[i] == ' ' ? LABEL_SPACE_WIDTH : static_cast<int>(glyph->second.front().size());
    }
    return width;
}

}  // namespace

// Position gives a field its meaning: before the first "caption" it sets the layout, after that it
// belongs to the latest caption. If splitting the text fails, `source` is unchanged; a later
// failure leaves it partly filled.
bool parse_caption_source(std::string_view text, CaptionSource& source, std::string& error) {
    std::vector<asset_tools::SourceField> fields;
    std::vector<asset_tools::ArtBand> bands;
    if (!asset_tools::parse_source(text, LABEL_ROWS, fields, bands, error)) return false;
    source = CaptionSource{};
    for (const asset_tools::SourceField& field : fields) {
        if (field.key == "caption") {
            CaptionEntry caption;
            // The line number is kept so that check_caption_set can point back into the source.
            caption.number = field.number;
            caption.name = field.value;
            source.captions.push_back(caption);
            continue;
        }
        bool known = false;
        if (source.captions.empty()) {
            if (!take_layout_field(field, source.layout, known, error)) return false;
            if (!known) {
                error = line_prefix(field.number) + "unknown layout key '" + field.key + "'";
                return false;
            }
        } else if (!take_caption_field(field, source.captions.back(), error)) {
            return false;
        }
    }
    for (const asset_tools::ArtBand& band : bands) {
        for (std::size_t c = 0; c < band.names.size(); ++c) {
            const std::string& name = band.names[c];
            if (name.size() != 1 || name[0] < 'A' || name[0] > 'Z') {
                error = line_prefix(band.number) + "label glyphs are named by one capital";
                return false;
            }
            // emplace keeps the first drawing and reports the clash, so a second one can't
            // silently replace it.
            if (!source.label_font.emplace(name[0], band.cells[c]).second) {
                error = line_prefix(band.number) + "label glyph " + name + " drawn twice";
                return false;
            }
        }
    }
    return true;
}

// Doubles a glyph in both directions, fills in the steps of its diagonals, and crops blank columns
// at the sides so that letters can be spaced by their ink. The height is not cropped, which keeps
// letters aligned.
Bitmap big_letter(const asset_tools::FontBytes& font, char capital) {
    const int code = static_cast<unsigned char>(capital);
    // Pixels outside the glyph's window count as blank, so the neighbour tests below need no edge
    // cases of their own.
    auto source = [&](int x, int y) {
        if (x < 0 || x >= asset_tools::GLYPH_COLUMNS || y < 0 || y >= BIG_LETTER_ROWS) return false;
        return asset_tools::glyph_pixel(font, code, BIG_LETTER_FIRST_ROW + y, x);
    };
    Bitmap doubled;
    doubled.width = 2 * asset_tools::GLYPH_COLUMNS;
    doubled.height = BIG_LETTER_HEIGHT;
    doubled.ink.assign(static_cast<std::size_t>(doubled.width * doubled.height), false);
    auto set = [&](int x, int y) {
        // There is no bounds test here: BIG_LETTER_HEIGHT must be at least twice BIG_LETTER_ROWS
        // for the lower halves to fit.
        doubled.ink[static_cast<std::size_t>(y * doubled.width + x)] = true;
    };
    for (int y = 0; y < BIG_LETTER_ROWS; ++y) {
        for (int x = 0; x < asset_tools::GLYPH_COLUMNS; ++x) {
            // An inked pixel fills its whole 2 by 2 block. A blank one gains a single quarter
            // where two touching neighbours are inked and the opposite two are blank. With ink at
            // (3,0) and (2,1) alone, blank (2,0) sets (5,1) and blank (3,1) sets (6,2), which
            // smooths the diagonal.
            const bool up = source(x, y - 1), down = source(x, y + 1);
            const bool left = source(x - 1, y), right = source(x + 1, y);
            const bool here = source(x, y);
            if (here || (up && left && !down && !right)) set(2 * x, 2 * y);
            if (here || (up && right && !down && !left)) set(2 * x + 1, 2 * y);
            if (here || (down && left && !up && !right)) set(2 * x, 2 * y + 1);
            if (here || (down && right && !up && !left)) set(2 * x + 1, 2 * y + 1);
        }
    }
    // These starting values make a glyph without ink end with last below first, which gives width
    // 0 below.
    int first = doubled.width, last = -1;
    for (int x = 0; x < doubled.width; ++x) {
        for (int y = 0; y < doubled.height; ++y) {
            if (doubled.at(x, y)) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    Bitmap cropped;
    cropped.height = doubled.height;
    cropped.width = last >= first ? last - first + 1 : 0;
    cropped.ink.assign(static_cast<std::size_t>(cropped.width * cropped.height), false);
    for (int y = 0; y < cropped.height; ++y)
        for (int x = 0; x < cropped.width; ++x)
            cropped.ink[static_cast<std::size_t>(y * cropped.width + x)] = doubled.at(first + x, y);
    return cropped;
}

// Draws nothing until all the checks have passed. A caption with a width but some other problem
// leaves a blank buffer of the right size, while one without a width leaves the buffer untouched.
std::vector<std::string> render_caption(const CaptionSource& source, const CaptionEntry& caption,
                                        const asset_tools::FontBytes& font,
                                        std::vector<uint8_t>& pixels) {
    std::vector<std::string> problems;
    const std::string where = "caption " + caption.name + ": ";
    const CaptionLayout& layout = source.layout;
    if (caption.width <= 0) return {where + "has no width"};
    pixels.assign(static_cast<std::size_t>(caption.width) * CAPTION_HEIGHT, 0);

    if (caption.word.empty()) problems.push_back(where + "has no word");
    std::vector<Bitmap> letters;
    for (char c : caption.word) {
        if (c < 'A' || c > 'Z') {
            problems.push_back(where + "the word may only hold capitals");
            return problems;
        }
        for (int r = 0; r < asset_tools::GLYPH_ROWS; ++r) {
            const bool inside =
                r >= BIG_LETTER_FIRST_ROW && r < BIG_LETTER_FIRST_ROW + BIG_LETTER_ROWS;
            // big_letter reads just the window of rows, so ink outside it would vanish from the
            // picture without notice.
            if (!inside && asset_tools::glyph_row(font, static_cast<unsigned char>(c), r) != 0) {
                problems.push_back(where + "the font's " + std::string(1, c) +
                                   " reaches outside rows 2 to 11");
                return problems;
            }
        }
        letters.push_back(big_letter(font, c));
    }
    for (char c : caption.label) {
        // Both label_width and the drawing loop look glyphs up without a fallback, so a missing
        // one has to stop the work here.
        if (c != ' ' && source.label_font.count(c) == 0) {
            problems.push_back(where + "the label font has no " + std::string(1, c));
            return problems;
        }
    }
    if (caption.label.empty()) problems.push_back(where + "has no label");

    int word_width = 0;
    for (const Bitmap& letter : letters) word_width += letter.width;
    // There is one gap fewer than letters: widths 12, 14 and 12 with a gap of 2 make 42. The empty
    // case is separate because size() - 1 would wrap around.
    word_width += layout.letter_gap * static_cast<int>(letters.empty() ? 0 : letters.size() - 1);
    const int small_width = label_width(source, caption.label);
    if (word_width > caption.width)
        problems.push_back(where + "the word is " + std::to_string(word_width) +
                           " pixels wide, the picture " + std::to_string(caption.width));
    // Equality is refused too, so the rule gets at least one pixel. A word of 42, a label of 20
    // and a gap of 3 leave 19.
    if (small_width + layout.rule_gap >= word_width)
        problems.push_back(where + "the label is as wide as the word");
    // Refusing equality keeps at least one blank row between label and word.
    if (layout.label_row + LABEL_ROWS >= layout.word_row)
        problems.push_back(where + "the label runs into the word");
    if (layout.word_row + BIG_LETTER_HEIGHT > CAPTION_HEIGHT)
        problems.push_back(where + "the word runs past row 30");
    if (!problems.empty()) return problems;

    // The word sits in the middle; the label starts where the word starts.
    const int left = (caption.width - word_width) / 2;
    // An odd remainder goes to the right: a word of 42 in a picture of 45 starts at 1 and has 2
    // blank columns after it.
    int x = left;
    for (const Bitmap& letter : letters) {
        for (int y = 0; y < letter.height; ++y)
            for (int lx = 0; lx < letter.width; ++lx)
                if (letter.at(lx, y)) paint(pixels, caption.width, x + lx, layout.word_row + y);
        x += letter.width + layout.letter_gap;
    }
    x = left;
    // The steps of x must match label_width, or the rule would start too near the label or too far
    // from it.
    for (std::size_t i = 0; i < caption.label.size(); ++i) {
        if (i > 0) x += layout.label_letter_gap;
        if (caption.label[i] == ' ') {
            x += LABEL_SPACE_WIDTH;
            continue;
        }
        const std::vector<std::string>& rows = source.label_font.at(caption.label[i]);
        for (int y = 0; y < LABEL_ROWS; ++y)
            for (std::size_t lx = 0; lx < rows[static_cast<std::size_t>(y)].size(); ++lx)
                if (rows[static_cast<std::size_t>(y)][lx] == '#')
                    paint(pixels, caption.width, x + static_cast<int>(lx), layout.label_row + y);
        x += static_cast<int>(rows.front().size());
    }
    // The rule lies on the label's middle row and stops at the word's last column, left +
    // word_width - 1.
    for (int rx = left + small_width + layout.rule_gap; rx < left + word_width; ++rx)
        paint(pixels, caption.width, rx, layout.label_row + LABEL_ROWS / 2);
    return problems;
}

// Captions are matched to CAPTION_FORMATS by position, so the same captions in another order are
// refused. The count comes first because the loop indexes both lists.
std::vector<std::string> check_caption_set(const CaptionSource& source) {
    std::vector<std::string> problems;
    if (source.captions.size() != CAPTION_FORMATS.size()) {
        problems.push_back("there are " + std::to_string(source.captions.size()) +
                           " captions, not " + std::to_string(CAPTION_FORMATS.size()));
        return problems;
    }
    for (std::size_t i = 0; i < CAPTION_FORMATS.size(); ++i) {
        const CaptionEntry& caption = source.captions[i];
        // The width is compared once the name fits, so a misplaced caption gives one message and
        // not two.
        if (caption.name != CAPTION_FORMATS[i].name)
            problems.push_back(line_prefix(caption.number) + "caption " + std::to_string(i + 1) +
                               " must be " + CAPTION_FORMATS[i].name);
        else if (caption.width != CAPTION_FORMATS[i].width)
            problems.push_back(line_prefix(caption.number) + caption.name + " must be " +
                               std::to_string(CAPTION_FORMATS[i].width) + " pixels wide");
    }
    return problems;
}

// The size is tested first because the row scan indexes by width and CAPTION_HEIGHT without
// further bounds tests.
std::vector<std::string> check_caption_picture(const std::vector<uint8_t>& pixels, int width,
                                               const CaptionLayout& layout) {
    std::vector<std::string> problems;
    if (pixels.size() != static_cast<std::size_t>(width) * CAPTION_HEIGHT) {
        problems.push_back("the picture is " + std::to_string(pixels.size()) + " bytes, not " +
                           std::to_string(width * CAPTION_HEIGHT));
        return problems;
    }
    for (uint8_t p : pixels) {
        if (p != 0 && p != CAPTION_INK) {
            problems.push_back("the picture holds a value other than 0 and C0h");
            break;
        }
    }
    auto row_has_ink = [&](int y) {
        for (int x = 0; x < width; ++x)
            if (pixels[static_cast<std::size_t>(y * width + x)] != 0) return true;
        return false;
    };
    // Rows are sorted into label, word and neither. The rule lies within the label rows, so its
    // ink counts as label ink.
    bool label_ink = false, word_ink = false, stray_ink = false;
    for (int y = 0; y < CAPTION_HEIGHT; ++y) {
        const bool ink = row_has_ink(y);
        if (y >= layout.label_row && y < layout.label_row + LABEL_ROWS)
            label_ink = label_ink || ink;
        else if (y >= layout.word_row && y < layout.word_row + BIG_LETTER_HEIGHT)
            word_ink = word_ink || ink;
        else
            stray_ink = stray_ink || ink;
    }
    if (!label_ink) problems.push_back("the label rows are empty");
    if (!word_ink) problems.push_back("the word rows are empty");
    if (stray_ink) problems.push_back("ink outside the label and word rows");
    return problems;
}

// Finds the word regardless of case, but just where no letter or digit adjoins it: "ann" is found
// in "by Ann/Bob" and not in "Hannah".
bool line_credits(const std::string& line, const std::string& word) {
    auto lower = [](char c) {
        // tolower is undefined for negative values, which a plain char above 7Fh may have, hence
        // the cast.
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    };
    auto is_letter = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    // An empty word would otherwise match between any two separators.
    if (word.empty() || word.size() > line.size()) return false;
    for (std::size_t at = 0; at + word.size() <= line.size(); ++at) {
        bool same = true;
        for (std::size_t i = 0; i < word.size() && same; ++i)
            same = lower(line[at + i]) == lower(word[i]);
        // The tests for the ends of the line come first and keep the neighbour lookups inside the
        // string.
        const bool starts = at == 0 || !is_letter(line[at - 1]);
        const bool ends = at + word.size() == line.size() || !is_letter(line[at + word.size()]);
        // A match inside a longer word doesn't end the search: in "hannah ann" the one at 1 is
        // passed over and the one at 7 accepted.
        if (same && starts && ends) return true;
    }
    return false;
}

}  // namespace launcher_assets
