/*
 * Reads a title and a group name from "key: value" text, judges them and joins them around a fixed
 * middle. Parsing settles which fields are present, while the length and character rules are left
 * to the check, so a caller parses, checks and then composes. The check measures the composed
 * string itself, which keeps its verdict in step with what is written out.
 */
#include "heading_text.h"

#include "asset_source.h"

namespace launcher_assets {

bool parse_heading_source(std::string_view text, HeadingSource& source, std::string& error) {
    std::vector<asset_tools::SourceField> fields;
    std::vector<asset_tools::ArtBand> bands;
    // The band height of 1 has no effect on what is accepted, since a source with any band is
    // refused just below.
    if (!asset_tools::parse_source(text, 1, fields, bands, error)) return false;
    if (!bands.empty()) {
        error = asset_tools::line_prefix(bands.front().number) + "a text source holds no art";
        return false;
    }
    bool has_title = false, has_group = false;
    for (const asset_tools::SourceField& field : fields) {
        std::string* target = nullptr;
        bool* given = nullptr;
        if (field.key == "title") {
            target = &source.title;
            given = &has_title;
        } else if (field.key == "group") {
            target = &source.group;
            given = &has_group;
        }
        // An unknown key leaves `target` null and a repeated key finds its flag set, so both end
        // in this message.
        if (target == nullptr || *given) {
            error = asset_tools::line_prefix(field.number) + "expected one title and one group";
            return false;
        }
        *given = true;
        *target = field.value;
    }
    // The flags record presence, not content: "group: " with an empty value passes here and is
    // caught by check_heading. On failure `source` may already hold one new value.
    if (!has_title || !has_group) {
        error = "the heading needs a title and a group";
        return false;
    }
    return true;
}

std::string compose_heading(const HeadingSource& source) {
    return source.title + std::string(HEADING_MIDDLE) + source.group;
}

std::vector<std::string> check_heading(const HeadingSource& source) {
    std::vector<std::string> problems;
    if (source.title.empty()) problems.push_back("the title is empty");
    if (source.group.empty()) problems.push_back("the group is empty");
    const std::string heading = compose_heading(source);
    // The middle takes 16 of the 35 characters, so title and group share 19, for example 16 + 3.
    if (heading.size() != HEADING_CHARS)
        problems.push_back("the heading has " + std::to_string(heading.size()) +
                           " characters, not " + std::to_string(HEADING_CHARS) +
                           " (title and group must share " +
                           std::to_string(HEADING_CHARS - HEADING_MIDDLE.size()) + ")");
    // '$' ends a string for the DOS print call, so it would cut the line short. The loop stops at
    // the first bad character, adding at most one problem.
    for (char c : source.title + source.group) {
        if (!asset_tools::is_printable_ascii(c) || c == '$') {
            problems.push_back("the heading holds a character DOS cannot print before its end");
            break;
        }
    }
    return problems;
}

}  // namespace launcher_assets
