#pragma once
// Our sound output over OpenAL Soft, shaped like the buffer model the engine's sound code was written
// for: one output device with a mixing format, a listener whose settings are deferred until a commit,
// and sound buffers that each own one OpenAL source.
//
// A buffer is either static (one block of sound played whole, once or looping) or a ring of two
// halves that a decoder refills while it plays; the ring's halves are two OpenAL buffers queued on
// the source, so only decoded bytes are ever queued. Positions and velocities are given in the
// engine's left-handed frame (x right, y up, z forward) and converted to OpenAL's right-handed one.
// Volumes are integer hundredths of a decibel, -10000 (silence) to 0 (full), and read back exactly.
//
// Everything here runs on the main thread, except that tests may render the loopback device.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace Platform {

// A PCM format in the layout of a WAV file's "fmt " chunk.
struct SoundFormat {
    uint16_t formatTag = 1;  // 1: integer PCM; nothing else plays
    uint16_t channels = 2;
    uint32_t samplesPerSec = 22050;
    uint32_t avgBytesPerSec = 88200;
    uint16_t blockAlign = 4;
    uint16_t bitsPerSample = 16;
};

// Volume limits, hundredths of a decibel.
constexpr int SOUND_VOLUME_MIN = -10000;
constexpr int SOUND_VOLUME_MAX = 0;

// The linear gain of a volume: 10^(mB / 2000), and 0 at the minimum.
float soundGainOf(int volume);

class SoundBuffer;

// Why SoundBuffer::create gave no buffer: a request that can never play, or OpenAL out of sources
// (or buffer names) for now, which a later request may find again.
enum class SoundCreateFailure {
    NONE,
    REFUSED,
    NO_SOURCE,
};

// The steps of opening the output, in order; open() returns the first that failed.
enum class AudioOpenStep {
    NONE,      // opened
    DEVICE,    // the output device (or the loopback renderer) could not be opened
    CONTEXT,   // no mixing context at the requested rate
    CURRENT,   // the context could not be made current
    MIXING,    // the distance model was refused
    LISTENER,  // the listener could not be set up
};

class AudioDevice {
public:
    static AudioDevice& instance();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Opens the default output device (or the loopback renderer, see useLoopbackForTest) mixing
    // 16-bit stereo at `frequency`. Whatever was open is closed first. On failure everything that
    // was made is released again.
    AudioOpenStep open(int frequency);
    // Releases every buffer's OpenAL objects (the buffers stay as empty shells that refuse every
    // call), the context and the device.
    void close();
    bool isOpen() const { return device_ != nullptr; }

    // The mixer running or paused ("playing" the output). A loopback device only records it.
    bool resume();
    bool pause();
    bool isRunning() const { return running_; }

    // Master volume on the listener, hundredths of a decibel; outside [-10000, 0] is refused.
    bool setMasterVolume(int volume);
    bool getMasterVolume(int& volume) const;

    // Listener settings. Setters are deferred: they take effect at commit(). The rolloff factor is
    // kept here and given to every 3D source (OpenAL keeps it per source). Factors outside [0, 10]
    // and a distance factor of 0 or less are refused.
    bool setRolloffFactor(float f);
    bool setDopplerFactor(float f);
    bool setDistanceFactor(float f);
    bool setListenerPosition(float x, float y, float z);
    bool setListenerVelocity(float x, float y, float z);
    bool getRolloffFactor(float& f) const;
    bool getDopplerFactor(float& f) const;
    bool getDistanceFactor(float& f) const;
    bool getListenerPosition(float& x, float& y, float& z) const;
    bool getListenerVelocity(float& x, float& y, float& z) const;
    bool commit();
    // Opens a deferral if none is open (3D buffer setters use it too).
    void deferUpdates();
    bool hasDeferredUpdates() const { return deferred_; }

    // Test support. The loopback renderer mixes only when render() asks for frames (16-bit stereo
    // interleaved), with no real-time thread. A device name makes open() use that device.
    static void useLoopbackForTest(bool on);
    static void setDeviceNameForTest(const std::string& name);
    bool render(int16_t* frames, int count);
    int frequency() const { return frequency_; }
    // Every upload of sound bytes into a buffer (static fill or one ring half), while set.
    using UploadHook =
        std::function<void(const SoundBuffer& buffer, int half, const void* data, uint32_t bytes)>;
    static void setUploadHookForTest(UploadHook hook);

private:
    friend class SoundBuffer;
    AudioDevice() = default;
    ~AudioDevice();
    void notifyUpload(const SoundBuffer& buffer, int half, const void* data, uint32_t bytes);
    bool setListenerVector(int param, float x, float y, float z, float* stored);

