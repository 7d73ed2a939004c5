/*
 * Plays sounds through OpenAL, with one device object holding the context, the listener and a
 * registry of sounds that each have a source of their own. A static sound uploads into one OpenAL
 * buffer, which its duplicates share; a ring sound queues two half-size buffers in turn, and its
 * caller refills each half after it has played. The device must be open before a sound is created,
 * and closing it strips the registered sounds of their OpenAL objects, after which their calls
 * fail. Changes to 3D settings are held back until commit. Vectors are stored as the caller gave
 * them, and z is negated only on the way to OpenAL.
 */
#include "platform/audio/paudio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>

namespace Platform {

namespace {

constexpr uint32_t BUFFER_SIZE_MIN = 4;
// Small enough that a size within the limit keeps its value when cast to OpenAL's signed size
// type.
constexpr uint32_t BUFFER_SIZE_MAX = 0x0FFFFFFF;
constexpr uint32_t RATE_MIN = 100;
constexpr uint32_t RATE_MAX = 200000;
constexpr float MAX_DISTANCE = 1.0e9f;    // far enough that nothing is ever muted by distance
constexpr float SPEED_OF_SOUND = 343.3f;  // metres per second at distance factor 1
// The game keeps a few hundred sounds alive at once; OpenAL's default of 256 sources is too few.
constexpr int MONO_SOURCES = 1024;
constexpr int STEREO_SOURCES = 128;

struct TestSettings {
    bool loopback = false;
    std::string deviceName;
    AudioDevice::UploadHook uploadHook;
};

// These settings outlive any one opening of the device. Loopback and device name are read by open,
// so a change waits for the next open, while the upload hook is looked up at each upload.
TestSettings& testSettings() {
    static TestSettings settings;
    return settings;
}

ALCdevice* asDevice(void* p) {
    return static_cast<ALCdevice*>(p);
}
ALCcontext* asContext(void* p) {
    return static_cast<ALCcontext*>(p);
}

// OpenAL holds an error until it is read, so an old one left standing would be taken by the next
// alOk for a failure of the call just made.
void clearAlError() {
    while (alGetError() != AL_NO_ERROR) {
    }
}

bool alOk() {
    return alGetError() == AL_NO_ERROR;
}

// The function is looked up once, on the first call. Where the extension is absent nothing is
// deferred and changes take effect as they are made.
void deferUpdatesNow() {
    static auto fn = reinterpret_cast<LPALDEFERUPDATESSOFT>(alGetProcAddress("alDeferUpdatesSOFT"));
    if (fn) fn();
}

void processUpdatesNow() {
    static auto fn = reinterpret_cast<LPALPROCESSUPDATESSOFT>(alGetProcAddress("alProcessUpdatesSOFT"));
    if (fn) fn();
}

// Expects a format that formatPlays accepted: anything but one channel is taken as stereo, and
// anything but 8 bits as 16.
int alFormatOf(const SoundFormat& f) {
    if (f.channels == 1) return f.bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    return f.bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

bool formatPlays(const SoundFormat& f) {
    if (f.formatTag != 1) return false;
    if (f.channels != 1 && f.channels != 2) return false;
    if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return false;
    if (f.samplesPerSec < RATE_MIN || f.samplesPerSec > RATE_MAX) return false;
    // The block must be exactly one frame, for example 2 channels * 16 bits / 8 = 4 bytes, because
    // write and setCurrentPosition round to it.
    return f.blockAlign == f.channels * f.bitsPerSample / 8;
}

}  // namespace

// Volume is in hundredths of a decibel: 0 gives gain 1, -2000 gives 0.1. The minimum is made exact
// silence, which the power alone would never reach.
float soundGainOf(int volume) {
    if (volume <= SOUND_VOLUME_MIN) return 0.0f;
    return static_cast<float>(std::pow(10.0, volume / 2000.0));
}

// ---------------------------------------------------------------------------------------------
// AudioDevice

// Never destroyed: buffers owned by other singletons may be released during exit. The game closes
// the device itself (finalize) before that.
AudioDevice& AudioDevice::instance() {
    static AudioDevice* device = new AudioDevice;
    return *device;
}

AudioDevice::~AudioDevice() {
    close();
}

void AudioDevice::useLoopbackForTest(bool on) {
    testSettings().loopback = on;
}
void AudioDevice::setDeviceNameForTest(const std::string& name) {
    testSettings().deviceName = name;
}
void AudioDevice::setUploadHookForTest(UploadHook hook) {
    testSettings().uploadHook = std::move(hook);
}

void AudioDevice::notifyUpload(const SoundBuffer& buffer, int half, const void* data, uint32_t bytes) {
    if (testSettings().uploadHook) testSettings().uploadHook(buffer, half, data, bytes);
}

// Works in stages and returns the one that failed, or NONE. A device already open is closed first,
// so sounds made on it lose their sources and have to be created again.
AudioOpenStep AudioDevice::open(int frequency) {
    close();
    const TestSettings& t = testSettings();
    const char* name = t.deviceName.empty() ? nullptr : t.deviceName.c_str();
    ALCdevice* device = nullptr;
    if (t.loopback) {
        // The loopback functions are looked up on a null device because none exists yet. The
        // device is then kept only if it can render 16-bit stereo at the wanted frequency.
        auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        auto supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
            alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
        if (openLoopback && supported) device = openLoopback(name);
        if (device && !supported(device, frequency, ALC_STEREO_SOFT, ALC_SHORT_SOFT)) {
            alcCloseDevice(device);
            device = nullptr;
        }
    } else {
        device = alcOpenDevice(name);
    }
    if (!device) return AudioOpenStep::DEVICE;
    // Stored before the context is made, so that close can release the device if a later stage
    // fails.
    device_ = device;
    loopback_ = t.loopback;
    frequency_ = frequency;

    ALCint attributes[] = {ALC_FREQUENCY,
                           frequency,
                           ALC_MONO_SOURCES,
                           MONO_SOURCES,
                           ALC_STEREO_SOURCES,
                           STEREO_SOURCES,
                           ALC_FORMAT_CHANNELS_SOFT,
                           ALC_STEREO_SOFT,
                           ALC_FORMAT_TYPE_SOFT,
                           ALC_SHORT_SOFT,
                           0};
    // Index 6 is the fourth key, after three pairs of key and value; a 0 there ends the list
    // early.
    if (!loopback_) attributes[6] = 0;  // the channel and sample type attributes are loopback-only
    ALCcontext* context = alcCreateContext(device, attributes);
    if (!context) {
        close();
        return AudioOpenStep::CONTEXT;
    }
    context_ = context;
    if (!alcMakeContextCurrent(context)) {
        close();
        return AudioOpenStep::CURRENT;
    }
    clearAlError();
    // A source's gain falls as the inverse of distance beyond its reference distance: with
    // reference 1 and rolloff 1, a sound at distance 4 plays at a quarter. Nearer than the
    // reference it gets no louder.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    if (!alOk()) {
        close();
        return AudioOpenStep::MIXING;
    }
    // The getters answer from these copies without asking OpenAL, so they must start equal to what
    // is sent to the listener below.
    rolloff_ = 1.0f;
    doppler_ = 1.0f;
    distance_ = 1.0f;
    std::fill(position_, position_ + 3, 0.0f);
    std::fill(velocity_, velocity_ + 3, 0.0f);
    masterVolume_ = 0;
    // The listener faces OpenAL's -z with +y up, which is the caller's +z once z is negated.
    ALfloat orientation[6] = {0, 0, -1, 0, 1, 0};
    alListener3f(AL_POSITION, 0, 0, 0);
    alListener3f(AL_VELOCITY, 0, 0, 0);
    alListenerfv(AL_ORIENTATION, orientation);
    alListenerf(AL_GAIN, 1.0f);
    alDopplerFactor(1.0f);
    alSpeedOfSound(SPEED_OF_SOUND);
    if (!alOk()) {
        close();
        return AudioOpenStep::LISTENER;
    }
    running_ = false;
    deferred_ = false;
    return AudioOpenStep::NONE;
}

// Also cleans up after an open that failed part way. The order matters: sounds delete their
// objects while the context is still current, the context is released before it is destroyed, and
// the device goes last. The sound objects themselves stay with their owners.
void AudioDevice::close() {
    if (context_) {
        for (SoundBuffer* b : buffers_) b->releaseObjects();
        if (deferred_) processUpdatesNow();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(asContext(context_));
        context_ = nullptr;
    }
    buffers_.clear();
    if (device_) {
        alcCloseDevice(asDevice(device_));
        device_ = nullptr;
    }
    running_ = false;
    deferred_ = false;
    loopback_ = false;
}

// Loopback has no output of its own to start, so only the flag changes there, as it does where the
// extension is missing.
bool AudioDevice::resume() {
    if (!context_) return false;
    if (!loopback_) {
        auto fn = reinterpret_cast<LPALCDEVICERESUMESOFT>(
            alcGetProcAddress(asDevice(device_), "alcDeviceResumeSOFT"));
        if (fn) fn(asDevice(device_));
    }
    running_ = true;
    return true;
}

bool AudioDevice::pause() {
    if (!context_) return false;
    if (!loopback_) {
        auto fn = reinterpret_cast<LPALCDEVICEPAUSESOFT>(
            alcGetProcAddress(asDevice(device_), "alcDevicePauseSOFT"));
        if (fn) fn(asDevice(device_));
    }
    running_ = false;
    return true;
}

bool AudioDevice::setMasterVolume(int volume) {
    if (!context_ || volume < SOUND_VOLUME_MIN || volume > SOUND_VOLUME_MAX) return false;
    clearAlError();
    alListenerf(AL_GAIN, soundGainOf(volume));
    if (!alOk()) return false;
    masterVolume_ = volume;
    return true;
}

bool AudioDevice::getMasterVolume(int& volume) const {
    if (!context_) return false;
    volume = masterVolume_;
    return true;
}

// The first 3D change after a commit starts the deferral and later ones join it, so listener and
// sounds move together at the next commit. The flag keeps OpenAL from being asked twice.
void AudioDevice::deferUpdates() {
    if (!context_ || deferred_) return;
    deferUpdatesNow();
    deferred_ = true;
}

bool AudioDevice::commit() {
    if (!context_) return false;
    if (deferred_) processUpdatesNow();
    deferred_ = false;
    return true;
}

// OpenAL keeps rolloff per source, so a device-wide factor has to be written to each 3D sound.
// Sounds created later pick it up from rolloff_ in setupSource. The negated range test also
// refuses NaN.
bool AudioDevice::setRolloffFactor(float f) {
    if (!context_ || !(f >= 0.0f && f <= 10.0f)) return false;
    deferUpdates();
    rolloff_ = f;
    for (SoundBuffer* b : buffers_) {
        if (b->is3D_) b->applyRolloff(f);
    }
    return true;
}

bool AudioDevice::setDopplerFactor(float f) {
    if (!context_ || !(f >= 0.0f && f <= 10.0f)) return false;
    deferUpdates();
    clearAlError();
    alDopplerFactor(f);
    if (!alOk()) return false;
    doppler_ = f;
    return true;
}

// A unit of 0.01 metres gives 343.3 / 0.01 = 34330 units per second. Zero, negative and NaN
// factors are refused, as is one so small that the quotient overflows to infinity.
bool AudioDevice::setDistanceFactor(float f) {
    // Metres per unit: OpenAL expresses it as the speed of sound in units per second.
    if (!context_ || !(f > 0.0f) || !std::isfinite(SPEED_OF_SOUND / f)) return false;
    deferUpdates();
    clearAlError();
    alSpeedOfSound(SPEED_OF_SOUND / f);
    if (!alOk()) return false;
    distance_ = f;
    return true;
}

bool AudioDevice::setListenerVector(int param, float x, float y, float z, float* stored) {
    if (!context_) return false;
    deferUpdates();
    clearAlError();
    alListener3f(param, x, y, -z);  // our z runs the other way
    if (!alOk()) return false;
    // Stored only after OpenAL has accepted the vector, and with z not negated, so the getters
    // return what the caller set.
    stored[0] = x;
    stored[1] = y;
    stored[2] = z;
    return true;
}

bool AudioDevice::setListenerPosition(float x, float y, float z) {
    return setListenerVector(AL_POSITION, x, y, z, position_);
}

bool AudioDevice::setListenerVelocity(float x, float y, float z) {
    return setListenerVector(AL_VELOCITY, x, y, z, velocity_);
}

// Like the other getters, this returns the last accepted value, even if it still waits for a
// commit.
bool AudioDevice::getRolloffFactor(float& f) const {
    if (!context_) return false;
    f = rolloff_;
    return true;
}

bool AudioDevice::getDopplerFactor(float& f) const {
    if (!context_) return false;
    f = doppler_;
    return true;
}

bool AudioDevice::getDistanceFactor(float& f) const {
    if (!context_) return false;
    f = distance_;
    return true;
}

bool AudioDevice::getListenerPosition(float& x, float& y, float& z) const {
    if (!context_) return false;
    x = position_[0];
    y = position_[1];
    z = position_[2];
    return true;
}

bool AudioDevice::getListenerVelocity(float& x, float& y, float& z) const {
    if (!context_) return false;
    x = velocity_[0];
    y = velocity_[1];
    z = velocity_[2];
    return true;
}

// Pulls mixed sound out of a loopback device; it fails on a real one. The output is 16-bit stereo,
// so 480 frames need room for 960 values.
bool AudioDevice::render(int16_t* frames, int count) {
    if (!context_ || !loopback_ || count < 0) return false;
    auto fn = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!fn) return false;
    fn(asDevice(device_), frames, count);
    return true;
}

