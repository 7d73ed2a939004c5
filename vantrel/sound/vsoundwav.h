#pragma once
// GSoundWAV: a RIFF WAVE file of the archive in one static sound buffer, in the file's own format.
// Every failure is silent: the sound is released and load returns false.
#include <cstddef>
#include <cstdint>

#include "vantrel/sound/vsound.h"

namespace Vantrel {

// What the RIFF reader finds in a WAV file's bytes.
struct WaveFile {
    Platform::SoundFormat format;
    uint16_t extraSize = 0;               // format bytes after the 16 basic ones (non-PCM only)
    const unsigned char* data = nullptr;  // the "data" chunk's bytes, inside the file's bytes
    uint32_t dataSize = 0;
};

// Reads a RIFF WAVE image: "RIFF" with form type "WAVE"; a "fmt " chunk of at least 16 bytes found
// among the other chunks; the "data" chunk searched from just after "WAVE" (it may precede "fmt ").
// Chunks of odd size are padded to even. A chunk that does not fit in the bytes fails.
bool parseWave(const unsigned char* bytes, size_t size, WaveFile& out);

class GSoundWAV : public GSound {
public:
    GSoundWAV(int id, int flags) : GSound(id, flags) {}

    // "<prefix><id>.wav" from the archive.
    bool load(const char* prefix) override;
    // A WAV sound is never streamed.
    bool update() override { return true; }
    // Loads from a whole file image that was read with malloc; the bytes are freed here.
    bool loadBytes(unsigned char* bytes, uint32_t size);
};

}  // namespace Vantrel
