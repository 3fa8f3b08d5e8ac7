// modtool: looks at and plays MOD files the way the show's players do, on the virtual PC.
#include <iostream>

#include "tools/modtool/command_line.h"

int main(int argc, char** argv) {
    return modtool::modtool_main(modtool::Arguments(argv + 1, argv + argc), std::cout, std::cerr);
}
