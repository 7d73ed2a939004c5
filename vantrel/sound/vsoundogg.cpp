/*
 * Decodes Ogg Vorbis bytes held in memory into 16-bit sound buffers. load reads the file, and
 * loadBytes opens a decoder over it through the memory callbacks and decodes up to one block. A
 * sound shorter than a block is kept whole and its decoder closed; a longer one gets a ring of two
 * blocks, which updateStream refills half by half. Decoded data passes through one static block
 * shared by all sounds, so it must be written out before another decode.
 */
#include "vantrel/sound/vsoundogg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/pclock.h"
#include "tovask/terrorlog.h"

namespace Vantrel {

namespace {

constexpr uint32_t BLOCK = GSoundOGG::DECODE_BLOCK_SIZE;

unsigned char* decodeBlock() {
    static unsigned char block[BLOCK];
    return block;
}

Platform::SoundFormat formatFor(bool is3D) {
    Platform::SoundFormat f;
    f.formatTag = 1;
    f.channels = is3D ? 1 : 2;
    f.samplesPerSec = SOUND_RATE;
    f.bitsPerSample = 16;
    f.blockAlign = static_cast<uint16_t>(f.channels * 2);
    f.avgBytesPerSec = f.samplesPerSec * f.blockAlign;
    return f;
}

const ov_callbacks MEMORY_CALLBACKS = {oggMemoryRead, oggMemorySeek, oggMemoryClose, oggMemoryTell};

}  // namespace

size_t oggMemoryRead(void* destination, size_t elementSize, size_t count, void* source) {
    OggMemorySource* s = static_cast<OggMemorySource*>(source);
    // The result counts bytes, which equals the element count fread would give for the element
    // size of 1 that vorbisfile asks for.
    size_t n = elementSize * count;
    if (s->position >= s->size) {
        s->position = s->size;
        return 0;
    }
    size_t left = s->size - s->position;
    if (n <= left) {
        std::memcpy(destination, s->data + s->position, n);
        s->position += static_cast<uint32_t>(n);
        return n;
    }
    // A short read at the end: with size 100 and position 90, asking for 20 copies 10 and leaves
    // the position at 100.
    std::memcpy(destination, s->data + s->position, left);
    s->position = s->size;
    return left;
}

int oggMemorySeek(void* source, ogg_int64_t offset, int whence) {
    OggMemorySource* s = static_cast<OggMemorySource*>(source);
    ogg_int64_t base = 0;
    switch (whence) {
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = s->position;
            break;
        case SEEK_END:
            base = s->size;
            break;
        default:
            return -1;
    }
    // Bounding the offset first keeps base + offset from overflowing. With size 1000, SEEK_END and
    // -58 give 942; a refused seek leaves the position unchanged.
    if (offset > static_cast<ogg_int64_t>(s->size) || offset < -static_cast<ogg_int64_t>(s->size)) return -1;
    ogg_int64_t target = base + offset;
    if (target < 0 || target > static_cast<ogg_int64_t>(s->size)) return -1;
    s->position = static_cast<uint32_t>(target);
    return 0;
}

int oggMemoryClose(void* source) {
    OggMemorySource* s = static_cast<OggMemorySource*>(source);
    std::free(s->data);
    s->data = nullptr;
    return 0;
}

long oggMemoryTell(void* source) {
    return static_cast<long>(static_cast<OggMemorySource*>(source)->position);
}

GSoundOGG::GSoundOGG(int id, int flags) : GSound(id, flags) {
    std::memset(&decoder_, 0, sizeof decoder_);
}

GSoundOGG::~GSoundOGG() {
    clearDecoder();
}

void GSoundOGG::clearDecoder() {
    // This must come before source_ is reset, because the close callback frees the bytes through
    // source_.data.
    if (decoderOpen_) ov_clear(&decoder_);  // closes the source, which frees its bytes
    std::memset(&decoder_, 0, sizeof decoder_);
    source_ = OggMemorySource();
    decoderOpen_ = false;
    streamBroken_ = false;
}

bool GSoundOGG::failLoad(const char* format, int value) {
    // Keeps a more exact reason set by the caller, such as NO_SOURCE.
    if (loadFailure_ == SoundLoadFailure::NONE) loadFailure_ = SoundLoadFailure::BAD_FILE;
    clearDecoder();
    release();
    Tovask::writeErrorLog(format, value);
    return false;
}

// Fills the shared block from byte `from` onwards and returns the bytes added; ov_read may give
// less than asked, hence the loop. A file that ends exactly at the block's end still leaves ended
// false, and the next call returns 0 with ended true. After a read error, later calls end at once
// until a rewind or clearDecoder resets streamBroken_.
uint32_t GSoundOGG::decode(uint32_t from, bool& ended) {
    unsigned char* block = decodeBlock();
    uint32_t total = from;
    ended = false;
    while (total < BLOCK) {
        if (streamBroken_) {
            ended = true;
            break;
        }
        int bitstream = 0;
        long r = ov_read(&decoder_, reinterpret_cast<char*>(block + total), static_cast<int>(BLOCK - total),
                         0, 2, 1, &bitstream);
        if (r == 0) {
            ended = true;
            break;
        }
        if (r < 0) {
            Tovask::writeErrorLog("[GSoundOGG::load] ov_read(%d) fail\n", static_cast<int>(r));
            streamBroken_ = true;
            ended = true;
            break;
        }
        total += static_cast<uint32_t>(r);
    }
    return total - from;
}

bool GSoundOGG::load(const char* prefix) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%d.ogg", prefix ? prefix : "", id_);
    uint32_t size = 0;
    loadFailure_ = SoundLoadFailure::NONE;
    unsigned char* bytes = readSoundFile(name, &size);
    if (!bytes) {
        loadFailure_ = SoundLoadFailure::MISSING;
        return false;
    }
    if (size == 0) {
        std::free(bytes);
        loadFailure_ = SoundLoadFailure::BAD_FILE;
        return false;
    }
    return loadBytes(bytes, size);
}

