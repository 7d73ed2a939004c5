/*
 * Gives the table tests an in-memory file store and a record of what the loaders report. Table
 * reads are answered from a map of paths, while debug traces and log lines from the data source
 * are gathered for substring searches. Both helpers install hooks when built and remove them when
 * destroyed, so they must outlive the loads they observe.
 */
#include "tablefixture.h"

#include <mutex>

#include "imbrel/data/extraitem.h"
#include "imbrel/data/gamedata.h"
#include "imbrel/data/item.h"
#include "imbrel/data/mob.h"
#include "imbrel/data/npc.h"
#include "imbrel/data/product.h"
#include "imbrel/data/quest.h"
#include "imbrel/data/skill.h"
#include "imbrel/data/skillassist.h"
#include "imbrel/data/smalltables.h"
#include "imbrel/data/tablecore.h"
#include "imbrel/data/textcommands.h"
#include "imbrel/data/uitex.h"
#include "imbrel/data/usertable.h"
#include "tovask/terrorlog.h"
#include "tovask/tlog.h"

MemoryFiles::MemoryFiles() {
    setTableFileSource([this](const std::string& path, std::vector<uint8_t>& bytes) {
        auto it = files_.find(path);
        if (it == files_.end()) return false;
        // The bytes are copied, so a loader may change its buffer without altering the stored
        // file.
        bytes = it->second;
        return true;
    });
}

MemoryFiles::~MemoryFiles() {
    setTableFileSource(nullptr);
}

struct TraceCapture::Sink : Tovask::LogSink {
    std::mutex lock;
    std::vector<std::string> lines;
    void write(const char* source, int, const char* text, int length) override {
        // The null test must come first, as a string_view cannot be built from a null pointer.
        if (!source || std::string_view(source) != "data") return;
        std::lock_guard<std::mutex> hold(lock);
        lines.emplace_back(text, length);
    }
};

TraceCapture::TraceCapture() : sink_(std::make_unique<Sink>()) {
    Tovask::setDebugTraceCapture([this](int, const std::string& line) { traces_.push_back(line); });
}

TraceCapture::~TraceCapture() {
    Tovask::setDebugTraceCapture(nullptr);
}

// Returns a copy made under the lock, so callers can search it while other threads keep logging.
std::vector<std::string> TraceCapture::logLines() const {
    std::lock_guard<std::mutex> hold(sink_->lock);
    return sink_->lines;
}

bool TraceCapture::traced(std::string_view needle) const {
    for (const std::string& t : traces_)
        if (t.find(needle) != std::string::npos) return true;
    return false;
}

bool TraceCapture::logged(std::string_view needle) const {
    for (const std::string& t : logLines())
        if (t.find(needle) != std::string::npos) return true;
    return false;
}
