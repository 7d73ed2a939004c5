#pragma once
// The client started by a test in the AddressSanitizer tree keeps every library loaded until it ends
// (tools/keeploaded): the software GL driver, unloaded when the client closes its display, would take
// the names of its own leaks with it, and the leak report at exit would fail the run over blocks that
// are the driver's, not the client's. Include by relative path.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace keeploaded {

// The preloaded library's path in this tree, empty where it is not built (only the AddressSanitizer
// tree builds it). Read before the fork.
inline std::string libraryPath() {
    const std::filesystem::path path =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "tools/keeploaded/libkeeploaded.so";
    std::error_code error;
    return std::filesystem::exists(path, error) ? path.string() : std::string();
}

// In the forked child before its exec: the program starts with the library preloaded, when there is one.
inline void preload(const std::string& library) {
    if (!library.empty()) setenv("LD_PRELOAD", library.c_str(), 1);
}

}  // namespace keeploaded
