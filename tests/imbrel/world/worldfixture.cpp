#include "worldfixture.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/mkdata/mapwriter.h"
#include "tools/vfs/vfs_lib.h"
#include "tovask/terrorlog.h"
#include "vantrel/io/vvfs.h"

namespace {

std::string makeTempFolder(const char* stem) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(stem) + "XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* made = mkdtemp(buffer.data());
    return made ? std::string(made) : std::string();
}

}  // namespace

WorldArchive::WorldArchive() : folder_(makeTempFolder("world_archive_")) {}

WorldArchive::~WorldArchive() {
    Vantrel::CVFSManager::instance().close();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

void WorldArchive::addMap(const std::string& source) {
    std::vector<MkData::MapFile> out;
    std::string error;
    ASSERT_TRUE(MkData::buildMap(source, out, &error)) << error;
    for (MkData::MapFile& f : out) files_[f.path] = std::move(f.bytes);
}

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

void ErrorLogLines::clear() {
    std::ofstream(path_, std::ios::trunc).flush();
}
