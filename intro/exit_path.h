// The one way out of vexora: text mode, the closing line, exit code 0.
#pragma once

namespace intro {

// Does not return: DOS terminate unwinds to whoever loaded the program.
[[noreturn]] void exit_path();

}  // namespace intro
