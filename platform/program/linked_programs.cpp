// ProgramImage for the web form: the program file names a program linked into the module.
// Every run of the page starts a new instance of the module, so a program's statics are fresh
// for the one run of it that a show makes, as a freshly mapped shared object's would be.
#include "platform/program/program_loader.h"
#include "platform/program/program_link.h"

namespace pc {

namespace {

class LinkedImage final : public ProgramImage {
  public:
    explicit LinkedImage(const ProgramHeader* header) : header_(header) {}
    const ProgramHeader& header() const override { return *header_; }

  private:
    const ProgramHeader* header_;
};

}  // namespace

ProgramLoad load_program_image(const std::filesystem::path& file) {
    std::optional<std::string> name = read_program_link(file);
    if (!name) return {nullptr, "is not a program file of this machine"};
    const ProgramHeader* header = linked_program(*name);
    if (!usable_program_header(header))
        return {nullptr, "names the program " + *name + ", which this page does not hold"};
    return {std::make_unique<LinkedImage>(header), ""};
}

}  // namespace pc