// ---------------------------------------------------------------------------------------------
// SoundBuffer

struct SoundBuffer::SharedData {
    // Held jointly by a sound and its duplicates, and deleted when the last of them lets go.
    ALuint buffer = 0;
    ~SharedData() {
        if (buffer && alcGetCurrentContext()) alDeleteBuffers(1, &buffer);
    }
};

// The failure code is set ahead of each stage, so an early return needs no code of its own:
// REFUSED covers the argument checks, NO_SOURCE everything after them. On those returns the
// unique_ptr destroys the half-built sound, which frees what it had and leaves the registry. On
// success the caller owns the result.
SoundBuffer* SoundBuffer::create(const SoundFormat& format, uint32_t bytes, bool is3D, bool ring,
                                 SoundCreateFailure* why) {
    SoundCreateFailure ignored;
    SoundCreateFailure& failure = why ? *why : ignored;
    failure = SoundCreateFailure::REFUSED;
    AudioDevice& device = AudioDevice::instance();
    if (!device.isOpen() || !formatPlays(format)) return nullptr;
    // OpenAL places only mono buffers in space; a stereo one would play without position or
    // distance.
    if (is3D && format.channels != 1) return nullptr;
    if (bytes < BUFFER_SIZE_MIN || bytes > BUFFER_SIZE_MAX) return nullptr;
    failure = SoundCreateFailure::NO_SOURCE;
    std::unique_ptr<SoundBuffer> b(new SoundBuffer);
    b->format_ = format;
    b->alFormat_ = alFormatOf(format);
    b->size_ = bytes;
    b->is3D_ = is3D;
    b->ring_ = ring;
    if (!b->genSource()) return nullptr;
    if (ring) {
        alGenBuffers(2, b->halves_);
        if (!alOk()) {
            // Zeroed so that the destructor does not delete names that were never generated.
            b->halves_[0] = b->halves_[1] = 0;
            return nullptr;
        }
    } else {
        b->data_ = std::make_shared<SharedData>();
        alGenBuffers(1, &b->data_->buffer);
        if (!alOk()) {
            b->data_->buffer = 0;
            return nullptr;
        }
    }
    if (!b->setupSource()) return nullptr;
    failure = SoundCreateFailure::NONE;
    return b.release();
}

