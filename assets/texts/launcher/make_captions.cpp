// Generator: draws the four credit captions from captions.txt with the show's font and writes
// them as <name>.bin into the output folder. Every big word must be credited in the intro's
// closing line, so the captions and the closing line cannot drift apart.
#include <cstdio>
#include <string>
#include <vector>

#include "asset_source.h"
#include "caption_pictures.h"
#include "font_sheet.h"

using namespace launcher_assets;

namespace {

// Takes the value of the first "line" field and ignores other keys. The whole text is parsed
// first, so a syntax error further down still fails the call.
bool closing_line_of(const std::string& text, std::string& line, std::string& error) {
    std::vector<asset_tools::SourceField> fields;
    std::vector<asset_tools::ArtBand> bands;
    if (!asset_tools::parse_source(text, 1, fields, bands, error)) return false;
    for (const asset_tools::SourceField& field : fields) {
        if (field.key == "line") {
            line = field.value;
            return true;
        }
    }
    error = "no 'line' in the closing line's source";
    return false;
}

// The result doubles as exit status and condition: 0 for an empty list, 1 once something was
// printed. That is why main can both return it and test it.
int report(const std::vector<std::string>& problems, const char* path) {
    for (const std::string& problem : problems)
        std::fprintf(stderr, "make_captions: %s: %s\n", path, problem.c_str());
    return problems.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: make_captions CAPTIONS.txt FONT_SHEET.txt CLOSING_LINE.txt OUTDIR\n");
        return 2;
    }
    std::string text, closing_text, closing_line, error;
    CaptionSource source;
    // The parser runs only after a successful read, and both leave their reason in `error`, so one
    // report serves either failure.
    if (!asset_tools::read_text_file(argv[1], text, error) ||
        !parse_caption_source(text, source, error))
        return report({error}, argv[1]);
    asset_tools::FontSheet sheet;
    if (!asset_tools::load_font_sheet(argv[2], sheet, error)) return report({error}, argv[2]);
    if (!asset_tools::read_text_file(argv[3], closing_text, error) ||
        !closing_line_of(closing_text, closing_line, error))
        return report({error}, argv[3]);

    // Faults of the set and missing credits are collected into one list, so a single run shows
    // them together and stops before anything is drawn or written.
    std::vector<std::string> problems = check_caption_set(source);
    for (const CaptionEntry& caption : source.captions)
        if (!line_credits(closing_line, caption.word))
            problems.push_back("caption " + caption.name + ": \"" + caption.word +
                               "\" is not credited in the closing line");
    if (report(problems, argv[1])) return 1;

    const asset_tools::FontBytes font = asset_tools::make_vga_font(sheet);
    for (const CaptionEntry& caption : source.captions) {
        std::vector<uint8_t> pixels;
        problems = render_caption(source, caption, font, pixels);
        // The finished pixels are checked only when drawing reported no problem, so a failed
        // drawing is not reported a second time through its incomplete picture.
        if (problems.empty())
            problems = check_caption_picture(pixels, caption.width, source.layout);
        // The first caption that fails ends the run. Files of the captions before it have already
        // been written and stay in the output folder.
        if (report(problems, argv[1])) return 1;
        const std::string path = std::string(argv[4]) + "/" + caption.name + ".bin";
        if (!asset_tools::write_binary_file(path, pixels, error)) return report({error}, argv[4]);
    }
    return 0;
}
