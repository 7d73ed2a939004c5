#pragma once
// GSoundOGG: an Ogg Vorbis file of the archive, decoded to 16-bit samples at 22050 Hz, stereo for a
// 2D sound and mono for a 3D one. A sound that decodes to less than one decode block lives whole in
// one buffer; a longer one is streamed through a ring of two halves, refilled by update() once the
// play position has crossed into the other half. Failures write a line through writeErrorLog.
#include <cstddef>
#include <cstdint>

#ifndef OV_EXCLUDE_STATIC_CALLBACKS
#define OV_EXCLUDE_STATIC_CALLBACKS
#endif
#include <vorbis/vorbisfile.h>

#include "vantrel/sound/vsound.h"

namespace Vantrel {

// The in-memory file the decoder reads. `data` is owned and freed by the close callback.
struct OggMemorySource {
    unsigned char* data = nullptr;
    uint32_t position = 0;
    uint32_t size = 0;
};

// The decoder's callbacks over an OggMemorySource, with the contract of fread, fseek, fclose and
// ftell. A seek outside [0, size] is refused (-1) and the position kept.
size_t oggMemoryRead(void* destination, size_t elementSize, size_t count, void* source);
int oggMemorySeek(void* source, ogg_int64_t offset, int whence);
int oggMemoryClose(void* source);
long oggMemoryTell(void* source);

class GSoundOGG : public GSound {
public:
    // Shared by every Ogg sound in turn; a stream's ring halves have this size too.
    static constexpr uint32_t DECODE_BLOCK_SIZE = 1048576;

    GSoundOGG(int id, int flags);
    ~GSoundOGG() override;

    // "<prefix><id>.ogg" from the archive.
    bool load(const char* prefix) override;
    // Refills the ring of a streamed sound; false once the stream has ended or failed.
    bool update() override { return updateStream(); }
    bool updateStream();
    // A streamed sound seeks its decoder to the start and refills the ring; others rewind the buffer.
    bool rewind() override;
    // Loads from a whole file image read with malloc; the bytes belong to the sound from here on.
    bool loadBytes(unsigned char* bytes, uint32_t size);

private:
    void clearDecoder();
    // Decodes into the shared block from `from` until it is full or the stream ends (`ended`); a
    // negative ov_read result is logged and ends the stream for good.
    uint32_t decode(uint32_t from, bool& ended);
    bool failLoad(const char* format, int value);

    OggVorbis_File decoder_;
    OggMemorySource source_;
    bool decoderOpen_ = false;
    bool streamBroken_ = false;
};

}  // namespace Vantrel
