#pragma once
// The game's one sound player. Every sound is named by a nine-digit id (data/sound/2d/<id>.ogg for
// flat sounds, data/sound/3d/<id>.ogg for positioned ones) and a class that decides how it plays, is
// cached and which option switches it:
//   0        the background music, one at a time                    music, music_vol
//   1 to 3   flat interface and weather sounds, one per id           back_sound, back_sound_vol
//   4, 7, 8  3D sounds at a character, several instances per id      char_sound, char_sound_vol
//   5        3D ambient loops of the sound areas, three slots         back_sound, back_sound_vol
//   6        3D sound at a character, one instance per id             char_sound, char_sound_vol
//
// Callers never hold a GSound: plays answer with a SoundHandle (slot and serial) and act through it.
// A slot's serial moves on whenever its sound is handed to another request or deleted, so a stale
// handle does nothing rather than silence someone else's sound or touch a freed one.
//
//   SoundHandle h = SoundManager::instance().playAtActor(8, 530000101, &actor, true);
//   ...
//   SoundManager::instance().stop(h);
//
// Main thread only.
#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "imbrel/world/soundarea.h"
#include "imbrel/world/soundtable.h"
#include "vantrel/sound/vsound.h"

struct SoundHandle {
    int32_t slot = -1;
    uint32_t serial = 0;
    bool empty() const { return slot < 0; }
    friend bool operator==(const SoundHandle&, const SoundHandle&) = default;
};

struct SoundPoint {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// What the manager asks of a character (the actor work implements it).
class SoundActor {
public:
    virtual ~SoundActor() = default;
    virtual SoundPoint soundPosition() const = 0;
    virtual int speciesIndex() const = 0;
    virtual bool isLocalPlayer() const = 0;
};

// The output: the engine's device and GSound::create by default; tests put a recording stand-in here.
class SoundBackend {
public:
    virtual ~SoundBackend() = default;
    // Opens and starts the output; false leaves the manager silent.
    virtual bool open();
    virtual void close();
    virtual bool deviceOpen() const;
    virtual Vantrel::GSound* create(int id, int flags, const char* prefix, Vantrel::SoundLoadFailure* why);
    virtual void setListener(float rolloff, float doppler);
    virtual void setListenerPosition(const SoundPoint& p);
    // Services streamed sounds and commits the deferred listener and 3D settings.
    virtual void service();
};

// The game around the manager. The main game installs TerrainSoundWorld (the terrain window and the
// local player's actor); until then EmptySoundWorld answers.
class SoundWorld {
public:
    virtual ~SoundWorld() = default;
    virtual const SoundActor* localPlayer() const = 0;
    // Bounding radius of a species from the character data tables.
    virtual float speciesRadius(int species) const = 0;
    // The sound cell under world (x, z); null without a centre block.
    virtual const SoundAreaCell* soundCellAt(float x, float z) const = 0;
    virtual const SoundTable& tables() const = 0;
    virtual uint32_t gameSecond() const = 0;
    // Real milliseconds of the game clock's last tick.
    virtual uint32_t lastElapsedMs() const = 0;
};

// No world loaded: no local player, no terrain, radius 0; the global game clock and sound tables.
class EmptySoundWorld : public SoundWorld {
public:
    const SoundActor* localPlayer() const override { return nullptr; }
    float speciesRadius(int) const override { return 0.0f; }
    const SoundAreaCell* soundCellAt(float, float) const override { return nullptr; }
    const SoundTable& tables() const override;
    uint32_t gameSecond() const override;
    uint32_t lastElapsedMs() const override;
};

// The six sound options (1 on, 2 off; volumes 0 to 100). The session's option settings implement
// it (OptionSoundOptions); until they are installed DefaultSoundOptions answers.
class SoundOptions {
public:
    virtual ~SoundOptions() = default;
    virtual int music() const = 0;
    virtual int musicVolume() const = 0;
    virtual int backSound() const = 0;
    virtual int backSoundVolume() const = 0;
    virtual int charSound() const = 0;
    virtual int charSoundVolume() const = 0;
};

// Everything on at full volume.
class DefaultSoundOptions : public SoundOptions {
public:
    int music() const override { return 1; }
    int musicVolume() const override { return 100; }
    int backSound() const override { return 1; }
    int backSoundVolume() const override { return 100; }
    int charSound() const override { return 1; }
    int charSoundVolume() const override { return 100; }
};

class TerrainManager;

// The world of the main game: sound cells from the terrain window, the local player's actor (none
// before the player enters the world: nothing is heard) and the species radii of the character data.
// Either of the last two can be replaced.
class TerrainSoundWorld final : public SoundWorld {
public:
    explicit TerrainSoundWorld(const TerrainManager* terrain) : terrain_(terrain) {}
    const SoundAreaCell* soundCellAt(float x, float z) const override;
    const SoundActor* localPlayer() const override;
    float speciesRadius(int species) const override;
    // The global sound tables and game clock.
    const SoundTable& tables() const override;
    uint32_t gameSecond() const override;
    uint32_t lastElapsedMs() const override;
    void setLocalPlayer(const SoundActor* player) { player_ = player; }
    void setSpeciesRadius(float (*radius)(int species)) { radius_ = radius; }

private:
    const TerrainManager* terrain_;
    const SoundActor* player_ = nullptr;
    float (*radius_)(int) = nullptr;
};

class SoundManager {
public:
    static constexpr float RANGE_FACTOR = 10.0f;
    static constexpr float LOCAL_RANGE = 100.0f;
    static constexpr uint32_t STEP_MS = 500;
    static constexpr uint32_t IDLE_MS = 40000;
    static constexpr uint32_t IDLE_SINGLE_3D_MS = 300000;
    static constexpr int AMBIENT_SLOTS = 3;

