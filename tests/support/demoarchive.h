#pragma once
// The whole demo set as the program finds it: built by mkdata and packed by vfs into a folder of its
// own under the temporary directory, opened as the engine's archive. Closing (or the end) closes the
// archive and removes the folder.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/mkdata/mkdata_lib.h"
#include "tools/vfs/vfs_lib.h"
#include "vantrel/io/vvfs.h"

namespace enginegl {

// Builds the demo set from its sources under `root`/src and packs it into `root`/packed: data.inf and
// data/data.vfs, as the program's working folder holds them. False with the cause in `error`.
inline bool packDemoSet(const std::filesystem::path& root, std::string* error) {
    std::filesystem::remove_all(root);
    return MkData::buildFolder(std::string(ZERATH_SOURCE_DIR) + "/tools/mkdata/demo", (root / "src").string(),
                               error) &&
           VfsTool::pack((root / "src").string(), (root / "packed").string(), error);
}

// One demo table built from its source under tools/mkdata/demo, as the archive holds it; empty with
// the cause in `error` when the source is missing or does not build.
inline std::vector<uint8_t> demoTable(const std::string& name, std::string* error) {
    std::ifstream in(std::string(ZERATH_SOURCE_DIR) + "/tools/mkdata/demo/" + name, std::ios::binary);
    if (!in) {
        if (error) *error = name + ": not found";
        return {};
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<uint8_t> out;
    std::string cause;
    if (!MkData::buildTable(text.str(), out, &cause)) {
        if (error) *error = name + ": " + cause;
        return {};
    }
    return out;
}

class DemoArchive {
public:
    DemoArchive() = default;
    DemoArchive(const DemoArchive&) = delete;
    DemoArchive& operator=(const DemoArchive&) = delete;
    ~DemoArchive() { close(); }

    // False with the cause in `error` when the set cannot be built, packed or opened.
    bool open(const std::string& tag, std::string* error) {
        root_ = std::filesystem::temp_directory_path() / (tag + "_" + std::to_string(::getpid()));
        if (!packDemoSet(root_, error)) return false;
        opened_ = Vantrel::CVFSManager::instance().open((root_ / "packed").string());
        if (!opened_ && error) *error = "the packed demo set did not open";
        return opened_;
    }
    void close() {
        if (opened_) Vantrel::CVFSManager::instance().close();
        opened_ = false;
        if (!root_.empty()) std::filesystem::remove_all(root_);
        root_.clear();
    }

private:
    std::filesystem::path root_;
    bool opened_ = false;
};

}  // namespace enginegl
