// How DOS load-and-execute turns a program file into code it can call. Where the host can map
// code at run time the file is a shared object (shared_object_loader.cpp); the web form has its
// programs linked in and a program file there only names one (linked_programs.cpp).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/program/program.h"

namespace pc {

class ProgramImage {
  public:
    virtual ~ProgramImage() = default;
    // Checked by the loader: the magic and the interface version match, entry is set.
    virtual const ProgramHeader& header() const = 0;
    // The run is being abandoned while the program's code may still be on the stack, so the
    // image must outlive this object.
    virtual void keep_loaded() {}
};

struct ProgramLoad {
    std::unique_ptr<ProgramImage> image;  // with fresh statics; empty when refused
    // Why the file was refused, as a clause that follows its name ("is damaged: ...").
    std::string refusal;
};

// The image of a program file. Nothing of a file that fails its checks is mapped.
ProgramLoad load_program_image(const std::filesystem::path& file);

// Whether a header is one DOS can run.
inline bool usable_program_header(const ProgramHeader* header) {
    return header && header->magic == PROGRAM_MAGIC &&
           header->api_version == PLATFORM_API_VERSION && header->entry;
}

}  // namespace pc