    // Built on first use with the engine's output, the global world and the defaults above; install()
    // points it at the real world and options once they exist.
    static SoundManager& instance();
    // The instance when it has been built, else null (never builds it).
    static SoundManager* existing();
    // Null keeps the current one.
    void install(SoundWorld* world, SoundOptions* options);

    // Null arguments: the defaults. Opens the backend; a failed open leaves a silent manager.
    SoundManager(SoundBackend* backend, SoundWorld* world, SoundOptions* options);
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // Class 0: the music's handle. Classes 1 to 3: an empty handle.
    SoundHandle play2D(int soundClass, int id, bool loop);
    SoundHandle playAtActor(int soundClass, int id, const SoundActor* actor, bool loop);
    SoundHandle playAtPosition(int soundClass, int id, const SoundPoint& point, float distance, bool loop);
    void stop(int soundClass, int id);
    void stopAll();

    // Act only on the sound the handle was given for; a stale handle does nothing (false).
    bool stop(const SoundHandle& h);
    bool setPosition(const SoundHandle& h, const SoundPoint& p);
    bool isPlaying(const SoundHandle& h);
    // The sound behind a live handle, for inspection; never keep it.
    Vantrel::GSound* soundOf(const SoundHandle& h) const;

    void update();
    bool applyMusicOption();
    bool applyAmbientOption();
    bool applyEffectOption();
    // The area step; `onlyWhenMoved` skips it while the local player stays within 2 units on each axis.
    void areaStep(bool onlyWhenMoved);

    // State, read by tests and the debug overlay.
    float musicFade() const { return musicFade_; }
    bool fading() const { return fading_; }
    bool musicIsLoop() const { return musicIsLoop_; }
    SoundHandle music() const { return handleOf(music_); }
    SoundPoint listenerPosition() const { return listenerPos_; }
    bool hasFailed(int id) const { return failedIds_.count(id) != 0; }
    size_t liveSounds() const;
    size_t instancesOf(int id) const;
    int ambientSlotsUsed() const;
    bool opened() const { return opened_; }

    // Internal steps, public for the option appliers and tests.
    void stopMusic();
    void stopAmbient();
    void stop3D();
    void releaseIdle();
    void fadeOutMusic(int id);
    void musicFadeStep();

private:
    struct Slot {
        std::unique_ptr<Vantrel::GSound> sound;
        uint32_t serial = 1;
    };

    bool live() const;
    Vantrel::GSound* at(int slot) const;
    SoundHandle handleOf(int slot) const;
    // Hands the slot's sound to a new request: old handles go stale.
    SoundHandle reissue(int slot);
    int adopt(Vantrel::GSound* sound);
    // A new sound at its volume, started and kept: its slot, or -1 (the sound deleted) when it
    // would not play.
    int startInSlot(Vantrel::GSound* sound, float volume, bool loop);
    void deleteSlot(int& slot);
    // Creates a sound; a missing or undecodable file enters failedIds_, no free source does not.
    Vantrel::GSound* makeSound(int id, bool is3D);
    void place(Vantrel::GSound* s, const SoundPoint& p, bool relative, float minDistance);
    void releaseIdleIn(std::map<int, int>& cache, uint32_t now, uint32_t limit);
    const SoundActor* localActor() const;

    std::unique_ptr<SoundBackend> ownBackend_;
    EmptySoundWorld defaultWorld_;
    DefaultSoundOptions defaultOptions_;
    SoundBackend* backend_;
    SoundWorld* world_;
    SoundOptions* options_;
    bool opened_ = false;

    std::vector<Slot> slots_;
    std::vector<int> freeSlots_;

    SoundPoint listenerPos_;
    uint8_t musicArea_ = 0;
    std::array<uint8_t, 2> loopAreas_{};
    std::array<uint8_t, 3> ambientAreas_{};
    bool musicIsLoop_ = false;
    float musicFade_ = 1.0f;
    bool fading_ = false;
    int fadeId_ = 0;
    uint32_t msAccumulator_ = 0;
    int music_ = -1;
    std::array<int, AMBIENT_SLOTS> ambientSlots_{-1, -1, -1};
    std::map<int, int> sounds2D_;
    std::map<int, int> sounds3D_;
    std::map<int, std::vector<int>> multiSounds3D_;
    std::set<int> failedIds_;
    float musicVolume_ = 1.0f, ambientVolume_ = 1.0f, charVolume_ = 1.0f;
    bool musicOn_ = false, ambientOn_ = false, charSoundOn_ = false;
};
