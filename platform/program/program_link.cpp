/*
 * Keeps a table of linked-in programs by name and reads the short record files that name them.
 * read_program_link checks only a record's form, so a name it returns may still be unknown to
 * linked_program.
 */
#include "platform/program/program_link.h"

#include <fstream>
#include <iterator>
#include <map>

namespace pc {

namespace {

// Built on first use, so registering also works during static initialization; std::less<> allows
// lookup by string_view without a copy.
std::map<std::string, const ProgramHeader*, std::less<>>& linked() {
    static std::map<std::string, const ProgramHeader*, std::less<>> programs;
    return programs;
}

bool plain_name(std::string_view name) {
    if (name.empty() || name.size() > PROGRAM_LINK_NAME_MAX) return false;
    // Bytes above 0x7F fail whether char is signed or not.
    for (char c : name)
        if (c <= ' ' || c > '~') return false;
    return true;
}

}  // namespace

std::string program_link_record(std::string_view name) {
    std::string record(PROGRAM_LINK_MAGIC, sizeof PROGRAM_LINK_MAGIC);
    record += name;
    return record;
}

std::optional<std::string> read_program_link(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // One byte more than the longest record tells a too long one apart.
    std::string bytes(sizeof PROGRAM_LINK_MAGIC + PROGRAM_LINK_NAME_MAX + 1, '\0');
    in.read(bytes.data(), std::streamsize(bytes.size()));
    // A short file is normal here, so gcount decides, not the stream state. At most 69 bytes are
    // read.
    bytes.resize(size_t(in.gcount()));
    if (bytes.size() < sizeof PROGRAM_LINK_MAGIC ||
        bytes.compare(0, sizeof PROGRAM_LINK_MAGIC, PROGRAM_LINK_MAGIC, sizeof PROGRAM_LINK_MAGIC))
        return std::nullopt;
    std::string name = bytes.substr(sizeof PROGRAM_LINK_MAGIC);
    if (!plain_name(name)) return std::nullopt;
    return name;
}

// Only the pointer is kept, so the header must outlive its entry.
void link_program(std::string_view name, const ProgramHeader* header) {
    linked().insert_or_assign(std::string(name), header);
}

const ProgramHeader* linked_program(std::string_view name) {
    auto it = linked().find(name);
    return it == linked().end() ? nullptr : it->second;
}

}  // namespace pc
