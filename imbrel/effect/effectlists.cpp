#include "imbrel/effect/effectlists.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "imbrel/effect/effectfiles.h"
#include "tovask/terrorlog.h"

namespace EffectLists {

namespace {

bool isListBlank(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Whitespace-separated tokens over bytes held in memory; numbers are read from a token's start as
// the C library reads them, and a token that does not start with one ends the list.
class EffectListText {
public:
    EffectListText(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(bytes ? size : 0) {}

    bool token(std::string& out) {
        while (pos_ < size_ && isListBlank(bytes_[pos_])) ++pos_;
        if (pos_ == size_) return false;
        const size_t start = pos_;
        while (pos_ < size_ && !isListBlank(bytes_[pos_])) ++pos_;
        out.assign(reinterpret_cast<const char*>(bytes_ + start), pos_ - start);
        return true;
    }
    bool i32(int32_t& out) {
        std::string t;
        if (!token(t)) return false;
        char* end = nullptr;
        const long long v = std::strtoll(t.c_str(), &end, 10);
        if (end == t.c_str() || v < INT32_MIN || v > INT32_MAX) return false;
        out = static_cast<int32_t>(v);
        return true;
    }
    bool f32(float& out) {
        std::string t;
        if (!token(t)) return false;
        char* end = nullptr;
        const float v = std::strtof(t.c_str(), &end);
        if (end == t.c_str()) return false;
        out = v;
        return true;
    }
    // The rest of the current line: leading blanks and tabs and the line end dropped.
    std::string restOfLine() {
        while (pos_ < size_ && (bytes_[pos_] == ' ' || bytes_[pos_] == '\t')) ++pos_;
        const size_t start = pos_;
        while (pos_ < size_ && bytes_[pos_] != '\n') ++pos_;
        size_t end = pos_;
        if (pos_ < size_) ++pos_;
        while (end > start && bytes_[end - 1] == '\r') --end;
        return std::string(reinterpret_cast<const char*>(bytes_ + start), end - start);
    }

private:
    const uint8_t* bytes_;
    size_t size_;
    size_t pos_ = 0;
};

// The count at the start of a list; false (logged) when there is none or it is negative.
bool effectListCount(EffectListText& in, const char* path, int32_t& count) {
    if (!in.i32(count)) {
        Tovask::debugTrace("%s: no count\n", path);
        return false;
    }
    if (count < 0) {
        Tovask::debugTrace("%s: negative count %d, nothing read\n", path, count);
        return false;
    }
    return true;
}

enum class EffectListLine { KEEP, SKIP, CUT };

// The count, then up to that many lines, each read by `readLine(in, lineNumber, line)` (numbered from
// 1): a line that cannot be read ends the list, logged; a skipped one is left out (its reader logs why).
template <class Line, class ReadLine>
std::vector<Line> readEffectList(const uint8_t* bytes, size_t size, const char* path, ReadLine readLine) {
    std::vector<Line> out;
    EffectListText in(bytes, size);
    int32_t count = 0;
    if (!effectListCount(in, path, count)) return out;
    for (int32_t i = 0; i < count; ++i) {
        Line l;
        const EffectListLine read = readLine(in, i + 1, l);
        if (read == EffectListLine::CUT) {
            Tovask::debugTrace("%s: count %d but %d lines read\n", path, count, i);
            break;
        }
        if (read == EffectListLine::KEEP) out.push_back(std::move(l));
    }
    return out;
}

// A whole minute count of hours that fits the 32-bit range, else false.
bool effectListMinutes(float hours, int32_t& minutes) {
    const float m = hours * 60.0f;
    if (!std::isfinite(m) || m < -2147483648.0f || m >= 2147483648.0f) return false;
    minutes = static_cast<int32_t>(m);
    return true;
}

}  // namespace

std::vector<MobJointLine> parseMobJoints(const uint8_t* bytes, size_t size, const char* path) {
    return readEffectList<MobJointLine>(
        bytes, size, path, [path](EffectListText& in, int32_t line, MobJointLine& l) {
            int32_t kind = 0, index = 0, follow = 0;
            if (!in.i32(kind) || !in.i32(index) || !in.i32(l.templateId) || !in.i32(l.jointIndex) ||
                !in.f32(l.scale) || !in.i32(follow))
                return EffectListLine::CUT;
            if (!EffectFiles::listSpeciesId(kind, index, path, line, l.speciesId))
                return EffectListLine::SKIP;
            l.followRotation = follow != 0;
            return EffectListLine::KEEP;
        });
}

std::vector<ItemJointLine> parseItemJoints(const uint8_t* bytes, size_t size, const char* path) {
    return readEffectList<ItemJointLine>(
        bytes, size, path, [](EffectListText& in, int32_t, ItemJointLine& l) {
            int32_t follow = 0;
            if (!in.i32(l.itemId) || !in.i32(l.templateId) || !in.i32(l.hand) || !in.i32(l.jointIndex) ||
                !in.f32(l.scale) || !in.i32(follow))
                return EffectListLine::CUT;
            l.followRotation = follow != 0;
            return EffectListLine::KEEP;
        });
}

std::vector<TrailLine> parseTrails(const uint8_t* bytes, size_t size, const char* path, bool monsters) {
    return readEffectList<TrailLine>(
        bytes, size, path, [path, monsters](EffectListText& in, int32_t line, TrailLine& l) {
            if (!in.i32(l.key) || !in.i32(l.segments) || !in.f32(l.tipOffset.x) || !in.f32(l.tipOffset.y) ||
                !in.f32(l.tipOffset.z) || !in.i32(l.hand) || !in.i32(l.colorOp))
                return EffectListLine::CUT;
            l.textureName = in.restOfLine();
            if (monsters) {
                // Keys outside the kind-1 species would write past the table's slots.
                if (l.key < 0 || l.key >= MOB_TRAIL_KEYS) {
                    Tovask::debugTrace("%s: line %d: key %d outside 0-%d, skipped\n", path, line, l.key,
                                       MOB_TRAIL_KEYS - 1);
                    return EffectListLine::SKIP;
                }
                l.key += MOB_TRAIL_KEY_BASE;
            }
            return EffectListLine::KEEP;
        });
}

std::vector<MapEffectLine> parseMapEffects(const uint8_t* bytes, size_t size, const char* path) {
    return readEffectList<MapEffectLine>(
        bytes, size, path, [path](EffectListText& in, int32_t line, MapEffectLine& l) {
            if (!in.i32(l.templateId) || !in.f32(l.position.x) || !in.f32(l.position.y) ||
                !in.f32(l.position.z) || !in.f32(l.scale) || !in.f32(l.startHour) || !in.f32(l.durationHours))
                return EffectListLine::CUT;
            // The window's minutes are truncated to integers: a value without one has no window.
            int32_t unused = 0;
            if (!effectListMinutes(l.startHour, unused) || !effectListMinutes(l.durationHours, unused) ||
                !effectListMinutes(l.startHour + l.durationHours, unused)) {
                Tovask::debugTrace("%s: line %d: start %g duration %g give no time window, skipped\n", path,
                                   line, static_cast<double>(l.startHour),
                                   static_cast<double>(l.durationHours));
                return EffectListLine::SKIP;
            }
            return EffectListLine::KEEP;
        });
}

bool mapEffectShownAt(const MapEffectLine& line, uint32_t hour, uint32_t minute) {
    if (line.startHour < 0.5f && line.durationHours < 0.5f) return true;
    int32_t start = 0, end = 0;
    if (!effectListMinutes(line.startHour, start) ||
        !effectListMinutes(line.startHour + line.durationHours, end))
        return false;
    const uint32_t now = hour * 60u + minute;
    const uint32_t first = static_cast<uint32_t>(start), last = static_cast<uint32_t>(end);
    return (first <= now && now < last) || (last > 1440u && now + 1440u < last);
}

}  // namespace EffectLists
