/*
 * Lets a test drive a tool's procedure without a real window. Messages built by the free functions
 * are sent to a dialog found through the scripted services, which answer questions and colour
 * choices at once from queues the test fills beforehand and record what was asked. The remaining
 * classes each replace one piece of process-wide state, namely the open archive, the display
 * device or the error log path, and put it back when destroyed, so two of the same class should
 * not be alive together.
 */
#pragma once
// The tools' procedures on their dialog models: scripted services in place of the tool window, an
// archive built in a scratch folder, a recording display device for the lights.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "imbrel/tools/toolservices.h"
#include "platform/gfx/precordingdevice.h"
#include "platform/tooldialog/tooldialog.h"
#include "tools/vfs/vfs_lib.h"
#include "tovask/terrorlog.h"
#include "vantrel/io/vvfs.h"
#include "vantrel/runtime/vgdevice.h"

namespace ToolTest {

// mkdtemp overwrites the six X characters in place, hence the writable string. An empty result
// means the folder could not be made.
inline std::string scratchFolder(const char* stem) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(stem) + "XXXXXX")).string();
    const char* made = ::mkdtemp(pattern.data());
    return made ? made : "";
}

class ScriptedServices : public ToolServices {
public:
    // The pointers are borrowed; a dialog stays listed until it is detached.
    void attach(Platform::ToolDialog& dialog) override { attached.push_back(&dialog); }
    void detach(Platform::ToolDialog& dialog) override {
        attached.erase(std::remove(attached.begin(), attached.end(), &dialog), attached.end());
        ++detachCount;
    }
    void setGameTitle(const char* title) override { titles.push_back(title); }
    bool askOkCancel(const char* text) override {
        questions.push_back(text);
        // An empty queue answers Cancel, so a test that scripts nothing never confirms. Both kinds
        // of question draw from this one queue in the order they are asked.
        if (answers.empty()) return false;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void tell(const char* caption, const char* text) override {
        notices.push_back(std::string(caption) + ": " + text);
    }
    bool askYesNo(const char* caption, const char* text) override {
        questions.push_back(std::string(caption) + ": " + text);
        if (answers.empty()) return false;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }
    // Each chooser opening takes the next scripted answer: a colour (OK) or none (Cancel).
    void chooseColour(const std::array<uint8_t, 3>&, std::array<uint32_t, 16>*, ColourDone done) override {
        ++chooserOpenings;
        std::optional<std::array<uint8_t, 3>> answer;
        if (!colours.empty()) {
            answer = colours.front();
            colours.pop_front();
        }
        // The callback runs before this call returns. Cancel, scripted or from an empty queue,
        // passes false with a black colour.
        done(answer.has_value(), answer.value_or(std::array<uint8_t, 3>{}));
    }

    // Gives the first attached dialog with this template id, or null. Look it up again after a
    // tool is reopened, since the old pointer no longer refers to a live dialog.
    Platform::ToolDialog* dialog(int templateId) const {
        for (Platform::ToolDialog* d : attached)
            if (d->templateId() == templateId) return d;
        return nullptr;
    }

    std::vector<Platform::ToolDialog*> attached;
    int detachCount = 0;
    std::vector<std::string> titles;
    std::vector<std::string> questions;
    // Notices as "caption: text" (CP949).
    std::vector<std::string> notices;
    std::deque<bool> answers;
    std::deque<std::optional<std::array<uint8_t, 3>>> colours;
    int chooserOpenings = 0;
};

inline Platform::ToolMessage command(int id, int code = Platform::BUTTON_CLICKED) {
    Platform::ToolMessage m;
    m.kind = Platform::TOOL_COMMAND;
    m.id = id;
    m.code = code;
    return m;
}

inline Platform::ToolMessage hscroll(int bar, int code, int position = 0) {
    Platform::ToolMessage m;
    m.kind = Platform::TOOL_HSCROLL;
    m.id = bar;
    m.code = code;
    m.position = position;
    return m;
}

// Files packed into an archive in a scratch folder, opened as the game's archive while alive.
class ToolArchive {
public:
    ToolArchive() : folder_(scratchFolder("tool_archive_")) {}
    ~ToolArchive() {
        // The archive is closed before its folder is deleted. The error_code overload keeps a
        // failed removal from throwing out of the destructor.
        Vantrel::CVFSManager::instance().close();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    // Only collects; nothing is written until open(). Adding the same name twice keeps the later
    // bytes.
    void add(const std::string& name, const std::vector<uint8_t>& bytes) { files_[name] = bytes; }
    void open() {
        std::vector<VfsTool::Item> items;
        for (const auto& [name, bytes] : files_)
            items.push_back({name, std::string(bytes.begin(), bytes.end())});
        std::string error;
        // A failed write returns here, so opening is not attempted on an incomplete archive.
        ASSERT_TRUE(VfsTool::writeArchive(folder_, items, &error)) << error;
        ASSERT_TRUE(Vantrel::CVFSManager::instance().open(folder_));
    }
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
    std::map<std::string, std::vector<uint8_t>> files_;
};

// A recording device behind the engine's device while alive.
class RecordedToolDevice {
public:
    RecordedToolDevice() {
        Vantrel::GDevice& device = Vantrel::GDevice::instance();
        // The factory has to be in place before create, which uses it to obtain the device.
        device.setDeviceFactory(
            [](SDL_Window*, const Platform::GfxPresentParameters&, Platform::GfxResult* r) {
                *r = Platform::GFX_OK;
                return std::unique_ptr<Platform::GfxDevice>(std::make_unique<Platform::RecordingDevice>());
            });
        EXPECT_TRUE(device.create(false, nullptr));
    }
    ~RecordedToolDevice() {
        Vantrel::GDevice::instance().release();
        Vantrel::GDevice::instance().setDeviceFactory(nullptr);
    }
    // A copy would release the shared device a second time when destroyed.
    RecordedToolDevice(const RecordedToolDevice&) = delete;
    RecordedToolDevice& operator=(const RecordedToolDevice&) = delete;
};

// The error log in a scratch file while alive.
class ToolErrorLog {
public:
    ToolErrorLog() : folder_(scratchFolder("tool_errorlog_")) {
        // Creates an empty log first, so the file exists before anything is logged.
        std::ofstream(folder_ + "/error.log").flush();
        Tovask::setErrorLogPath(folder_ + "/error.log");
        Tovask::resetErrorLogWraps();
    }
    ~ToolErrorLog() {
        // The path moves away from the scratch folder before that folder is removed. It goes back
        // to the fixed name error.log, not to whatever was set earlier.
        Tovask::setErrorLogPath("error.log");
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    // Reads the whole file afresh on each call, so it includes lines logged since the last one.
    std::string text() const {
        std::ifstream in(folder_ + "/error.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::string folder_;
};

}  // namespace ToolTest