// Takes ownership of bytes, which must come from malloc because std::free releases them: here when
// the open fails, afterwards through the close callback.
bool GSoundOGG::loadBytes(unsigned char* bytes, uint32_t size) {
    loadFailure_ = SoundLoadFailure::NONE;
    clearDecoder();
    source_.data = bytes;
    source_.position = 0;
    source_.size = size;
    int opened = ov_open_callbacks(&source_, &decoder_, nullptr, 0, MEMORY_CALLBACKS);
    if (opened < 0) {
        // A failed open does not call the close callback: the bytes are still ours to free.
        std::free(source_.data);
        source_ = OggMemorySource();
        std::memset(&decoder_, 0, sizeof decoder_);
        return failLoad("[GSoundOGG::load] ov_open_callbacks(%d) fail\n", opened);
    }
    decoderOpen_ = true;
    vorbis_info* info = ov_info(&decoder_, -1);

    std::memset(decodeBlock(), 0, BLOCK);
    uint32_t total = 0;
    unsigned char* block = decodeBlock();
    for (;;) {
        if (total >= BLOCK) break;
        int bitstream = 0;
        long r = ov_read(&decoder_, reinterpret_cast<char*>(block + total), static_cast<int>(BLOCK - total),
                         0, 2, 1, &bitstream);
        if (r == 0) break;
        if (r < 0) return failLoad("[GSoundOGG::load] ov_read(%d) fail\n", static_cast<int>(r));
        total += static_cast<uint32_t>(r);
    }

    const bool is3D = (flags_ & FLAG_3D) != 0;
    // The loop cannot pass BLOCK, so equality means a full block; a sound of exactly BLOCK bytes
    // is streamed as well.
    const bool streamed = total == BLOCK;
    if (!buffer_) {
        int channels = info ? info->channels : 0;
        int rate = info ? static_cast<int>(info->rate) : 0;
        if (is3D) {
            if (channels != 1) return failLoad("[GSoundOGG::load] 3D channels(%d) fail\n", channels);
            if (rate != SOUND_RATE) return failLoad("[GSoundOGG::load] 3D rate(%d) fail\n", rate);
        } else {
            if (channels != 2) return failLoad("[GSoundOGG::load] 2D channels(%d) fail\n", channels);
            if (rate != SOUND_RATE) return failLoad("[GSoundOGG::load] 2D rate(%d) fail\n", rate);
        }
        Platform::SoundCreateFailure why = Platform::SoundCreateFailure::NONE;
        buffer_ = Platform::SoundBuffer::create(formatFor(is3D), streamed ? 2 * BLOCK : total, is3D, streamed,
                                                &why);
        if (!buffer_) {
            if (why == Platform::SoundCreateFailure::NO_SOURCE) loadFailure_ = SoundLoadFailure::NO_SOURCE;
            return failLoad("[GSoundOGG::load] CreateSoundBuffer fail\n", 0);
        }
        if (is3D) {
            buffer3D_ = buffer_->query3D();
            if (!buffer3D_) return failLoad("[GSoundOGG::load] QueryInterface fail\n", 0);
        }
    }
    if (!buffer_->write(0, block, total)) return failLoad("[GSoundOGG::load] Lock fail\n", 0);

    if (streamed) {
        streamed_ = 1;
        // A set flag marks the half written last; updateStream writes the other half next.
        firstHalfFresh_ = 1;
        secondHalfFresh_ = 0;
    } else {
        clearDecoder();  // the whole sound is in its buffer
    }
    return true;
}

