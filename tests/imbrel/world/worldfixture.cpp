/*
 * Swaps process-wide services for test doubles while a helper object lives, and puts them back or
 * closes them when it is destroyed. Archive files gather in a map in memory until open() packs
 * them into a temporary folder and points the archive reader there, so later changes need another
 * open(). The log helper redirects the error log to a temporary file and reads it back afresh for
 * each query. The device and texture helpers install callbacks that point to themselves, so two of
 * one kind alive at once would get in each other's way.
 */
#include "worldfixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/gfx/pgfxdevice.h"
#include "platform/gfx/precordingdevice.h"
#include "platform/pclock.h"
#include "tools/mkdata/mapwriter.h"
#include "tools/vfs/vfs_lib.h"
#include "tovask/terrorlog.h"
#include "vantrel/io/vvfs.h"
#include "vantrel/render/vtexture.h"
#include "vantrel/runtime/vgdevice.h"

namespace {

// mkdtemp() writes the chosen name over the XXXXXX in place, so it needs a writable buffer with
// its own terminating zero. The result is empty when no folder could be made.
std::string makeTempFolder(const char* stem) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(stem) + "XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* made = mkdtemp(buffer.data());
    return made ? std::string(made) : std::string();
}

// Stands in where only the fact of a load matters: it reports one level and refuses access to its
// surface or pixels.
class WorldFakeTexture : public Platform::GfxTexture {
public:
    uint32_t getLevelCount() override { return 1; }
    Platform::GfxResult getLevelDesc(uint32_t, Platform::GfxSurfaceDesc*) override {
        return Platform::GFXERR_INVALIDCALL;
    }
    Platform::GfxResult getSurfaceLevel(uint32_t, Platform::GfxSurface**) override {
        return Platform::GFXERR_INVALIDCALL;
    }
    Platform::GfxResult lockRect(uint32_t, Platform::GfxLockedRect*, const Platform::GfxRect*,
                                 uint32_t) override {
        return Platform::GFXERR_INVALIDCALL;
    }
    Platform::GfxResult unlockRect(uint32_t) override { return Platform::GFXERR_INVALIDCALL; }
};

// Kept outside TextureLoads because the clock callback captures nothing and so cannot reach the
// object's own time.
uint32_t worldFakeNow = 1000;

}  // namespace

TextureLoads::TextureLoads() {
    Vantrel::GHTexManager& m = Vantrel::GHTexManager::instance();
    m.resetForTest();
    worldFakeNow = now_;
    Platform::setClockForTest([] { return worldFakeNow; });
    m.setLoader([this](const std::string& name, std::uint32_t, const Vantrel::GHTexLoadOptions&,
                       Platform::GfxTexture** texture) {
        loads_.push_back(name);
        *texture = new WorldFakeTexture();
        return true;
    });
    m.update();
}

TextureLoads::~TextureLoads() {
    Vantrel::GHTexManager::instance().resetForTest();
    Platform::setClockForTest(nullptr);
}

int TextureLoads::loadsOf(const std::string& name) const {
    return static_cast<int>(std::count(loads_.begin(), loads_.end(), name));
}

// Moves the clock only. The texture manager is not updated here, so a test that waits for a timed
// effect has to run it itself.
void TextureLoads::advance(uint32_t ms) {
    now_ += ms;
    worldFakeNow = now_;
}

WorldArchive::WorldArchive() : folder_(makeTempFolder("world_archive_")) {}

WorldArchive::~WorldArchive() {
    // Closed before its files are deleted. The error code keeps a failed removal from throwing out
    // of the destructor.
    Vantrel::CVFSManager::instance().close();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

void WorldArchive::addMap(const std::string& source) {
    std::vector<MkData::MapFile> out;
    std::string error;
    // A failed ASSERT leaves only this function; the calling test goes on without the map's files.
    ASSERT_TRUE(MkData::buildMap(source, out, &error)) << error;
    for (MkData::MapFile& f : out) files_[f.path] = std::move(f.bytes);
}

// The pointer leads into the stored bytes, so a test can alter a file in place before open(). It
// stays valid until that entry is removed.
std::vector<uint8_t>* WorldArchive::find(const std::string& name) {
    auto it = files_.find(name);
    return it == files_.end() ? nullptr : &it->second;
}

void WorldArchive::open() {
    std::vector<VfsTool::Item> items;
    for (const auto& [name, bytes] : files_) items.push_back({name, std::string(bytes.begin(), bytes.end())});
    std::string error;
    ASSERT_TRUE(VfsTool::writeArchive(folder_, items, &error)) << error;
    ASSERT_TRUE(Vantrel::CVFSManager::instance().open(folder_));
}

ErrorLogLines::ErrorLogLines() {
    path_ = makeTempFolder("world_errorlog_") + "/error.log";
    std::ofstream(path_).flush();
    Tovask::setErrorLogPath(path_);
    Tovask::resetErrorLogWraps();
}

ErrorLogLines::~ErrorLogLines() {
    Tovask::setErrorLogPath("error.log");
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(path_).parent_path(), ec);
}

std::vector<std::string> ErrorLogLines::lines() const {
    std::ifstream in(path_);
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    // Each entry is "<stamp>\t<message>\n"; messages bring their own line end, so blank lines fall
    // between entries.
    std::vector<std::string> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Cuts at the first tab, so tabs inside the message survive. Further lines of a longer
        // message have no stamp and are usually dropped here; contains() searches the raw text
        // instead.
        size_t tab = line.find('\t');
        if (tab != std::string::npos) out.push_back(line.substr(tab + 1));
    }
    return out;
}

bool ErrorLogLines::has(const std::string& line) const {
    for (const std::string& l : lines()) {
        if (l == line) return true;
    }
    return false;
}

bool ErrorLogLines::contains(const std::string& text) const {
    std::ifstream in(path_);
    std::stringstream all;
    all << in.rdbuf();
    return all.str().find(text) != std::string::npos;
}

void ErrorLogLines::clear() {
    std::ofstream(path_, std::ios::trunc).flush();
}

RecordedDevice::RecordedDevice() {
    Vantrel::GDevice& device = Vantrel::GDevice::instance();
    device.setDeviceFactory(
        [this](SDL_Window*, const Platform::GfxPresentParameters&, Platform::GfxResult* r) {
            auto made = std::make_unique<Platform::RecordingDevice>();
            // A plain pointer to a device that the engine's device owns from here on, so it must
            // not be used after release().
            recorder_ = made.get();
            *r = Platform::GFX_OK;
            return std::unique_ptr<Platform::GfxDevice>(std::move(made));
        });
    EXPECT_TRUE(device.create(false, nullptr));
    // Forgets the calls made while the device was created, so a test sees its own calls only.
    if (recorder_) recorder_->clearCalls();
}

RecordedDevice::~RecordedDevice() {
    Vantrel::GDevice::instance().release();
    Vantrel::GDevice::instance().setDeviceFactory(nullptr);
}

std::vector<std::string> RecordedDevice::renderStateCalls() const {
    return recorder_->callsStartingWith("setRenderState ");
}

std::string RecordedDevice::renderState(uint32_t state, uint32_t value) {
    return "setRenderState " + std::to_string(state) + " " + std::to_string(value);
}

// A float state travels as its bit pattern in the 32-bit value: 1.0f is recorded as 1065353216,
// not as 1.
std::string RecordedDevice::floatRenderState(uint32_t state, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return renderState(state, bits);
}