bool SoundBuffer::genSource() {
    clearAlError();
    alGenSources(1, &source_);
    if (!alOk()) {
        source_ = 0;
        return false;
    }
    // Registered only once the source exists, so that close can find it and release it.
    AudioDevice::instance().buffers_.insert(this);
    return true;
}

// Brings a new source to the state held in the members, for create and duplicate alike.
bool SoundBuffer::setupSource() {
    AudioDevice& device = AudioDevice::instance();
    clearAlError();
    alSourcei(source_, AL_LOOPING, AL_FALSE);
    alSourcef(source_, AL_GAIN, 1.0f);
    if (is3D_) {
        alSourcei(source_, AL_SOURCE_RELATIVE, relative_ ? AL_TRUE : AL_FALSE);
        alSourcef(source_, AL_ROLLOFF_FACTOR, device.rolloff_);
        alSourcef(source_, AL_REFERENCE_DISTANCE, minDistance_);
        alSourcef(source_, AL_MAX_DISTANCE, MAX_DISTANCE);
    } else {
        // A flat sound sits on the listener: no direction, no distance.
        alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source_, AL_POSITION, 0, 0, 0);
        alSourcef(source_, AL_ROLLOFF_FACTOR, 0.0f);
    }
    alSource3f(source_, AL_POSITION, position_[0], position_[1], -position_[2]);
    return alOk();
}

