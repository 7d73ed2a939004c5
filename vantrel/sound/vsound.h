#pragma once
// The engine's sound layer: the output device with its listener (free functions), and GSound, one
// playable sound in its own sound buffer, made from a numbered file of the packed archive by
// GSound::create. Long Ogg Vorbis sounds are decoded while they play: they sit in the playing list
// that updateSounds services once per frame.
//
//   if (Vantrel::initialize() && Vantrel::playGlobal()) {
//       GSound* s = GSound::create(862010101, GSound::FLAG_OGG, "data/sound/2d/");
//       if (s) s->play(false);
//       ...  // once per frame: Vantrel::updateSounds(); Vantrel::commitDeferredSettings();
//       delete s;
//   }
//
// Failures never stop the program: calls return false, device and Ogg failures write a line through
// writeErrorLog, WAV failures are silent, and without a device every sound call is refused.
// Main thread only.
#include <cstdint>
#include <list>

#include "platform/audio/paudio.h"

namespace Vantrel {

// The mixing rate of the output and of every Ogg sound.
constexpr int SOUND_RATE = 22050;

// The output device: null until initialize() succeeds and after finalize().
Platform::AudioDevice* soundDevice();

bool initialize();
bool finalize();
bool playGlobal();
bool stopGlobal();
// v is clamped to [0, 1]; the output volume is -10000 + trunc(10000 v) hundredths of a decibel.
bool setGlobalVolume(float v);
bool getGlobalVolume(float& out);

// Listener settings; the setters take effect at commitDeferredSettings().
bool setRolloffFactor(float f);
bool setDopplerFactor(float f);
bool setDistanceFactor(float f);
bool setListenerPosition(float x, float y, float z);
bool setListenerVelocity(float x, float y, float z);
bool getRolloffFactor(float& out);
bool getDopplerFactor(float& out);
bool getDistanceFactor(float& out);
bool getListenerPosition(float& x, float& y, float& z);
bool getListenerVelocity(float& x, float& y, float& z);
bool commitDeferredSettings();
// Any vector type with x, y and z members.
template <class V>
bool setListenerPosition(const V& v) {
    return setListenerPosition(v.x, v.y, v.z);
}
template <class V>
bool setListenerVelocity(const V& v) {
    return setListenerVelocity(v.x, v.y, v.z);
}

class GSound;

// One pass over the playing list: sounds whose streamed flag is clear, or whose update reports the
// end, leave it (neither stopped nor deleted).
void updateSounds();
// The playing list itself (owns nothing); a sound played twice is in it twice.
const std::list<GSound*>& playingSounds();

// The game's sound player derives from it.
class GSoundDevice {
public:
    GSoundDevice() = default;
    virtual ~GSoundDevice() = default;
};

// Why GSound::create gave no sound. A missing or undecodable file will fail every time; a device out
// of sources fails only this request.
enum class SoundLoadFailure {
    NONE,
    MISSING,
    BAD_FILE,
    NO_SOURCE,
};

// The playing operations are virtual so that a player of sounds can be tested on a recording stand-in.
class GSound {
public:
    static constexpr int FLAG_OGG = 1;
    static constexpr int FLAG_3D = 2;

    // A GSoundOGG when bit 0 of `flags` is set, else a GSoundWAV, loaded from "<prefix><id>.ogg" or
    // ".wav"; null (nothing left allocated) when loading failed, with the reason in `why` if given.
    static GSound* create(int id, int flags, const char* prefix, SoundLoadFailure* why = nullptr);
    // A second sound sharing `source`'s sound data; null when that could not be done.
    static GSound* duplicate(GSound* source);

    GSound(int id, int flags) : id_(id), flags_(static_cast<uint32_t>(flags)) {}
    virtual ~GSound();
    GSound(const GSound&) = delete;
    GSound& operator=(const GSound&) = delete;

    // False sets loadFailure().
    virtual bool load(const char* prefix) = 0;
    SoundLoadFailure loadFailure() const { return loadFailure_; }
    // Keeps a streamed sound fed; false once it has ended.
    virtual bool update() = 0;

    bool copyFrom(GSound* source);
    // Records `loop`; a once-play records its start time. A streamed sound joins the playing list.
    // A play on a sound already looping, without `loop`, lets it finish its current pass.
    virtual bool play(bool loop);
    // Clears the loop flag. Immediately: stops (and rewinds a sound that is not streamed; a streamed
    // sound leaves the playing list). Otherwise the sound ends at the end of its data.
    virtual bool stop(bool immediately);
    // True while the buffer plays; a buffer whose status cannot be read is stopped.
    virtual bool isPlaying();
    void release();
    // v a fraction: the buffer volume is -10000 + trunc(10000 v) hundredths of a decibel.
    virtual bool setVolume(float v);
    // Play position to 0, without stopping.
    virtual bool rewind();
    // 3D sounds only (deferred); false for a sound without a 3D buffer.
    virtual bool setPosition(float x, float y, float z);
    template <class V>
    bool setPosition(const V& v) {
        return setPosition(v.x, v.y, v.z);
    }
    virtual bool setMinDistance(float d);
    // 3D sounds only: the position is taken relative to the listener (see SoundBuffer).
    virtual bool setListenerRelative(bool on);

    int getId() const { return id_; }
    uint32_t getFlags() const { return flags_; }
    bool getLoop() const { return loop_ != 0; }
    uint32_t getStartTime() const { return startTime_; }
    // An owner keeping a sound that still plays counts its idle time from `t` (milliseconds).
    void renewStartTime(uint32_t t) { startTime_ = t; }
    bool isStreamed() const { return streamed_ != 0; }
    Platform::SoundBuffer* getBuffer() const { return buffer_; }
    Platform::SoundBuffer* getBuffer3D() const { return buffer3D_; }

protected:
    void removeFromPlayingList();

    Platform::SoundBuffer* buffer_ = nullptr;
    Platform::SoundBuffer* buffer3D_ = nullptr;  // the same buffer's 3D side, or null
    int id_ = 0;
    uint32_t flags_ = 0;
    uint8_t loop_ = 0;
    uint8_t streamed_ = 0;
    uint8_t firstHalfFresh_ = 0;
    uint8_t secondHalfFresh_ = 0;
    uint32_t startTime_ = 0;
    SoundLoadFailure loadFailure_ = SoundLoadFailure::NONE;
};

// A sound file's bytes from the packed archive, in a block the caller frees with free(); null when
// the entry is missing or cannot be read.
unsigned char* readSoundFile(const char* name, uint32_t* size);

}  // namespace Vantrel
