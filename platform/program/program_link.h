// The web form's program files. The browser cannot map code at run time, so the programs are
// linked into the page's module, and a program file on the drive is a short record naming
// the linked program it stands for: "VXZL", then the name. DOS still finds it, checks it and
// runs it through ProgramImage like a native program file, so a missing or foreign file fails
// the same way.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/program/program.h"

namespace pc {

inline constexpr char PROGRAM_LINK_MAGIC[4] = {'V', 'X', 'Z', 'L'};
inline constexpr size_t PROGRAM_LINK_NAME_MAX = 64;

// The bytes of a program file that names `name`.
std::string program_link_record(std::string_view name);

// The name a program file stands for; empty when the file is no such record (too short, a
// foreign magic, a name that is empty, too long or not plain printable ASCII).
std::optional<std::string> read_program_link(const std::filesystem::path& file);

// Makes a linked-in program known under `name`; a later entry of the same name replaces it.
void link_program(std::string_view name, const ProgramHeader* header);
// The header of a linked-in program, nullptr when none has that name.
const ProgramHeader* linked_program(std::string_view name);

}  // namespace pc
