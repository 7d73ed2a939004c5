#pragma once
// Writing a block's tile lighting back to its files: the diffuse tool of the developer tools
// recolours tile vertices and saves each block as a full ".ted.post" and into the block's own
// ".ted". The files are reached through LightMapFiles: by default the C library's files under the
// working folder (the game itself reads only the packed archive, so a save shows after packing);
// the developer tools install their own.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class LightMapFile {
public:
    virtual ~LightMapFile() = default;  // closes the file
    virtual bool write(const uint8_t* data, size_t size) = 0;
    virtual bool seek(long offset) = 0;
};

class LightMapFiles {
public:
    virtual ~LightMapFiles() = default;
    // Mode as for fopen ("wb", "rb+"); null when the file cannot be opened.
    virtual std::unique_ptr<LightMapFile> open(const std::string& path, const char* mode) = 0;
};

namespace TileLightMap {
// The files the tile lighting save uses; null puts back the C library's files.
void setFiles(LightMapFiles* files);
LightMapFiles& files();
}  // namespace TileLightMap
