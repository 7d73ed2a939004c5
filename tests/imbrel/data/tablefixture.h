#pragma once
// Test support: table files served from memory, records written at literal byte positions, and a
// fixture that forgets every table between tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "imbrel/data/gamedata.h"

using Bytes = std::vector<uint8_t>;

inline void put8(Bytes& b, size_t at, uint8_t v) {
    b.at(at) = v;
}
inline void put16(Bytes& b, size_t at, int v) {
    b.at(at) = static_cast<uint8_t>(v);
    b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
inline void put32(Bytes& b, size_t at, int64_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}
inline void putFloat(Bytes& b, size_t at, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    put32(b, at, u);
}
inline void putStr(Bytes& b, size_t at, std::string_view s) {
    ASSERT_LE(at + s.size(), b.size());
    std::memcpy(b.data() + at, s.data(), s.size());
}
inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The files the table loaders see while a test runs.
class MemoryFiles {
public:
    MemoryFiles();
    ~MemoryFiles();
    void set(const std::string& path, Bytes bytes) { files_[path] = std::move(bytes); }
    void setText(const std::string& path, std::string_view text) {
        files_[path] = Bytes(text.begin(), text.end());
    }
    void remove(const std::string& path) { files_.erase(path); }

private:
    std::map<std::string, Bytes> files_;
};

class TableTest : public ::testing::Test {
protected:
    void SetUp() override { clearGameTables(); }
    void TearDown() override { clearGameTables(); }
    MemoryFiles files;
};

// Collects the debug trace and the log lines of the "data" source while alive.
class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    const std::vector<std::string>& traces() const { return traces_; }
    std::vector<std::string> logLines() const;
    bool traced(std::string_view needle) const;
    bool logged(std::string_view needle) const;

private:
    struct Sink;
    std::vector<std::string> traces_;
    std::unique_ptr<Sink> sink_;
};
