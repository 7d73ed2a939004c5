/*
 * Holds the grid of sound cells for one terrain block and maps block-relative positions to them.
 * Loading replaces the grid, from the archive or from a memory image; lookups then wrap each
 * coordinate into the grid, or fall back to a zero cell when nothing is loaded.
 */
#include "imbrel/world/soundarea.h"

#include <cmath>
#include <cstring>

#include "tovask/terrorlog.h"
#include "vantrel/io/vfile.h"
#include "vantrel/io/vvfs.h"

namespace {
// Static storage, so the reference cellAt returns for an empty map stays valid.
const SoundAreaCell NO_SOUND_AREA_CELL{};
}

bool SoundAreaMap::load(const char* path) {
    clear();
    if (!path) return true;
    uint32_t size = 0;
    unsigned char* bytes = Vantrel::CVFSManager::instance().read(path, &size);
    if (!bytes) return true;
    bool ok = loadFrom(bytes, size, path);
    std::free(bytes);
    return ok;
}

bool SoundAreaMap::loadFrom(const uint8_t* bytes, size_t size, const char* path) {
    clear();
    if (!bytes || size < FILE_BYTES) {
        Tovask::writeErrorLog("[%s] file read error.\n", path ? path : "");
        return false;
    }
    cells_.resize(CELLS * CELLS);
    for (size_t i = 0; i < cells_.size(); ++i)
        std::memcpy(cells_[i].bytes, bytes + i * SoundAreaCell::SIZE, SoundAreaCell::SIZE);
    return true;
}

int SoundAreaMap::cellIndexOf(float local) {
    // Clamped into a range whose conversion to int is defined; the mask then wraps it like the
    // block's own cells (-0.5 truncates to 0, -16.5 to -1, which wraps to 63).
    double q = std::isfinite(local) ? std::trunc(static_cast<double>(local) / CELL_SIZE) : 0.0;
    if (q > 1.0e9) q = 1.0e9;
    if (q < -1.0e9) q = -1.0e9;
    return static_cast<int>(q) & (CELLS - 1);
}

const SoundAreaCell& SoundAreaMap::cellAt(float localX, float localZ) const {
    if (cells_.empty()) return NO_SOUND_AREA_CELL;
    // Rows run along z and columns along x: x 40, z 20 is column 2, row 1, so index 66.
    return cells_[static_cast<size_t>(cellIndexOf(localZ) * CELLS + cellIndexOf(localX))];
}
