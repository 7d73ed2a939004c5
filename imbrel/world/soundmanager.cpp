/*
 * Plays music, flat sounds, ambient loops and actor sounds through a backend, and chooses music
 * and ambience from the sound cell under the local player. The sounds live in one slot table; the
 * music index, the ambient slots and the per-id caches refer to it by slot number, and callers get
 * handles that go stale when a slot is freed or its sound is played anew for someone else. Each
 * frame, update compares the player's cell with the remembered areas, services the engine and, at
 * a slower step, frees idle sounds and advances the music fade. Playing needs an open device.
 */
#include "imbrel/world/soundmanager.h"

#include <algorithm>
#include <cmath>

#include "imbrel/character/actor.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/chardata.h"
#include "imbrel/world/gameclock.h"
#include "imbrel/world/interfacesound.h"
#include "imbrel/world/terrainmanager.h"
#include "platform/pclock.h"

using Vantrel::GSound;

// ---------------------------------------------------------------------------------------------
// The engine's output

bool SoundBackend::open() {
    return Vantrel::initialize() && Vantrel::playGlobal();
}

void SoundBackend::close() {
    // The global stop needs a device, but finalize runs either way, so this also works after the
    // device has gone.
    if (Vantrel::soundDevice()) Vantrel::stopGlobal();
    Vantrel::finalize();
}

bool SoundBackend::deviceOpen() const {
    return Vantrel::soundDevice() != nullptr;
}

GSound* SoundBackend::create(int id, int flags, const char* prefix, Vantrel::SoundLoadFailure* why) {
    return GSound::create(id, flags, prefix, why);
}

void SoundBackend::setListener(float rolloff, float doppler) {
    Vantrel::setRolloffFactor(rolloff);
    Vantrel::setDopplerFactor(doppler);
}

void SoundBackend::setListenerPosition(const SoundPoint& p) {
    Vantrel::setListenerPosition(p.x, p.y, p.z);
}

void SoundBackend::service() {
    Vantrel::updateSounds();
    Vantrel::commitDeferredSettings();
}

const SoundTable& EmptySoundWorld::tables() const {
    return soundTable;
}

uint32_t EmptySoundWorld::gameSecond() const {
    return gameClock.second_;
}

uint32_t EmptySoundWorld::lastElapsedMs() const {
    return gameClock.lastElapsed_;
}

const SoundTable& TerrainSoundWorld::tables() const {
    return soundTable;
}

uint32_t TerrainSoundWorld::gameSecond() const {
    return gameClock.second_;
}

uint32_t TerrainSoundWorld::lastElapsedMs() const {
    return gameClock.lastElapsed_;
}

// ---------------------------------------------------------------------------------------------
// Slots

namespace {
SoundManager* builtSoundManager = nullptr;

// Notices and screens play their flat sounds through this once the manager exists.
class ManagerInterfaceSound : public InterfaceSound {
public:
    void play2D(int soundClass, uint32_t id) override {
        SoundManager::instance().play2D(soundClass, static_cast<int>(id), false);
    }
};
}  // namespace

// The first call builds the manager, which opens the audio output, and then routes the interface's
// flat sounds to it. A manager constructed directly is not registered here, so it does not take
// over those sounds.
SoundManager& SoundManager::instance() {
    static SoundManager manager(nullptr, nullptr, nullptr);
    static ManagerInterfaceSound interfaceSide;
    if (!builtSoundManager) {
        builtSoundManager = &manager;
        setInterfaceSound(&interfaceSide);
    }
    return manager;
}

// Null until instance() has run and again once that manager is destroyed, so a caller can ask
// without starting the audio output.
SoundManager* SoundManager::existing() {
    return builtSoundManager;
}

// A player set on this world takes precedence over the one found through the current actor world.
const SoundActor* TerrainSoundWorld::localPlayer() const {
    if (player_) return player_;
    return localActor(ActorWorld::current().playerData());
}