SoundBuffer::~SoundBuffer() {
    releaseObjects();
    AudioDevice::instance().buffers_.erase(this);
}

// Called by the destructor and by the device's close, and harmless when repeated because released
// names are zeroed. Without a current context the source has gone with it, and only the name is
// forgotten.
void SoundBuffer::releaseObjects() {
    if (!alcGetCurrentContext()) {
        source_ = 0;
        return;
    }
    if (source_) {
        alSourceStop(source_);
        // Detaches the static buffer or empties the ring's queue. OpenAL refuses to delete a
        // buffer that a source still uses, so this comes before the deletions below.
        alSourcei(source_, AL_BUFFER, 0);
        alDeleteSources(1, &source_);
        source_ = 0;
    }
    if (halves_[0] || halves_[1]) {
        alDeleteBuffers(2, halves_);
        halves_[0] = halves_[1] = 0;
    }
    data_.reset();
    queued_ = 0;
    live_ = false;
}

void SoundBuffer::applyRolloff(float f) {
    if (source_) alSourcef(source_, AL_ROLLOFF_FACTOR, f);
}

// Makes a second source over the same sample data, so both can play at once without another
// upload. Volume, position and minimum distance are not carried over. A ring is refused because
// its halves belong to one queue.
SoundBuffer* SoundBuffer::duplicate() const {
    AudioDevice& device = AudioDevice::instance();
    if (!source_ || ring_ || !data_ || !device.isOpen()) return nullptr;
    std::unique_ptr<SoundBuffer> b(new SoundBuffer);
    b->format_ = format_;
    b->alFormat_ = alFormat_;
    b->size_ = size_;
    b->is3D_ = is3D_;
    b->relative_ = relative_;
    if (!b->genSource()) return nullptr;
    b->data_ = data_;
    if (!b->setupSource()) return nullptr;
    ALint attached = 0;
    alGetSourcei(source_, AL_BUFFER, &attached);
    // Nothing is attached to a sound that has not been written yet, and its duplicate then starts
    // without a buffer too.
    if (attached) alSourcei(b->source_, AL_BUFFER, attached);
    if (!alOk()) return nullptr;
    return b.release();
}

