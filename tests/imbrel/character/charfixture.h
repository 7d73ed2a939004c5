#pragma once
// Test support for the character resources: files served from memory through the game-data file
// source, the resource managers emptied around every test, and the data log collected.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "imbrel/character/coreresources.h"
#include "imbrel/data/tablecore.h"
#include "tools/mkdata/mkchar.h"
#include "tovask/tlog.h"

namespace chartest {

using Bytes = std::vector<uint8_t>;

class ResourceFiles {
public:
    ResourceFiles() {
        setTableFileSource([this](const std::string& path, std::vector<uint8_t>& bytes) {
            auto it = files_.find(path);
            if (it == files_.end()) return false;
            bytes = it->second;
            return true;
        });
    }
    ~ResourceFiles() { setTableFileSource(nullptr); }
    void set(const std::string& path, Bytes bytes) { files_[path] = std::move(bytes); }
    void setText(const std::string& path, std::string_view text) {
        files_[path] = Bytes(text.begin(), text.end());
    }

private:
    std::map<std::string, Bytes> files_;
};

// The lines written to the log by the data loaders while alive.
class DataLog {
public:
    DataLog() : sink_(std::make_unique<Sink>()) {}
    bool logged(std::string_view needle) const {
        std::lock_guard<std::mutex> hold(sink_->lock);
        for (const std::string& line : sink_->lines)
            if (line.find(needle) != std::string::npos) return true;
        return false;
    }
    size_t count() const {
        std::lock_guard<std::mutex> hold(sink_->lock);
        return sink_->lines.size();
    }

private:
    struct Sink : Tovask::LogSink {
        std::mutex lock;
        std::vector<std::string> lines;
        void write(const char* source, int, const char* text, int length) override {
            if (!source || std::string_view(source) != "data") return;
            std::lock_guard<std::mutex> hold(lock);
            lines.emplace_back(text, length);
        }
    };
    std::unique_ptr<Sink> sink_;
};

class ResourceTest : public ::testing::Test {
protected:
    void SetUp() override { clearSkeletalResources(); }
    void TearDown() override { clearSkeletalResources(); }
    ResourceFiles files;
    DataLog log;
};

// Joint 0 (the per-actor pose's root) first, the real root with parent 0 after it, then a chain.
inline std::vector<MkData::PoseJoint> chainJoints(int count) {
    std::vector<MkData::PoseJoint> joints;
    joints.push_back({0, 0, {0, 0, 0}, {0, 0, 0, 1}});
    for (int i = 1; i < count; ++i) joints.push_back({i, i == 1 ? 0 : i - 1, {0, 1, 0}, {0, 0, 0, 1}});
    return joints;
}

}  // namespace chartest
