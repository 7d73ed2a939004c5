/*
 * Forwards device and listener calls to the one audio device and runs the parts of a sound's life
 * that do not depend on its file format. A sound is created by a loader subclass, owns one buffer
 * and is played, stopped and released through it. Streamed sounds also enter a shared list of
 * plain pointers when played; updateSounds walks that list to feed them, and release takes a sound
 * out of it before its buffer goes. The volume and listener calls return false until initialize
 * has opened the device.
 */
#include "vantrel/sound/vsound.h"

#include <algorithm>
#include <cmath>

#include "platform/pclock.h"
#include "tovask/terrorlog.h"
#include "vantrel/io/vvfs.h"
#include "vantrel/sound/vsoundogg.h"
#include "vantrel/sound/vsoundwav.h"

namespace Vantrel {

namespace {

// Never destroyed: sounds owned by other singletons may be deleted during exit, after this file's
// statics would have gone.
std::list<GSound*>& playingList() {
    static std::list<GSound*>* list = new std::list<GSound*>;
    return *list;
}

// Hundredths of a decibel for a fraction: -10000 + trunc(10000 v). Values far outside the range
// are pinned first so the conversion to int stays defined; the buffer refuses them anyway.
int volumeOf(float v) {
    // std::clamp passes NaN through and converting it to int is undefined, so NaN becomes the
    // minimum volume.
    if (std::isnan(v)) return Platform::SOUND_VOLUME_MIN;
    // A v of 1 gives 0, 0.5 gives -5000 (-50 dB) and 0 gives -10000. The pin at 1.0e5 limits the
    // product to 1.0e9, which fits an int.
    double scaled = std::trunc(10000.0 * std::clamp(static_cast<double>(v), -1.0e5, 1.0e5));
    return -10000 + static_cast<int>(scaled);
}

Platform::AudioDevice* openDevice() {
    Platform::AudioDevice& d = Platform::AudioDevice::instance();
    return d.isOpen() ? &d : nullptr;
}

}  // namespace

Platform::AudioDevice* soundDevice() {
    return openDevice();
}

bool initialize() {
    using Platform::AudioOpenStep;
    // The primary format is the device's mixing format: 16-bit stereo at the sound rate.
    AudioOpenStep failed = Platform::AudioDevice::instance().open(SOUND_RATE);
    const char* message = nullptr;
    switch (failed) {
        case AudioOpenStep::NONE:
            return true;
        case AudioOpenStep::DEVICE:
            message = "[initialize] DirectSoundCreate error\n";
            break;
        case AudioOpenStep::CONTEXT:
            message = "[initialize] SetCooperativeLevel error\n";
            break;
        case AudioOpenStep::CURRENT:
            message = "[initialize] CreateSoundBuffer error\n";
            break;
        case AudioOpenStep::MIXING:
            message = "[initialize] SetFormat error\n";
            break;
        case AudioOpenStep::LISTENER:
            message = "[initialize] QueryInterface error\n";
            break;
    }
    Tovask::writeErrorLog("%s", message);
    finalize();
    return false;
}

bool finalize() {
    Platform::AudioDevice::instance().close();
    return true;
}

bool playGlobal() {
    Platform::AudioDevice* d = openDevice();
    if (!d || !d->resume()) {
        // A failed resume closes the device, so initialize must succeed again before sounds can
        // play; a failed pause in stopGlobal does not close it.
        finalize();
        Tovask::writeErrorLog("[playGlobal] error");
        return false;
    }
    return true;
}

bool stopGlobal() {
    Platform::AudioDevice* d = openDevice();
    if (!d || !d->pause()) {
        Tovask::writeErrorLog("[stopGlobal] error");
        return false;
    }
    return true;
}

bool setGlobalVolume(float v) {
    Platform::AudioDevice* d = openDevice();
    if (!d) return false;
    v = std::clamp(v, 0.0f, 1.0f);
    return d->setMasterVolume(volumeOf(v));
}

bool getGlobalVolume(float& out) {
    Platform::AudioDevice* d = openDevice();
    int volume = 0;
    if (!d || !d->getMasterVolume(volume)) return false;
    // Undoes volumeOf: -2500 becomes 0.75. On failure out is not written.
    out = static_cast<float>(volume + 10000) / 10000.0f;
    return true;
}

// The && stops before the device call when no device is open; the setters and getters below work
// the same way, and such a getter leaves its outputs unwritten.
bool setRolloffFactor(float f) {
    Platform::AudioDevice* d = openDevice();
    return d && d->setRolloffFactor(f);
}
bool setDopplerFactor(float f) {
    Platform::AudioDevice* d = openDevice();
    return d && d->setDopplerFactor(f);
}
bool setDistanceFactor(float f) {
    Platform::AudioDevice* d = openDevice();
    return d && d->setDistanceFactor(f);
}
bool setListenerPosition(float x, float y, float z) {
    Platform::AudioDevice* d = openDevice();
    return d && d->setListenerPosition(x, y, z);
}
bool setListenerVelocity(float x, float y, float z) {
    Platform::AudioDevice* d = openDevice();
    return d && d->setListenerVelocity(x, y, z);
}
bool getRolloffFactor(float& out) {
    Platform::AudioDevice* d = openDevice();
    return d && d->getRolloffFactor(out);
}
bool getDopplerFactor(float& out) {
    Platform::AudioDevice* d = openDevice();
    return d && d->getDopplerFactor(out);
}
bool getDistanceFactor(float& out) {
    Platform::AudioDevice* d = openDevice();
    return d && d->getDistanceFactor(out);
}
bool getListenerPosition(float& x, float& y, float& z) {
    Platform::AudioDevice* d = openDevice();
    return d && d->getListenerPosition(x, y, z);
}
bool getListenerVelocity(float& x, float& y, float& z) {
    Platform::AudioDevice* d = openDevice();
    return d && d->getListenerVelocity(x, y, z);
}
bool commitDeferredSettings() {
    Platform::AudioDevice* d = openDevice();
    return d && d->commit();
}

void updateSounds() {
    std::list<GSound*>& list = playingList();
    for (auto it = list.begin(); it != list.end();) {
        GSound* s = *it;
        // The flag is tested first, so a sound that has stopped streaming leaves without another
        // update. An update must not take its sound off this list itself, since that would destroy
        // the node the iterator stands on.
        if (!s->isStreamed() || !s->update()) {
            it = list.erase(it);
        } else {
            ++it;
        }
    }
}

const std::list<GSound*>& playingSounds() {
    return playingList();
}

// ---------------------------------------------------------------------------------------------
// GSound

GSound* GSound::create(int id, int flags, const char* prefix, SoundLoadFailure* why) {
    if (why) *why = SoundLoadFailure::NONE;
    GSound* s = nullptr;
    if (flags & FLAG_OGG) {
        s = new GSoundOGG(id, flags);
    } else {
        s = new GSoundWAV(id, flags);
    }
    if (!s->load(prefix)) {
        if (why) {
            *why = s->loadFailure();
            // A loader that failed without setting a reason is reported as a bad file, so NONE
            // does not accompany a null result.
            if (*why == SoundLoadFailure::NONE) *why = SoundLoadFailure::BAD_FILE;
        }
        delete s;
        return nullptr;
    }
    return s;
}

GSound* GSound::duplicate(GSound* source) {
    // GSound is abstract, so the copy is a GSoundOGG whatever kind the source is. Its decoder is
    // not opened; copyFrom replaces the id and flags given here and supplies the buffer.
    GSound* s = new GSoundOGG(0, 0);
    if (!s->copyFrom(source)) {
        delete s;
        return nullptr;
    }
    return s;
}

GSound::~GSound() {
    release();
}

bool GSound::copyFrom(GSound* source) {
    id_ = source->id_;
    flags_ = source->flags_;
    startTime_ = 0;
    // The duplicate is made before release drops this sound's own buffer, so a source that is this
    // same sound still has a buffer to copy. Either failure below leaves this sound without a
    // buffer but with the source's id and flags.
    Platform::SoundBuffer* copy = source->buffer_ ? source->buffer_->duplicate() : nullptr;
    if (!copy) {
        Tovask::writeErrorLog("copyGSound error\n");
        release();
        return false;
    }
    release();
    buffer_ = copy;
    if (flags_ & FLAG_3D) {
        buffer3D_ = buffer_->query3D();
        if (!buffer3D_) {
            Tovask::writeErrorLog("QueryInterface error\n");
            release();
            return false;
        }
    }
    buffer_->setCurrentPosition(0);
    return true;
}

void GSound::removeFromPlayingList() {
    // Removes every entry of this sound, since playing a stream twice lists it twice.
    playingList().remove(this);
}

bool GSound::play(bool loop) {
    loop_ = loop ? 1 : 0;
    if (!buffer_) return false;
    // A stream that has ended (or is playing out its last half) holds nothing worth replaying in its
    // ring: it starts over from the top of the file.
    if (!streamed_ && buffer_->isRing() && !rewind()) return false;
    if (streamed_) {
        // The ring is kept playing; the stream's own end decides when it stops.
        playingList().push_back(this);
        return buffer_->play(true);
    }
    // A looping sound gets no start time here; stop(false) sets it when looping ends. A streamed
    // sound gets its start time in updateStream.
    if (!loop) startTime_ = Platform::timeGetTime();
    return buffer_->play(loop);
}

bool GSound::stop(bool immediately) {
    loop_ = 0;
    if (streamed_) {
        // The stream stays listed; with the loop flag clear, updateStream lets it run out at the
        // end of the file instead of seeking back.
        if (!immediately) return true;
        streamed_ = 0;
        removeFromPlayingList();
        // Left alone the source would play out the ring's queue; the caller wants silence now.
        return buffer_ ? buffer_->stop() : false;
    }
    if (!buffer_) return false;
    if (immediately) {
        bool ok = buffer_->stop();
        // The position is reset even when stop failed, because ok is tested last.
        return buffer_->setCurrentPosition(0) && ok;
    }
    startTime_ = Platform::timeGetTime();
    return buffer_->play(false);
}

bool GSound::isPlaying() {
    if (!buffer_) return false;
    uint32_t status = 0;
    if (!buffer_->getStatus(status)) {
        buffer_->stop();
        return false;
    }
    return (status & Platform::SoundBuffer::PLAYING) != 0;
}

void GSound::release() {
    // Whatever the streamed flag says, a sound that goes away must not stay in the playing list.
    removeFromPlayingList();
    // A repeated release is harmless, as deleting null does nothing. buffer3D_ is cleared but not
    // deleted because it is a side of this same buffer.
    delete buffer_;
    buffer_ = nullptr;
    buffer3D_ = nullptr;
}

bool GSound::setVolume(float v) {
    return buffer_ && buffer_->setVolume(volumeOf(v));
}

bool GSound::rewind() {
    return buffer_ && buffer_->setCurrentPosition(0);
}

bool GSound::setPosition(float x, float y, float z) {
    return buffer3D_ && buffer3D_->setPosition(x, y, z);
}

bool GSound::setMinDistance(float d) {
    return buffer3D_ && buffer3D_->setMinDistance(d);
}

bool GSound::setListenerRelative(bool on) {
    return buffer3D_ && buffer3D_->setListenerRelative(on);
}

// ---------------------------------------------------------------------------------------------
// Sound files

unsigned char* readSoundFile(const char* name, uint32_t* size) {
    *size = 0;
    return CVFSManager::instance().read(name, size);
}

}  // namespace Vantrel