// An unknown species has radius 0, which gives its actors a hearing range of 0: playAtActor then
// drops their sounds unless they stand exactly at the listener's x and z.
float TerrainSoundWorld::speciesRadius(int species) const {
    if (radius_) return radius_(species);
    const CharacterDataTable::Species* entry = CharacterDataTable::instance().species(species);
    return entry ? entry->radius : 0.0f;
}

const SoundAreaCell* TerrainSoundWorld::soundCellAt(float x, float z) const {
    return terrain_ ? terrain_->soundCellAt(x, z) : nullptr;
}

// Null keeps the current world or options. The manager holds plain pointers, so what is installed
// must outlive its use here. The new options take effect when the apply methods are next called.
void SoundManager::install(SoundWorld* world, SoundOptions* options) {
    if (world) world_ = world;
    if (options) options_ = options;
}

SoundManager::SoundManager(SoundBackend* backend, SoundWorld* world, SoundOptions* options) {
    if (!backend) {
        ownBackend_ = std::make_unique<SoundBackend>();
        backend = ownBackend_.get();
    }
    backend_ = backend;
    world_ = world ? world : &defaultWorld_;
    options_ = options ? options : &defaultOptions_;
    // Set before the options are applied, because those methods return at once while live() is
    // false. When opening fails, the manager stays usable but silent.
    opened_ = backend_->open();
    if (!opened_) return;
    // A Doppler factor of 0 keeps movement from shifting the pitch.
    backend_->setListener(6.0f, 0.0f);
    applyMusicOption();
    applyAmbientOption();
    applyEffectOption();
    backend_->setListenerPosition(SoundPoint{});
}

SoundManager::~SoundManager() {
    if (builtSoundManager == this) {
        builtSoundManager = nullptr;
        setInterfaceSound(nullptr);
    }
    // The sounds are stopped and deleted before the backend closes, while their device still
    // exists.
    for (Slot& s : slots_) {
        if (s.sound) s.sound->stop(true);
        s.sound.reset();
    }
    slots_.clear();
    sounds2D_.clear();
    sounds3D_.clear();
    multiSounds3D_.clear();
    failedIds_.clear();
    if (opened_) backend_->close();
}

bool SoundManager::live() const {
    return opened_ && backend_->deviceOpen();
}

// Null for -1, for an index past the table and for a freed slot, so callers can pass a slot number
// without checking it first.
GSound* SoundManager::at(int slot) const {
    if (slot < 0 || static_cast<size_t>(slot) >= slots_.size()) return nullptr;
    return slots_[static_cast<size_t>(slot)].sound.get();
}

SoundHandle SoundManager::handleOf(int slot) const {
    if (!at(slot)) return {};
    return SoundHandle{slot, slots_[static_cast<size_t>(slot)].serial};
}

// Hands a cached sound to a new caller. Raising the serial makes earlier handles stale: after a
// handle with slot 3, serial 5, the reissued one has serial 6, and the first holder can no longer
// stop or move the sound.
SoundHandle SoundManager::reissue(int slot) {
    if (!at(slot)) return {};
    ++slots_[static_cast<size_t>(slot)].serial;
    return handleOf(slot);
}

// Takes ownership of the sound and reuses the most recently freed slot before growing the table.
// The serial needs no change here, since deleteSlot already raised it.
int SoundManager::adopt(GSound* sound) {
    int slot;
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        slot = static_cast<int>(slots_.size());
        slots_.emplace_back();
    }
    slots_[static_cast<size_t>(slot)].sound.reset(sound);
    return slot;
}

// Takes ownership in every case: a sound that will not play is deleted and -1 returned, so the
// caller must not touch the pointer after a failure.
int SoundManager::startInSlot(GSound* sound, float volume, bool loop) {
    sound->setVolume(volume);
    if (!sound->play(loop)) {
        delete sound;
        return -1;
    }
    return adopt(sound);
}

// Frees the sound and sets the caller's own slot variable to -1, so that variable cannot point at
// whatever uses the slot next. A copy of the number held elsewhere is not changed: entries in the
// caches have to be erased together with the slot. Passing -1 is harmless.
void SoundManager::deleteSlot(int& slot) {
    GSound* s = at(slot);
    if (s) {
        s->stop(true);
        Slot& entry = slots_[static_cast<size_t>(slot)];
        entry.sound.reset();
        ++entry.serial;
        freeSlots_.push_back(slot);
    }
    slot = -1;
}