bool GSoundOGG::updateStream() {
    if (!buffer_) return false;
    uint32_t status = 0;
    if (!buffer_->getStatus(status) || !(status & Platform::SoundBuffer::PLAYING)) return false;
    uint32_t position = 0;
    if (!buffer_->getCurrentPosition(position)) return false;
    const bool inFirstHalf = position < BLOCK;
    // Nothing is due until the half written last starts to play. After loading, the first update
    // fills the second half; once position reaches BLOCK, the first half is free and is refilled.
    // Each half therefore needs an update while it plays.
    if ((inFirstHalf && secondHalfFresh_) || (!inFirstHalf && firstHalfFresh_)) return true;

    std::memset(decodeBlock(), 0, BLOCK);
    bool ended = false;
    uint32_t total = decoderOpen_ ? decode(0, ended) : 0;
    if (!decoderOpen_) ended = true;
    if (ended) {
        if (loop_ && decoderOpen_ && !streamBroken_) {
            // Looping continues inside the same block: if the file ends after 1000 bytes, its
            // start follows from byte 1000. One restart is enough because loadBytes streams only
            // sounds of at least BLOCK bytes.
            ov_raw_seek(&decoder_, 0);
            total += decode(total, ended);
        } else if (firstHalfFresh_) {
            // With the flag clear, updateSounds drops the sound on its next pass while the buffer
            // plays out.
            streamed_ = 0;
            if (!buffer_->play(false)) {
                buffer_->stop();
                return false;
            }
            startTime_ = Platform::timeGetTime();
        }
    }

    bool written = false;
    if (firstHalfFresh_) {
        written = buffer_->write(BLOCK, decodeBlock(), total);
        firstHalfFresh_ = 0;
        secondHalfFresh_ = 1;
    } else {
        written = buffer_->write(0, decodeBlock(), total);
        firstHalfFresh_ = 1;
        secondHalfFresh_ = 0;
    }
    if (!written) {
        Tovask::writeErrorLog("[GSoundOGG::updateStream] Lock fail\n");
        buffer_->stop();
        return false;
    }
    return true;
}

bool GSoundOGG::rewind() {
    if (!buffer_) return false;
    if (!decoderOpen_ || !buffer_->isRing()) return GSound::rewind();
    if (ov_raw_seek(&decoder_, 0) != 0) return false;
    streamBroken_ = false;
    uint32_t status = 0;
    const bool wasPlaying = buffer_->getStatus(status) && (status & Platform::SoundBuffer::PLAYING);
    if (!buffer_->setCurrentPosition(0)) return false;
    // The ring may hold later parts of the file, so the first half is decoded again and the flags
    // return to their state after loading. Setting streamed_ lets play, which calls this for an
    // ended stream, list the sound again.
    std::memset(decodeBlock(), 0, BLOCK);
    bool ended = false;
    uint32_t total = decode(0, ended);
    if (!buffer_->write(0, decodeBlock(), total)) return false;
    firstHalfFresh_ = 1;
    secondHalfFresh_ = 0;
    streamed_ = 1;
    // updateStream may already have switched looping off, and the ring needs it to run on past its
    // second half.
    if (wasPlaying) return buffer_->play(true);
    return true;
}

}  // namespace Vantrel