// Removes played buffers from OpenAL's queue and keeps queue_ in step with it. queue_ lists half
// numbers in playing order, with -1 in free slots: {0, 1} with one processed becomes {1, -1}.
void SoundBuffer::unqueueProcessed() {
    ALint processed = 0;
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
    processed = std::min<ALint>(processed, queued_);
    if (processed <= 0) return;
    // Two are enough, since write never queues a half that is already waiting.
    ALuint ids[2];
    alSourceUnqueueBuffers(source_, processed, ids);
    for (int i = processed; i < queued_; ++i) queue_[i - processed] = queue_[i];
    queued_ -= processed;
    for (int i = queued_; i < 2; ++i) queue_[i] = -1;
}

// Static sounds take their whole content at offset 0; rings take one half at a time. Sizes are cut
// to the room there is and then to whole frames, so 1003 bytes of 4-byte frames become 1000.
bool SoundBuffer::write(uint32_t offset, const void* data, uint32_t size) {
    if (!source_ || (size > 0 && !data)) return false;
    const uint32_t block = format_.blockAlign;
    AudioDevice& device = AudioDevice::instance();
    clearAlError();
    if (!ring_) {
        if (offset != 0) return false;
        size = std::min(size, size_);
        size -= size % block;
        if (size == 0) return true;
        // A buffer cannot be refilled while attached, so the source is stopped and detached first.
        // The sound stays stopped afterwards until play is called.
        alSourceStop(source_);
        alSourcei(source_, AL_BUFFER, 0);
        alBufferData(data_->buffer, alFormat_, data, static_cast<ALsizei>(size),
                     static_cast<ALsizei>(format_.samplesPerSec));
        alSourcei(source_, AL_BUFFER, static_cast<ALint>(data_->buffer));
        if (!alOk()) return false;
        device.notifyUpload(*this, 0, data, size);
        return true;
    }
    const uint32_t half = size_ / 2;
    // With a size of 8000 the halves start at 0 and 4000; any other offset is refused.
    int which = offset == 0 ? 0 : (offset == half ? 1 : -1);
    if (which < 0) return false;
    size = std::min(size, half);
    size -= size % block;
    // Played halves must leave the queue first, or the check below would take them for still
    // waiting.
    unqueueProcessed();
    for (int i = 0; i < queued_; ++i) {
        if (queue_[i] == which) return false;  // still waiting to be played
    }
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    // A stopped source counts everything queued on it as played, new buffers too; back in its
    // initial state it counts only what it has really played.
    if (state == AL_STOPPED) alSourceRewind(source_);
    if (size > 0) {
        alBufferData(halves_[which], alFormat_, data, static_cast<ALsizei>(size),
                     static_cast<ALsizei>(format_.samplesPerSec));
        alSourceQueueBuffers(source_, 1, &halves_[which]);
        if (!alOk()) return false;
        queue_[queued_++] = which;
        device.notifyUpload(*this, which, data, size);
    }
    // Restarts a live ring that ran dry before this write. Before play, or after stop, live_ is
    // false and the data only waits in the queue.
    if (live_ && queued_ > 0) {
        ALint state = 0;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING) alSourcePlay(source_);
    }
    return alOk();
}

