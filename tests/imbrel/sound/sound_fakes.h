#pragma once
// A recording stand-in for the sound output, fake characters, a fake world with one block of sound
// cells at the origin, and settable options, for driving SoundManager without a device.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "imbrel/world/soundmanager.h"
#include "platform/pclock.h"

namespace SoundFakes {

class FakeBackend;

class FakeSound : public Vantrel::GSound {
public:
    FakeSound(int id, int flags, FakeBackend& backend);
    ~FakeSound() override;
    using GSound::setPosition;

    bool load(const char*) override { return true; }
    bool update() override { return false; }
    bool play(bool loop) override {
        loop_ = loop ? 1 : 0;
        if (!loop) startTime_ = Platform::timeGetTime();
        playing = true;
        ++plays;
        return !failPlay;
    }
    // Without `immediately` the sound plays on to the end of its pass (the test ends it).
    bool stop(bool immediately) override {
        loop_ = 0;
        if (immediately) playing = false;
        ++stops;
        return true;
    }
    bool isPlaying() override { return playing; }
    bool setVolume(float v) override {
        volume = v;
        volumes.push_back(v);
        return true;
    }
    bool rewind() override {
        ++rewinds;
        return true;
    }
    bool setPosition(float x, float y, float z) override {
        if (!(flags_ & FLAG_3D)) return false;
        position = {x, y, z};
        return true;
    }
    bool setMinDistance(float d) override {
        if (!(flags_ & FLAG_3D)) return false;
        minDistance = d;
        return true;
    }
    bool setListenerRelative(bool on) override {
        if (!(flags_ & FLAG_3D)) return false;
        relative = on;
        return true;
    }
    // The end of the sound's data.
    void end() { playing = false; }

    FakeBackend& backend;
    bool playing = false;
    bool failPlay = false;
    bool relative = false;
    int plays = 0, stops = 0, rewinds = 0;
    float volume = -1.0f;
    std::vector<float> volumes;
    SoundPoint position;
    float minDistance = 0.0f;
};

class FakeBackend : public SoundBackend {
public:
    bool open() override { return opens; }
    void close() override { ++closes; }
    bool deviceOpen() const override { return opens; }
    Vantrel::GSound* create(int id, int flags, const char* prefix, Vantrel::SoundLoadFailure* why) override {
        creates.push_back({id, flags, prefix});
        if (missing.count(id)) {
            *why = Vantrel::SoundLoadFailure::MISSING;
            return nullptr;
        }
        if (noSource > 0) {
            --noSource;
            *why = Vantrel::SoundLoadFailure::NO_SOURCE;
            return nullptr;
        }
        *why = Vantrel::SoundLoadFailure::NONE;
        auto* made = new FakeSound(id, flags, *this);
        made->failPlay = newSoundsFailPlay;
        return made;
    }
    void setListener(float r, float d) override {
        rolloff = r;
        doppler = d;
    }
    void setListenerPosition(const SoundPoint& p) override { listener.push_back(p); }
    void service() override { ++services; }

    // The one live sound of `id` made last, or null.
    FakeSound* last(int id) const {
        FakeSound* found = nullptr;
        for (FakeSound* s : made) {
            if (alive.count(s) && s->getId() == id) found = s;
        }
        return found;
    }
    int createsOf(int id) const {
        int n = 0;
        for (const auto& c : creates) n += c.id == id;
        return n;
    }

    struct Create {
        int id;
        int flags;
        std::string prefix;
    };
    bool opens = true;
    int closes = 0;
    int services = 0;
    int noSource = 0;
    bool newSoundsFailPlay = false;  // sounds made while set refuse to play
    float rolloff = 0, doppler = 1;
    std::set<int> missing;
    std::vector<Create> creates;
    std::vector<SoundPoint> listener;
    std::vector<FakeSound*> made;
    std::set<FakeSound*> alive;
};

inline FakeSound::FakeSound(int id, int flags, FakeBackend& b) : GSound(id, flags), backend(b) {
    backend.made.push_back(this);
    backend.alive.insert(this);
}
inline FakeSound::~FakeSound() {
    backend.alive.erase(this);
}

class FakeActor : public SoundActor {
public:
    FakeActor(float x, float y, float z, int species = 1, bool local = false)
        : pos{x, y, z}, species(species), local(local) {}
    SoundPoint soundPosition() const override { return pos; }
    int speciesIndex() const override { return species; }
    bool isLocalPlayer() const override { return local; }
    SoundPoint pos;
    int species;
    bool local;
};

// One block of sound cells at the world origin, the tables, the game second and the frame time.
class FakeWorld : public EmptySoundWorld {
public:
    const SoundActor* localPlayer() const override { return player; }
    float speciesRadius(int species) const override {
        auto it = radius.find(species);
        return it == radius.end() ? 0.0f : it->second;
    }
    const SoundAreaCell* soundCellAt(float x, float z) const override {
        if (!terrain) return nullptr;
        return &cells.cellAt(x, z);
    }
    const SoundTable& tables() const override { return table; }
    uint32_t gameSecond() const override { return second; }
    uint32_t lastElapsedMs() const override { return elapsed; }

