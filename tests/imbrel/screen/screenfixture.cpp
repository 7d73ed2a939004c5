/*
 * Gives each screen test a 1024 x 768 recording device, files served from a map in memory, and
 * services that note their calls as lines of text. SetUp() hangs these on process-wide hooks:
 * device factory, archive reader, table source, texture cache, clock and services. Several of the
 * hooks hold the fixture's `this` or one of its members, so TearDown() has to take them off again
 * before the fixture dies. A test then drives the windows and compares `calls` with the lines it
 * expects.
 */
#include "screenfixture.h"

#include "imbrel/character/texturecaches.h"
#include "imbrel/data/tablecore.h"
#include "imbrel/data/uitex.h"
#include "imbrel/windows/ingamewindows.h"
#include "tools/mkdata/imagewriter.h"
#include "vantrel/runtime/vgdevice.h"

namespace screentest {

std::vector<uint8_t> tinyImage() {
    return MkData::bmp24(2, 2, MkData::flatPaint(0xFF808080));
}

void RecordingServices::playSound(uint32_t id) {
    calls.push_back("sound " + std::to_string(id));
}
void RecordingServices::showNotice(int id) {
    calls.push_back("notice " + std::to_string(id));
}
void RecordingServices::addChatLine(const char* text, int channel, uint32_t argb) {
    char colour[16];
    // Eight upper-case hex digits, alpha first: 0xFFFF8000 becomes "FFFF8000". With the terminator
    // that is nine characters, well inside the buffer.
    std::snprintf(colour, sizeof colour, "%08X", argb);
    calls.push_back("chat " + std::to_string(channel) + " " + colour + " " + text);
}
void RecordingServices::setNextState(int state, int error) {
    calls.push_back("state " + std::to_string(state) + " " + std::to_string(error));
}
void RecordingServices::queueDelayedCommand(uint32_t delayMs, int command) {
    calls.push_back("queue " + std::to_string(delayMs) + " " + std::to_string(command));
}
void RecordingServices::sendPartyInvite(uint8_t flag, int32_t id) {
    calls.push_back("send party invite " + std::to_string(flag) + " " + std::to_string(id));
}
void RecordingServices::sendDuelRequest(uint8_t flag, int32_t id) {
    calls.push_back("send duel request " + std::to_string(flag) + " " + std::to_string(id));
}
void RecordingServices::requestPcTrade(uint8_t flag, int32_t id) {
    calls.push_back("pc trade " + std::to_string(flag) + " " + std::to_string(id));
}
void RecordingServices::selectShowError(int id, bool popup, uint32_t ms) {
    calls.push_back("select notice " + std::to_string(id) + " " + std::to_string(popup) + " " +
                    std::to_string(ms));
}
void RecordingServices::selectShowCountdown(int id, uint32_t ms) {
    calls.push_back("select countdown " + std::to_string(id) + " " + std::to_string(ms));
}
void RecordingServices::selectSetWaiting(bool w) {
    calls.push_back("select waiting " + std::to_string(w));
}
void RecordingServices::endDuel() {
    calls.push_back("end duel");
    // Clears the selection too, so selectedPlayerId() answers 0 from here on.
    selected = 0;
}

void ScreenTest::SetUp() {
    Vantrel::GDevice& device = Vantrel::GDevice::instance();
    device.setDeviceFactory(
        [this](SDL_Window*, const Platform::GfxPresentParameters&, Platform::GfxResult* r) {
            auto made = std::make_unique<Platform::RecordingDevice>(1024, 768);
            // The plain pointer is taken before ownership moves to the caller. It dangles once the
            // device is released, which is why TearDown() sets it to null.
            recorder = made.get();
            *r = Platform::GFX_OK;
            return std::unique_ptr<Platform::GfxDevice>(std::move(made));
        });
    ASSERT_TRUE(device.create(false, nullptr));
    device.setArchiveReader([this](const char* name, std::vector<uint8_t>* bytes) {
        // Noted before the lookup, so names that are not served appear in the list as well.
        archiveReads.push_back(name);
        auto it = entries.find(name);
        if (it == entries.end()) return false;
        *bytes = it->second;
        return true;
    });
    // Tables come from the same map, but their reads are not noted in archiveReads.
    setTableFileSource([this](const std::string& path, std::vector<uint8_t>& bytes) {
        auto it = entries.find(path);
        if (it == entries.end()) return false;
        bytes = it->second;
        return true;
    });
    setUiTextureCache(&TextureManager::instance());
    clock.install();
    ScreenServices::install(&services);
    // The in-game screen's game windows, as the program installs them.
    installGameWindows();
}

void ScreenTest::TearDown() {
    uninstallGameWindows();
    ScreenServices::install(nullptr);
    releaseTextureCaches();
    setUiTextureCache(nullptr);
    setTableFileSource(nullptr);
    Platform::setClockForTest(nullptr);
    Vantrel::GDevice::instance().setArchiveReader(nullptr);
    Vantrel::GDevice::instance().release();
    Vantrel::GDevice::instance().setDeviceFactory(nullptr);
    recorder = nullptr;
}

// Each id gets an entry named after it: id 5 adds the image "data/ui/t5.bmp" and the table line `5
// "data/ui/t5.bmp"`. The text is then parsed straight from memory, without the table source.
void ScreenTest::loadUiTable(const std::vector<int>& ids) {
    std::string text = "UI_TEXTURE {\n DDS {\n";
    for (int id : ids) {
        std::string name = "data/ui/t" + std::to_string(id) + ".bmp";
        addEntry(name);
        text += "  " + std::to_string(id) + " \"" + name + "\"\n";
    }
    text += " }\n}\n";
    ASSERT_TRUE(UITexCollector::instance().parse(text.data(), text.size()));
}

}  // namespace screentest