// Null unless the slot is filled and its serial still matches, which is how a handle to a replaced
// or freed sound is refused.
GSound* SoundManager::soundOf(const SoundHandle& h) const {
    GSound* s = at(h.slot);
    if (!s || slots_[static_cast<size_t>(h.slot)].serial != h.serial) return nullptr;
    return s;
}

bool SoundManager::stop(const SoundHandle& h) {
    GSound* s = soundOf(h);
    return s && s->stop(true);
}

bool SoundManager::setPosition(const SoundHandle& h, const SoundPoint& p) {
    GSound* s = soundOf(h);
    return s && s->setPosition(p.x, p.y, p.z);
}

bool SoundManager::isPlaying(const SoundHandle& h) {
    GSound* s = soundOf(h);
    return s && s->isPlaying();
}

// Counts loaded sounds, including those that have stopped but are kept in a cache for reuse.
size_t SoundManager::liveSounds() const {
    return static_cast<size_t>(
        std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.sound != nullptr; }));
}

size_t SoundManager::instancesOf(int id) const {
    // Looked up with find, since indexing would add an empty list for an id that was never played.
    auto it = multiSounds3D_.find(id);
    return it == multiSounds3D_.end() ? 0 : it->second.size();
}

int SoundManager::ambientSlotsUsed() const {
    return static_cast<int>(std::count_if(ambientSlots_.begin(), ambientSlots_.end(),
                                          [this](int s) { return at(s) != nullptr; }));
}

// ---------------------------------------------------------------------------------------------
// Playing

GSound* SoundManager::makeSound(int id, bool is3D) {
    // An id whose load failed is refused at once, so a missing file is not tried again at each
    // request. The set is keyed by id alone, for flat and 3D sounds together.
    if (failedIds_.count(id)) return nullptr;
    Vantrel::SoundLoadFailure why = Vantrel::SoundLoadFailure::NONE;
    int flags = GSound::FLAG_OGG | (is3D ? GSound::FLAG_3D : 0);
    GSound* s = backend_->create(id, flags, is3D ? "data/sound/3d/" : "data/sound/2d/", &why);
    // A device out of sources fails this request only; the file itself may be fine.
    if (!s && why != Vantrel::SoundLoadFailure::NO_SOURCE) failedIds_.insert(id);
    return s;
}

void SoundManager::place(GSound* s, const SoundPoint& p, bool relative, float minDistance) {
    // The local player's own sounds ride on the listener, so a loop keeps its level while the
    // player moves; everyone else's stay where they started.
    s->setListenerRelative(relative);
    if (relative) {
        s->setPosition(0.0f, 0.0f, 0.0f);
    } else {
        s->setPosition(p.x, p.y, p.z);
    }
    // Zero means keep the distance the sound already has.
    if (minDistance > 0.0f) s->setMinDistance(minDistance);
}

// Class 0 is the single music piece; classes 1 to 3 are flat sounds cached one per id, played at
// the ambient volume. The flat sounds give back an empty handle even when they play, so an empty
// result does not mean failure for them.
SoundHandle SoundManager::play2D(int soundClass, int id, bool loop) {
    if (!live() || id == 0) return {};
    if (soundClass == 0) {
        if (!musicOn_) return {};
        // The old piece goes before the new one is loaded, so a request that fails leaves silence.
        deleteSlot(music_);
        musicIsLoop_ = false;
        if (failedIds_.count(id)) return {};
        GSound* s = makeSound(id, false);
        // A new piece starts at full level and cancels a fade that was running for the previous
        // one.
        musicFade_ = 1.0f;
        fading_ = false;
        fadeId_ = 0;
        if (!s) return {};
        music_ = startInSlot(s, musicVolume_, loop);
        return handleOf(music_);
    }
    if (soundClass >= 1 && soundClass <= 3) {
        if (!ambientOn_) return {};
        auto it = sounds2D_.find(id);
        if (it != sounds2D_.end()) {
            GSound* s = at(it->second);
            // Each cache entry has a live sound, because releaseIdleIn erases the entry together
            // with its slot. A repeated request restarts that one sound and does not overlap it.
            s->rewind();
            s->setVolume(ambientVolume_);
            if (!s->play(loop)) s->stop(true);
            return {};
        }
        GSound* s = makeSound(id, false);
        if (!s) return {};
        const int slot = startInSlot(s, ambientVolume_, loop);
        if (slot >= 0) sounds2D_[id] = slot;
    }
    return {};
}

