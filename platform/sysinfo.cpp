/*
 * Picks two figures out of the label-and-value text of /proc. Reading and parsing are separate, so
 * the parsers work on text from anywhere, and a file that does not open becomes empty text and
 * then 0.
 */
#include "platform/sysinfo.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace Platform {

namespace {

std::string readText(const char* path) {
    std::ifstream in(path);
    if (!in) return std::string();
    std::ostringstream out;
    // Copied up to the end of the stream, since files under /proc commonly report a size of zero.
    out << in.rdbuf();
    return out.str();
}

// The value after the colon of the first line whose label (before the colon, blanks trimmed) is
// `label`; empty when no such line.
std::string field(const std::string& text, const std::string& label) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
        // "cpu MHz\t\t: 2400.000" matches "cpu MHz" and gives " 2400.000"; the number parsers skip
        // the leading blank.
        if (name == label) return line.substr(colon + 1);
    }
    return std::string();
}

}  // namespace

uint32_t processorMhzFromCpuinfo(const std::string& text) {
    const std::string value = field(text, "cpu MHz");
    if (value.empty()) return 0;
    char* end = nullptr;
    double mhz = std::strtod(value.c_str(), &end);
    // Written as !(mhz > 0) so that a NaN, which strtod accepts, is refused too.
    if (end == value.c_str() || !(mhz > 0) || mhz > 1e6) return 0;
    return static_cast<uint32_t>(std::lround(mhz));
}

uint64_t availableMemoryFromMeminfo(const std::string& text) {
    std::string value = field(text, "MemAvailable");
    if (value.empty()) value = field(text, "MemFree");
    if (value.empty()) return 0;
    char* end = nullptr;
    unsigned long long kb = std::strtoull(value.c_str(), &end, 10);
    // The file counts in kB, so 16384 becomes 16777216 bytes; the bound keeps the product from
    // wrapping.
    if (end == value.c_str() || kb > (UINT64_MAX / 1024)) return 0;
    return static_cast<uint64_t>(kb) * 1024u;
}

uint32_t processorMhz() {
    return processorMhzFromCpuinfo(readText("/proc/cpuinfo"));
}

uint64_t availableMemoryBytes() {
    return availableMemoryFromMeminfo(readText("/proc/meminfo"));
}

}  // namespace Platform
