#pragma once
// Test support for the world: map data built with the map writer and packed into a temporary
// archive that the engine's archive reader opens, and the error log read back line by line.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "imbrel/world/terrain.h"

// Files for a temporary archive; open() packs them and points the archive reader at them.
class WorldArchive {
public:
    WorldArchive();
    ~WorldArchive();
    WorldArchive(const WorldArchive&) = delete;
    WorldArchive& operator=(const WorldArchive&) = delete;

    void add(const std::string& name, std::vector<uint8_t> bytes) { files_[name] = std::move(bytes); }
    void addText(const std::string& name, const std::string& text) {
        files_[name] = std::vector<uint8_t>(text.begin(), text.end());
    }
    // Builds a map source with the map writer (fails the test on bad source).
    void addMap(const std::string& source);
    void remove(const std::string& name) { files_.erase(name); }
    std::vector<uint8_t>* find(const std::string& name);
    void open();

private:
    std::string folder_;
    std::map<std::string, std::vector<uint8_t>> files_;
};

namespace Platform {
class RecordingDevice;
}
// A recording device behind the engine's device while alive; renderState(s) spells the call line.
class RecordedDevice {
public:
    RecordedDevice();
    ~RecordedDevice();
    Platform::RecordingDevice& calls() { return *recorder_; }
    std::vector<std::string> renderStateCalls() const;
    static std::string renderState(uint32_t state, uint32_t value);
    static std::string floatRenderState(uint32_t state, float value);

private:
    Platform::RecordingDevice* recorder_ = nullptr;
};

// Sends error-log lines to a temporary file while alive; lines() gives them without time stamps.
class ErrorLogLines {
public:
    ErrorLogLines();
    ~ErrorLogLines();
    std::vector<std::string> lines() const;
    bool has(const std::string& line) const;
    // The file's text holds `text` (for messages spanning line ends).
    bool contains(const std::string& text) const;
    void clear();

private:
    std::string path_;
};

// Texture loads without a display: every load makes a counting fake, the clock is injected and the
// texture manager starts empty.
class TextureLoads {
public:
    TextureLoads();
    ~TextureLoads();
    int loadsOf(const std::string& name) const;
    const std::vector<std::string>& loads() const { return loads_; }
    void advance(uint32_t ms);

private:
    std::vector<std::string> loads_;
    uint32_t now_ = 1000;
};

// Records every call a layer gets, in one shared journal ("show 1 3 4" = slot 1 shows cell (3, 4)).
class RecordingLayer : public BlockLayer {
public:
    RecordingLayer(int slot, std::vector<std::string>* journal, const Terrain* owner)
        : slot_(slot), journal_(journal), owner_(owner) {}
    void clear() override { note("clear"); }
    bool load(const uint8_t*, size_t size, int, int) override {
        note("load " + std::to_string(size));
        return true;
    }
    void setTextureId(int id) override { note("texture " + std::to_string(id)); }
    void resetLinks() override { note("resetLinks"); }
    void showCell(int cx, int cz) override { note("show " + std::to_string(cx) + " " + std::to_string(cz)); }
    void hideCell(int cx, int cz) override { note("hide " + std::to_string(cx) + " " + std::to_string(cz)); }
    void acquireTextures() override { noteBlock("acquire"); }
    void unrefTextures() override { noteBlock("unref"); }
    void releaseTextures() override { noteBlock("release"); }
    void touchTextures() override { noteBlock("touch"); }

private:
    void note(const std::string& what) { journal_->push_back(std::to_string(slot_) + " " + what); }
    // Texture calls name the block ("1 acquire 10003 10004").
    void noteBlock(const std::string& what) {
        note(what + " " + std::to_string(owner_->blockX()) + " " + std::to_string(owner_->blockZ()));
    }
    int slot_;
    std::vector<std::string>* journal_;
    const Terrain* owner_;
};

class RecordingFactory : public BlockPartsFactory {
public:
    std::unique_ptr<BlockLayer> makeLayer(int slot, Terrain& owner) override {
        return std::make_unique<RecordingLayer>(slot, &journal, &owner);
    }
    std::unique_ptr<SoundAreaMap> makeSoundAreas() override { return std::make_unique<SoundAreaMap>(); }
    std::vector<std::string> journal;
};