const SoundActor* SoundManager::localActor() const {
    return world_->localPlayer();
}

// Class 6 keeps one sound per id, which moves to whichever actor plays it last. Classes 4, 7 and 8
// keep a list per id, so several actors can be heard at once. The local player is heard at the
// listener itself; another actor beyond its range gets no sound at all.
SoundHandle SoundManager::playAtActor(int soundClass, int id, const SoundActor* actor, bool loop) {
    if (!live() || id == 0 || !actor) return {};
    const SoundActor* local = localActor();
    if (!local) return {};
    const bool isLocal = actor == local || actor->isLocalPlayer();
    SoundPoint pos = listenerPos_;
    float range = LOCAL_RANGE;
    if (!isLocal) {
        pos = actor->soundPosition();
        range = RANGE_FACTOR * world_->speciesRadius(actor->speciesIndex());
        // Measured on the ground plane in squares, so height does not count: with range 50,
        // offsets 30 and 40 give 2500, which is still within range.
        float dx = listenerPos_.x - pos.x;
        float dz = listenerPos_.z - pos.z;
        if (dx * dx + dz * dz > range * range) return {};
    }
    const float minDistance = range * 0.7f;
    if (soundClass == 6) {
        if (!charSoundOn_) return {};
        auto it = sounds3D_.find(id);
        if (it != sounds3D_.end()) {
            GSound* s = at(it->second);
            place(s, pos, isLocal, 0.0f);
            s->rewind();
            s->setVolume(charVolume_);
            s->play(loop);
            // The sound may have been playing for another actor, whose handle must not steer it
            // any more.
            return reissue(it->second);
        }
        GSound* s = makeSound(id, true);
        if (!s) return {};
        place(s, pos, isLocal, minDistance);
        const int slot = startInSlot(s, charVolume_, loop);
        if (slot < 0) return {};
        sounds3D_[id] = slot;
        return handleOf(slot);
    }
    if (soundClass == 4 || soundClass == 7 || soundClass == 8) {
        if (!charSoundOn_) return {};
        std::vector<int>& list = multiSounds3D_[id];
        for (int slot : list) {
            GSound* s = at(slot);
            // An instance still playing is left alone; the first finished one is reused, and a new
            // one is loaded when none is free.
            if (!s || s->isPlaying()) continue;
            place(s, pos, isLocal, minDistance);
            s->rewind();
            s->setVolume(charVolume_);
            s->play(loop);
            return reissue(slot);
        }
        GSound* s = makeSound(id, true);
        if (!s) return {};
        place(s, pos, isLocal, minDistance);
        const int slot = startInSlot(s, charVolume_, loop);
        if (slot < 0) return {};
        list.push_back(slot);
        return handleOf(slot);
    }
    return {};
}

