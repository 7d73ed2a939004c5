#pragma once
// The demo content set built once per test program from tools/mkdata/demo, packed as the client
// opens it, with every entry's bytes at hand by archive name.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace demoset {

struct Built {
    std::filesystem::path folder;                // data.inf + data/data.vfs
    std::map<std::string, std::string> entries;  // archive name -> bytes
    uint64_t packedBytes = 0;                    // data.inf + data.vfs
    std::string error;                           // empty when the build worked
};

// Sources, mkdata build, vfs pack, read back. `tag` names the temporary folder.
Built buildDemo(const std::string& tag);
// The set every test of the program shares (built on first use, removed at exit).
const Built& demo();

// Lines of a text without their LF (and a CR before it); a last line without LF is kept.
std::vector<std::string> textLines(const std::string& text);
// The tab-separated fields of a line.
std::vector<std::string> tabFields(const std::string& line);

// Entry bytes, empty when absent.
const std::string& entry(const std::string& name);
bool has(const std::string& name);
// An entry's bytes as the client's parsers take them.
inline const uint8_t* bytesOf(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

}  // namespace demoset