    const SoundActor* player = nullptr;
    std::map<int, float> radius{{1, 5.0f}};
    bool terrain = true;
    SoundAreaMap cells;
    SoundTable table;
    uint32_t second = 12 * 3600;
    uint32_t elapsed = 0;
};

class FakeOptions : public DefaultSoundOptions {
public:
    int music() const override { return musicOn; }
    int musicVolume() const override { return musicVol; }
    int backSound() const override { return backOn; }
    int backSoundVolume() const override { return backVol; }
    int charSound() const override { return charOn; }
    int charSoundVolume() const override { return charVol; }
    int musicOn = 1, musicVol = 100, backOn = 1, backVol = 100, charOn = 1, charVol = 100;
};

// A sound table file: records at their indexes, 256 x 48 bytes plus `extra` trailing bytes.
inline std::vector<uint8_t> soundTableFile(const std::map<int, SoundTableRecord>& records, size_t extra = 0) {
    std::vector<uint8_t> out(SoundTable::FILE_BYTES + extra, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto putF = [&](size_t at, float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        put32(at, bits);
    };
    for (const auto& [index, r] : records) {
        size_t at = static_cast<size_t>(index) * SoundTableRecord::SIZE;
        put32(at, r.soundId);
        std::memcpy(&out[at + 4], r.hours, 24);
        put32(at + 28, 0xDEADBEEF);  // unused fields must not leak into the read ones
        putF(at + 32, r.x);
        put32(at + 36, 0xDEADBEEF);
        putF(at + 40, r.z);
        putF(at + 44, r.distance);
    }
    return out;
}

inline SoundTableRecord soundRecord(uint32_t id, std::initializer_list<int> hours = {}, float x = 0,
                                    float z = 0, float distance = 0) {
    SoundTableRecord r;
    r.soundId = id;
    if (hours.size() == 0) {
        for (auto& h : r.hours) h = 1;
    }
    for (int h : hours) r.hours[h] = 1;
    r.x = x;
    r.z = z;
    r.distance = distance;
    return r;
}

// A .mud image: every cell `fill`, then the listed cells (row z, column x) set.
struct MudCell {
    int column, row;
    uint8_t music, loop0, loop1, amb0, amb1, amb2;
};
inline std::vector<uint8_t> mudFile(std::initializer_list<MudCell> cells,
                                    size_t size = SoundAreaMap::FILE_BYTES) {
    std::vector<uint8_t> out(size, 0);
    for (const MudCell& c : cells) {
        size_t at = (static_cast<size_t>(c.row) * 64 + c.column) * 8;
        const uint8_t bytes[8] = {0xEE, 0xEE, c.music, c.loop0, c.loop1, c.amb0, c.amb1, c.amb2};
        if (at + 8 <= out.size()) std::memcpy(&out[at], bytes, 8);
    }
    return out;
}

// A sound manager over the fakes for the local player, on an injected clock from 1000 ms. A test's
// SetUp fills the world's tables and cells first, then starts the manager.
class ManagerFixture : public ::testing::Test {
protected:
    void startManager() {
        clock_.now = 1000;
        clock_.install();
        world_.player = &player_;
        manager_ = std::make_unique<SoundManager>(&backend_, &world_, &options_);
    }
    void TearDown() override {
        manager_.reset();
        Platform::setClockForTest(nullptr);
    }
    // One frame whose game tick took `ms`; the idle and fade step runs every 500 ms of them.
    void frame(uint32_t ms = 500) {
        clock_.advance(ms);
        world_.elapsed = ms;
        manager_->update();
    }

    Platform::FakeClock clock_;
    FakeBackend backend_;
    FakeWorld world_;
    FakeOptions options_;
    FakeActor player_{0, 0, 0, 1, true};
    std::unique_ptr<SoundManager> manager_;
};

}  // namespace SoundFakes