// Starts an ambient loop of class 5 in one of the fixed ambient slots. An id that already holds a
// slot is moved and played as a loop again, so it never takes a second slot, and its earlier
// handle stays valid. With all slots taken the request is dropped.
SoundHandle SoundManager::playAtPosition(int soundClass, int id, const SoundPoint& point, float distance,
                                         bool loop) {
    (void)loop;  // ambient loops always loop
    if (!live() || id == 0 || soundClass != 5 || !ambientOn_) return {};
    for (int slot : ambientSlots_) {
        GSound* s = at(slot);
        if (!s || s->getId() != id) continue;
        place(s, point, false, distance * 0.7f);
        s->setVolume(ambientVolume_);
        s->play(true);
        return handleOf(slot);
    }
    for (int& slot : ambientSlots_) {
        if (at(slot)) continue;
        GSound* s = makeSound(id, true);
        if (!s) return {};
        place(s, point, false, distance * 0.7f);
        const int started = startInSlot(s, ambientVolume_, true);
        if (started < 0) return {};
        slot = started;
        return handleOf(slot);
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Stopping and releasing

void SoundManager::stop(int soundClass, int id) {
    if (!live() || id == 0) return;
    if (soundClass == 0) {
        GSound* m = at(music_);
        if (m && m->getId() == id) {
            deleteSlot(music_);
            musicIsLoop_ = false;
        }
    } else if (soundClass >= 1 && soundClass <= 3) {
        auto it = sounds2D_.find(id);
        if (it != sounds2D_.end()) at(it->second)->stop(true);
    } else if (soundClass == 5) {
        for (int slot : ambientSlots_) {
            GSound* s = at(slot);
            // Played on without the loop flag: it ends with its current pass, and the idle step
            // frees the slot afterwards.
            if (s && s->getId() == id) s->play(false);
        }
    }
}

// Forgetting the remembered areas makes the next area step see the player's cell as new, so its
// music can start again once music is allowed.
void SoundManager::stopMusic() {
    deleteSlot(music_);
    musicArea_ = 0;
    loopAreas_ = {};
    musicFade_ = 1.0f;
    musicIsLoop_ = false;
    fading_ = false;
    fadeId_ = 0;
}

void SoundManager::stopAmbient() {
    for (int& slot : ambientSlots_) deleteSlot(slot);
    ambientAreas_ = {};
    // The flat sounds stay cached and are freed later by the idle step.
    for (auto& [id, slot] : sounds2D_) at(slot)->stop(true);
}

void SoundManager::stop3D() {
    for (auto& [id, slot] : sounds3D_) at(slot)->stop(true);
    for (auto& [id, list] : multiSounds3D_) {
        for (int slot : list) at(slot)->stop(true);
    }
}

void SoundManager::stopAll() {
    if (!live()) return;
    stopMusic();
    stopAmbient();
    stop3D();
    // With the position back at the origin, a player elsewhere counts as moved at the next update,
    // which runs the area step again.
    listenerPos_ = SoundPoint{};
    musicArea_ = 0;
    loopAreas_ = {};
    ambientAreas_ = {};
    msAccumulator_ = 0;
}

// Frees cached sounds whose start time is more than `limit` ms ago. Loops are exempt, and a sound
// still playing gets its start time renewed and is looked at again after another full limit. The
// difference is unsigned, so it survives the wrap of the millisecond clock: start 0xFFFFFFF0 and
// now 0x10 give 32 ms.
void SoundManager::releaseIdleIn(std::map<int, int>& cache, uint32_t now, uint32_t limit) {
    for (auto it = cache.begin(); it != cache.end();) {
        GSound* s = at(it->second);
        if (s->getLoop() || now - s->getStartTime() <= limit) {
            ++it;
        } else if (s->isPlaying()) {
            s->renewStartTime(now);
            ++it;
        } else {
            deleteSlot(it->second);
            it = cache.erase(it);
        }
    }
}

void SoundManager::releaseIdle() {
    const uint32_t now = Platform::timeGetTime();
    GSound* m = at(music_);
    // Freeing a finished piece lets the area step start the cell's background loops, which wait
    // until the music slot is empty.
    if (!musicIsLoop_ && m && !m->isPlaying()) deleteSlot(music_);
    for (int& slot : ambientSlots_) {
        GSound* s = at(slot);
        if (s && !s->isPlaying()) deleteSlot(slot);
    }
    releaseIdleIn(sounds2D_, now, IDLE_MS);
    releaseIdleIn(sounds3D_, now, IDLE_SINGLE_3D_MS);
    // Without the loop exemption: a looping character sound that was stopped goes too. Its holder's
    // handle is stale from then on.
    for (auto& [id, list] : multiSounds3D_) {
        for (auto it = list.begin(); it != list.end();) {
            GSound* s = at(*it);
            if (now - s->getStartTime() <= IDLE_MS) {
                ++it;
            } else if (s->isPlaying()) {
                s->renewStartTime(now);
                ++it;
            } else {
                deleteSlot(*it);
                it = list.erase(it);
            }
        }
    }
}

void SoundManager::fadeOutMusic(int id) {
    // A fade for a piece that has already gone would otherwise lower whatever plays now and leave it
    // there, since the stop at its end only takes the piece it was started for.
    GSound* m = at(music_);
    if (!m || id == 0 || m->getId() != id) return;
    // Any value other than 1 marks a fade for musicFadeStep, which treats exactly 1 as nothing to
    // do.
    musicFade_ = 0.99f;
    fading_ = true;
    fadeId_ = id;
}

// Lowers the level by a tenth of full volume per step: from 0.99 it goes to 0.89, 0.79 and so on
// down to 0.19, and the ninth step, at 0.09, stops the piece. The stop names the faded id, so
// another piece would not be taken.
void SoundManager::musicFadeStep() {
    GSound* m = at(music_);
    if (musicFade_ == 1.0f || !m) return;
    if (!fading_) {
        musicFade_ = 1.0f;
        return;
    }
    musicFade_ -= 0.1f;
    if (musicFade_ < 0.1f) {
        stop(0, fadeId_);
        fading_ = false;
        fadeId_ = 0;
        musicFade_ = 1.0f;
    } else {
        m->setVolume(musicFade_ * musicVolume_);
    }
}

// ---------------------------------------------------------------------------------------------
// The frame and the options

void SoundManager::update() {
    if (!live()) return;
    areaStep(true);
    backend_->service();
    msAccumulator_ += world_->lastElapsedMs();
    if (msAccumulator_ > STEP_MS - 1) {
        // The excess is dropped, so a long frame runs one step and not several.
        msAccumulator_ = 0;
        releaseIdle();
        musicFadeStep();
    }
}

// Turns music on or off and takes over its volume, a percentage (70 becomes 0.7). The flag and
// volume are set before the area step because it may start a piece with them. The step is forced,
// since a player standing still would otherwise hear nothing until moving.
bool SoundManager::applyMusicOption() {
    if (!live()) return false;
    if (options_->music() == 1) {
        musicOn_ = true;
        musicVolume_ = static_cast<float>(options_->musicVolume()) * 0.01f;
        areaStep(false);
        // Scaled by the fade, so changing the volume during a fade does not bring the piece back
        // to full level.
        if (GSound* m = at(music_)) m->setVolume(musicFade_ * musicVolume_);
    } else {
        musicOn_ = false;
        stopMusic();
    }
    return true;
}

bool SoundManager::applyAmbientOption() {
    if (!live()) return false;
    if (options_->backSound() == 1) {
        ambientOn_ = true;
        ambientVolume_ = static_cast<float>(options_->backSoundVolume()) * 0.01f;
        areaStep(false);
        for (int slot : ambientSlots_) {
            if (GSound* s = at(slot)) s->setVolume(ambientVolume_);
        }
        // The cached flat sounds share the ambient volume, including those that are silent at the
        // moment.
        for (auto& [id, slot] : sounds2D_) at(slot)->setVolume(ambientVolume_);
    } else {
        stopAmbient();
        ambientOn_ = false;
    }
    return true;
}

// No area step is needed here, since actor sounds are started by their callers and not by the
// player's cell. Switching off stops the sounds but leaves them cached.
bool SoundManager::applyEffectOption() {
    if (!live()) return false;
    if (options_->charSound() == 1) {
        charSoundOn_ = true;
        charVolume_ = static_cast<float>(options_->charSoundVolume()) * 0.01f;
        for (auto& [id, slot] : sounds3D_) at(slot)->setVolume(charVolume_);
        for (auto& [id, list] : multiSounds3D_) {
            for (int slot : list) at(slot)->setVolume(charVolume_);
        }
    } else {
        stop3D();
        charSoundOn_ = false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The area step

void SoundManager::areaStep(bool onlyWhenMoved) {
    if (!live()) return;
    const SoundActor* local = localActor();
    if (!local) return;
    const SoundPoint p = local->soundPosition();
    if (onlyWhenMoved && std::fabs(p.x - listenerPos_.x) < 2.0f && std::fabs(p.y - listenerPos_.y) < 2.0f &&
        std::fabs(p.z - listenerPos_.z) < 2.0f) {
        return;
    }
    listenerPos_ = p;
    if (charSoundOn_ || ambientOn_) backend_->setListenerPosition(p);
    const SoundAreaCell* cell = world_->soundCellAt(p.x, p.z);
    // Where the world has no cell, the music and loops already playing are left as they are.
    if (!cell) return;
    // Second 86400 (a stored setting may hold it) reads as the day's last hour, not a 25th.
    const int hour = daySlotOf(world_->gameSecond()).slot / 2;
    const SoundTable& tables = world_->tables();

    if (musicOn_) {
        // Area music plays once on entering. Changing to area 0 fades it out, and the loops are
        // considered in a later step, when the slot is free.
        if (cell->music() != musicArea_) {
            if (cell->music() != 0) {
                play2D(0, static_cast<int>(tables.record(SoundTable::MUSIC, cell->music()).soundId), false);
                // Cleared so that the cell's loops count as new when this piece has ended.
                loopAreas_ = {};
                musicIsLoop_ = false;
            } else {
                fadeOutMusic(static_cast<int>(tables.record(SoundTable::MUSIC, musicArea_).soundId));
            }
            musicArea_ = static_cast<uint8_t>(cell->music());
        } else if (!at(music_) || musicIsLoop_) {
            // A loop is the music once it plays, so the check goes on while it does: leaving its area
            // fades it, a neighbouring loop area replaces it, coming back restarts it.
            for (int k = 0; k < 2; ++k) {
                const int area = cell->loop(k);
                // Example: remembered loops 3 and 0, new cell 0 and 7. The first entry fades out
                // loop 3; the second starts loop 7 if its hours allow, which replaces the fading
                // piece and cancels the fade.
                if (area == loopAreas_[static_cast<size_t>(k)]) continue;
                const SoundTableRecord& r = tables.record(SoundTable::LOOP, area);
                if (area != 0 && r.allowsHour(hour)) {
                    SoundHandle h = play2D(0, static_cast<int>(r.soundId), true);
                    // Set after play2D, which clears the flag for every new piece. It stays false
                    // when the loop did not start.
                    musicIsLoop_ = !h.empty();
                    // One loop at a time is the music, so the second entry is not tried once the
                    // first has started.
                    break;
                }
                const int old = loopAreas_[static_cast<size_t>(k)];
                if (old != 0) fadeOutMusic(static_cast<int>(tables.record(SoundTable::LOOP, old).soundId));
            }
            loopAreas_ = {static_cast<uint8_t>(cell->loop(0)), static_cast<uint8_t>(cell->loop(1))};
        }
    }

    if (ambientOn_) {
        for (int k = 0; k < 3; ++k) {
            const int area = cell->ambient(k);
            const size_t i = static_cast<size_t>(k);
            if (area == ambientAreas_[i]) continue;
            if (area != 0) {
                const SoundTableRecord& r = tables.record(SoundTable::AMBIENT, area);
                if (r.allowsHour(hour)) {
                    // The record gives x and z, and the height is the player's at this moment, so
                    // the loop starts level with the listener.
                    playAtPosition(5, static_cast<int>(r.soundId), SoundPoint{r.x, p.y, r.z}, r.distance,
                                   true);
                }
            } else {
                // The record of the area being left supplies the id, so the remembered index may
                // be overwritten only after this call.
                stop(5, static_cast<int>(tables.record(SoundTable::AMBIENT, ambientAreas_[i]).soundId));
            }
            ambientAreas_[i] = static_cast<uint8_t>(area);
        }
    }
}
