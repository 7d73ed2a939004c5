/*
 * Hands the arguments after the program name to MkData::run and returns its status.
 */
#include <iostream>

#include "tools/mkdata/mkdata_lib.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return MkData::run(args, std::cout, std::cerr);
}
