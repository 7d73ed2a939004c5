#pragma once
// IjlWriter: writes a 24-bit picture as a baseline JPEG file through libjpeg. Library errors come
// back as a false result; they never end the process.
#include <cstdint>
#include <vector>

namespace Vantrel {

class IjlWriter {
public:
    IjlWriter() = default;
    ~IjlWriter() = default;

    // Pixels: blue, green, red, rows of width * 3 bytes padded to a multiple of 4, the top row first
    // (rows read back from OpenGL come bottom first: flip them with flipRows). Quality 1 to 100; the
    // screenshot service passes 75. False when the file cannot be created or the library refuses.
    bool write(const char* path, int width, int height, const unsigned char* pixels, int quality);
    // The same file's bytes in memory.
    bool writeToMemory(std::vector<unsigned char>& out, int width, int height, const unsigned char* pixels,
                       int quality);
};

}  // namespace Vantrel