    void* device_ = nullptr;   // ALCdevice
    void* context_ = nullptr;  // ALCcontext
    bool loopback_ = false;
    bool running_ = false;
    bool deferred_ = false;
    int frequency_ = 0;
    int masterVolume_ = 0;
    float rolloff_ = 1.0f;
    float doppler_ = 1.0f;
    float distance_ = 1.0f;
    float position_[3] = {0, 0, 0};
    float velocity_[3] = {0, 0, 0};
    std::set<SoundBuffer*> buffers_;
};

class SoundBuffer {
public:
    // Status bits.
    static constexpr uint32_t PLAYING = 1;
    static constexpr uint32_t LOOPING = 4;

    // A buffer for `bytes` of sound in `format`, 3D (mono only) or not. A ring has two halves of
    // bytes / 2 each. Null without a device, for a format that cannot play (not PCM, not 8 or 16 bits,
    // not 1 or 2 channels, a rate outside 100 to 200000, a block size that does not match), for a
    // stereo 3D buffer, for fewer than 4 bytes or more than 0x0FFFFFFF, or when OpenAL refuses.
    // `why`, when given, says which.
    static SoundBuffer* create(const SoundFormat& format, uint32_t bytes, bool is3D, bool ring,
                               SoundCreateFailure* why = nullptr);
    ~SoundBuffer();
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    // A second buffer on a new source sharing this one's sound data (freed with the last of them).
    // Rings are not shared: their halves are refilled under the source that plays them.
    SoundBuffer* duplicate() const;
    // This buffer when it is 3D, else null.
    SoundBuffer* query3D() { return is3D_ ? this : nullptr; }

    // Writes `size` bytes (at most what the block holds, cut to whole samples) at `offset`. A static
    // buffer takes offset 0. A ring takes offset 0 (first half) or half the size (second half); the
    // half is uploaded and queued behind what plays, and zero bytes queue nothing. A live ring whose
    // source starved (played out everything queued) is restarted.
    bool write(uint32_t offset, const void* data, uint32_t size);

    // Plays from the current position; a source already playing is not restarted, only its
    // looping changes. For a ring, `looping` keeps it live (refilled and restarted when starved);
    // without it the ring plays out what is queued and stops.
    bool play(bool looping);
    // Pauses where it is.
    bool stop();
    // PLAYING while the source plays (a live ring that starved still counts); LOOPING with it.
    bool getStatus(uint32_t& status) const;
    // Byte position of the play cursor in the whole buffer (a ring counts its halves in order).
    bool getCurrentPosition(uint32_t& position) const;
    // Moves the play cursor without stopping. A ring only takes 0: its queue is dropped and the
    // next write refills it from the first half.
    bool setCurrentPosition(uint32_t position);
    bool setVolume(int volume);
    bool getVolume(int& volume) const;

    // 3D buffers only; deferred like the listener. Minimum distance must be > 0.
    bool setPosition(float x, float y, float z);
    bool getPosition(float& x, float& y, float& z) const;
    bool setMinDistance(float d);
    bool getMinDistance(float& d) const;
    // 3D buffers only, deferred: the position is taken relative to the listener (a source at
    // (0, 0, 0) stays on the listener wherever it moves) or, by default, in the world.
    bool setListenerRelative(bool on);
    bool isListenerRelative() const { return relative_; }

    uint32_t size() const { return size_; }
    bool isRing() const { return ring_; }
    bool is3D() const { return is3D_; }
    bool isAlive() const { return source_ != 0; }
    const SoundFormat& format() const { return format_; }
    unsigned sourceId() const { return source_; }  // tests read OpenAL state through it

private:
    struct SharedData;
    friend class AudioDevice;
    SoundBuffer() = default;
    // An OpenAL source of its own, listed with the device (which releases it on close); false when
    // the device has no source left.
    bool genSource();
    bool setupSource();
    void releaseObjects();
    void applyRolloff(float f);
    int currentHalf(int& processed, int& queued) const;
    void unqueueProcessed();

    SoundFormat format_;
    int alFormat_ = 0;
    uint32_t size_ = 0;
    bool is3D_ = false;
    bool ring_ = false;
    unsigned source_ = 0;
    std::shared_ptr<SharedData> data_;  // the static buffer's block, shared by duplicates
    unsigned halves_[2] = {0, 0};
    int queue_[2] = {-1, -1};  // halves in queue order
    int queued_ = 0;
    bool live_ = false;  // ring: play(true) given and not stopped
    int volume_ = 0;
    float minDistance_ = 1.0f;
    float position_[3] = {0, 0, 0};
    bool relative_ = false;
};

}  // namespace Platform