// For a ring, looping means that it is live and fed by further writes. OpenAL's own looping stays
// off there, as a looping queue never reports a buffer as processed and no half could be refilled.
bool SoundBuffer::play(bool looping) {
    if (!source_) return false;
    clearAlError();
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    if (ring_) {
        live_ = looping;
        if (state == AL_PLAYING) return alOk();
        if (state == AL_STOPPED) unqueueProcessed();  // otherwise the whole queue plays again
        if (queued_ > 0) alSourcePlay(source_);
        return alOk();
    }
    alSourcei(source_, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    // A sound already playing is not started over; only its looping changes.
    if (state != AL_PLAYING) alSourcePlay(source_);
    return alOk();
}

// Pauses rather than stops, so position and queue survive and the next play goes on from there.
bool SoundBuffer::stop() {
    if (!source_) return false;
    clearAlError();
    live_ = false;
    alSourcePause(source_);
    return alOk();
}

// The half being heard is the first one not yet processed: queue {1, 0} with one processed gives
// 0. An empty queue also gives 0.
int SoundBuffer::currentHalf(int& processed, int& queued) const {
    ALint p = 0;
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &p);
    processed = std::clamp<int>(p, 0, queued_);
    queued = queued_;
    if (queued_ == 0) return 0;
    if (processed < queued_) return queue_[processed];
    return queue_[queued_ - 1];  // all played out: the cursor stands at the end of the last
}

bool SoundBuffer::getStatus(uint32_t& status) const {
    if (!source_) return false;
    clearAlError();
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    if (!alOk()) return false;
    status = 0;
    if (ring_) {
        // A live ring that played out its queue has starved, not ended: the next write restarts it.
        if (state == AL_PLAYING || (live_ && state == AL_STOPPED)) status = PLAYING;
        // The ring's source never has AL_LOOPING set, so the flag is taken from live_.
        if (status && live_) status |= LOOPING;
        return true;
    }
    if (state == AL_PLAYING) {
        status = PLAYING;
        ALint looping = 0;
        alGetSourcei(source_, AL_LOOPING, &looping);
        if (looping) status |= LOOPING;
    }
    return alOk();
}

