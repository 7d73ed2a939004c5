/*
 * Hands the command-line arguments, without the program name, to VfsTool::run.
 */
#include <iostream>

#include "tools/vfs/vfs_lib.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return VfsTool::run(args, std::cout, std::cerr);
}
