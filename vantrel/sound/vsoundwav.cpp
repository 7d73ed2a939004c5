/*
 * Turns a WAV image into a filled static sound buffer. load() fetches the bytes by name and hands
 * them to loadBytes(), which has parseWave() locate the format and the samples, creates a buffer
 * if none is held yet, copies the samples in and, for a 3D sound, queries the 3D interface. The
 * parsed result points into the image, so the image is freed only after the copy.
 */
#include "vantrel/sound/vsoundwav.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Vantrel {

namespace {

uint32_t wavLe32(const unsigned char* p) {
    // Each byte is widened to unsigned first: as a plain int, a top byte of 0x80 or more shifted
    // by 24 would reach the sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t wavLe16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Finds chunk `id` among the chunks in [from, end); its header offset, or -1. A chunk found whose
// body does not fit in the `size` bytes counts as not found (it could not be read).
int64_t findChunk(const unsigned char* bytes, size_t size, const char* id, uint64_t from, uint64_t end) {
    // 64 bits wide, so a chunk length near 4 GB cannot wrap the position backwards and repeat the
    // walk.
    uint64_t pos = from;
    while (pos + 8 <= end) {
        uint64_t length = wavLe32(bytes + pos + 4);
        if (std::memcmp(bytes + pos, id, 4) == 0) {
            return pos + 8 + length <= size ? static_cast<int64_t>(pos) : -1;
        }
        // A 5-byte chunk at offset 12 puts the next header at 12 + 8 + 5 + 1 = 26.
        pos += 8 + length + (length & 1);
    }
    return -1;
}

}  // namespace

bool parseWave(const unsigned char* bytes, size_t size, WaveFile& out) {
    if (!bytes || size < 12) return false;
    if (std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) return false;
    uint64_t end = 8 + static_cast<uint64_t>(wavLe32(bytes + 4));
    // The RIFF length may claim more than was read; the clamp keeps the header reads in findChunk
    // inside the bytes.
    if (end > size) end = size;

    int64_t fmt = findChunk(bytes, size, "fmt ", 12, end);
    if (fmt < 0) return false;
    const unsigned char* f = bytes + fmt + 8;
    uint32_t fmtSize = wavLe32(bytes + fmt + 4);
    if (fmtSize < 16) return false;
    out.format.formatTag = wavLe16(f);
    out.format.channels = wavLe16(f + 2);
    out.format.samplesPerSec = wavLe32(f + 4);
    out.format.avgBytesPerSec = wavLe32(f + 8);
    out.format.blockAlign = wavLe16(f + 12);
    out.format.bitsPerSample = wavLe16(f + 14);
    out.extraSize = 0;
    if (out.format.formatTag != 1) {
        // A tag other than 1 needs the 16-bit extra size at offset 16, hence 18 bytes, and the
        // extra bytes must fit as well: a 40-byte chunk allows at most 22.
        if (fmtSize < 18) return false;
        out.extraSize = wavLe16(f + 16);
        if (18u + out.extraSize > fmtSize) return false;
    }

    int64_t data = findChunk(bytes, size, "data", 12, end);
    if (data < 0) return false;
    out.data = bytes + data + 8;
    out.dataSize = wavLe32(bytes + data + 4);
    return true;
}

bool GSoundWAV::load(const char* prefix) {
    char name[256];
    std::snprintf(name, sizeof name, "%s%d.wav", prefix ? prefix : "", id_);
    uint32_t size = 0;
    unsigned char* bytes = readSoundFile(name, &size);
    if (!bytes) {
        release();
        loadFailure_ = SoundLoadFailure::MISSING;
        return false;
    }
    return loadBytes(bytes, size);
}

bool GSoundWAV::loadBytes(unsigned char* bytes, uint32_t size) {
    WaveFile wave;
    bool ok = parseWave(bytes, size, wave);
    const bool is3D = (flags_ & FLAG_3D) != 0;
    if (ok && !buffer_) {
        Platform::SoundCreateFailure why = Platform::SoundCreateFailure::NONE;
        buffer_ = Platform::SoundBuffer::create(wave.format, wave.dataSize, is3D, false, &why);
        ok = buffer_ != nullptr;
        if (why == Platform::SoundCreateFailure::NO_SOURCE) loadFailure_ = SoundLoadFailure::NO_SOURCE;
    }
    if (ok) ok = buffer_->write(0, wave.data, wave.dataSize);
    if (ok && is3D) {
        buffer3D_ = buffer_->query3D();
        ok = buffer3D_ != nullptr;
    }
    // Reached on success and failure alike, so the caller must not use the bytes after this call.
    std::free(bytes);
    if (!ok) release();
    return ok;
}

}  // namespace Vantrel