bool SoundBuffer::getCurrentPosition(uint32_t& position) const {
    if (!source_) return false;
    clearAlError();
    if (!ring_) {
        ALint offset = 0;
        alGetSourcei(source_, AL_BYTE_OFFSET, &offset);
        if (!alOk()) return false;
        position = static_cast<uint32_t>(std::max<ALint>(offset, 0));
        return true;
    }
    const uint32_t half = size_ / 2;
    int processed = 0, queued = 0;
    int which = currentHalf(processed, queued);
    uint32_t within = 0;
    if (queued > 0 && processed >= queued) {
        // The last byte of the half, so that the cursor does not spill over into the other one.
        within = half - 1;
    } else if (queued > 0) {
        // The offset counts from the head of the queue, played buffers still in it included.
        ALint offset = 0;
        alGetSourcei(source_, AL_BYTE_OFFSET, &offset);
        int64_t before = 0;
        for (int i = 0; i < processed; ++i) {
            ALint bytes = 0;
            alGetBufferi(halves_[queue_[i]], AL_SIZE, &bytes);
            before += bytes;
        }
        // The source may play on between the two queries, and a stopped one reports offset 0, so
        // the difference can fall outside the half and is clamped.
        within = static_cast<uint32_t>(std::clamp<int64_t>(offset - before, 0, half - 1));
    }
    if (!alOk()) return false;
    // With halves of 4000, queue {1, 0}, one full half processed and an offset of 4500, within is
    // 500 and the position is 500.
    position = static_cast<uint32_t>(which) * half + within;
    return true;
}

bool SoundBuffer::setCurrentPosition(uint32_t position) {
    if (!source_) return false;
    clearAlError();
    if (ring_) {
        if (position != 0) return false;
        // Stopping marks the queued halves as played, so they can be unqueued; the rewind then
        // clears the stopped state. live_ is kept, so the next write starts a live ring again.
        // Success requires that the queue came out empty.
        alSourceStop(source_);
        unqueueProcessed();
        alSourceRewind(source_);
        return alOk() && queued_ == 0;
    }
    // Rounded down to a whole frame, so that playback does not begin in the middle of a sample.
    position -= position % format_.blockAlign;
    alSourcei(source_, AL_BYTE_OFFSET, static_cast<ALint>(std::min(position, size_)));
    return alOk();
}

bool SoundBuffer::setVolume(int volume) {
    if (!source_ || volume < SOUND_VOLUME_MIN || volume > SOUND_VOLUME_MAX) return false;
    clearAlError();
    alSourcef(source_, AL_GAIN, soundGainOf(volume));
    if (!alOk()) return false;
    volume_ = volume;
    return true;
}

bool SoundBuffer::getVolume(int& volume) const {
    if (!source_) return false;
    volume = volume_;
    return true;
}

// Flat sounds are refused, as setupSource pins them to the listener. The change waits for the
// device's commit.
bool SoundBuffer::setPosition(float x, float y, float z) {
    if (!source_ || !is3D_) return false;
    AudioDevice::instance().deferUpdates();
    clearAlError();
    alSource3f(source_, AL_POSITION, x, y, -z);
    if (!alOk()) return false;
    position_[0] = x;
    position_[1] = y;
    position_[2] = z;
    return true;
}

bool SoundBuffer::getPosition(float& x, float& y, float& z) const {
    if (!source_ || !is3D_) return false;
    x = position_[0];
    y = position_[1];
    z = position_[2];
    return true;
}

// Sets the distance within which the sound plays at full gain. It must be positive and finite; NaN
// fails the first comparison.
bool SoundBuffer::setMinDistance(float d) {
    if (!source_ || !is3D_ || !(d > 0.0f) || !std::isfinite(d)) return false;
    AudioDevice::instance().deferUpdates();
    clearAlError();
    alSourcef(source_, AL_REFERENCE_DISTANCE, d);
    if (!alOk()) return false;
    minDistance_ = d;
    return true;
}

bool SoundBuffer::getMinDistance(float& d) const {
    if (!source_ || !is3D_) return false;
    d = minDistance_;
    return true;
}

// When on, the position is taken as an offset from the listener, so the sound travels with it.
bool SoundBuffer::setListenerRelative(bool on) {
    if (!source_ || !is3D_) return false;
    AudioDevice::instance().deferUpdates();
    clearAlError();
    alSourcei(source_, AL_SOURCE_RELATIVE, on ? AL_TRUE : AL_FALSE);
    if (!alOk()) return false;
    relative_ = on;
    return true;
}

}  // namespace Platform
