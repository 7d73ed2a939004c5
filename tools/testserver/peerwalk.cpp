/*
 * Checks one player's walking against a kept place and the time it was kept. setPlayer must run
 * first, since onMove and vigorSpent return nothing before it. The start of a walk only reads the
 * kept place; a stop is measured from it and either moves it or sends the player back to it.
 * Replies are byte buffers with little-endian fields at fixed offsets, framed by frameBytes.
 */
#include "tools/testserver/peerwalk.h"

#include <cmath>
#include <cstring>

namespace TestServer {

namespace {

constexpr uint8_t MOVE_STOP = 1;
constexpr uint8_t MOVE_TO = 2;
constexpr uint8_t PLAYER_TYPE = 1;

void walkPut32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void walkPut16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void walkPutF(Bytes& b, size_t at, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    walkPut32(b, at, bits);
}
float walkGetF(const Bytes& b, size_t at) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(b[at + i]) << (8 * i);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

}  // namespace

void PeerWalk::setPlayer(int32_t id, int16_t outer, int16_t inner, float x, float z, Clock::time_point now) {
    entered_ = true;
    id_ = id;
    outer_ = outer;
    inner_ = inner;
    x_ = x;
    z_ = z;
    keptAt_ = now;
}

Bytes clockFrame(int32_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute) {
    Bytes b(8, 0);
    walkPut32(b, 0, static_cast<uint32_t>(year));
    b[4] = month;
    b[5] = day;
    b[6] = hour;
    b[7] = minute;
    return frameBytes(5, 18, b);
}

Bytes rainFrame(int16_t value) {
    Bytes b(4, 0);
    walkPut16(b, 0, static_cast<uint16_t>(value));
    return frameBytes(5, 34, b);
}

uint8_t PeerWalk::regionAt(float x, float z) const {
    for (const PeerRegion& r : regions_) {
        const float lowX = std::fmin(r.x0, r.x1), highX = std::fmax(r.x0, r.x1);
        const float lowZ = std::fmin(r.z0, r.z1), highZ = std::fmax(r.z0, r.z1);
        // Edges count as inside, so a point on an edge shared by two rectangles belongs to the one
        // listed first.
        if (x >= lowX && x <= highX && z >= lowZ && z <= highZ) return r.region;
    }
    return 0;
}

Bytes PeerWalk::vigorSpent() const {
    if (!entered_) return {};
    return correction(1, x_, z_, 0);
}

Bytes PeerWalk::correction(uint8_t mode, float x, float z, int16_t vigor) const {
    Bytes b(48, 0);
    walkPut32(b, 0, PLAYER_TYPE);
    walkPut32(b, 4, static_cast<uint32_t>(id_));
    walkPutF(b, 20, x);
    walkPutF(b, 24, z);
    b[36] = mode;
    walkPut16(b, 38, static_cast<uint16_t>(outer_));
    walkPut16(b, 40, static_cast<uint16_t>(inner_));
    walkPut16(b, 42, static_cast<uint16_t>(vigor));
    b[44] = regionAt(x, z);
    return frameBytes(4, 5, b);
}

std::vector<Step> PeerWalk::onMove(const Bytes& payload, Clock::time_point now) {
    // The 16 bytes cover the stop's two floats, at 8 and 12.
    if (!entered_ || payload.size() < 16) return {};
    const uint8_t kind = payload[0];
    if (kind == MOVE_TO) {
        Bytes b(20, 0);
        walkPut32(b, 0, PLAYER_TYPE);
        walkPut32(b, 4, static_cast<uint32_t>(id_));
        walkPutF(b, 12, x_);
        walkPutF(b, 16, z_);
        return {Step::send(frameBytes(4, 2, b))};
    }
    if (kind != MOVE_STOP) return {};
    const float x = walkGetF(payload, 8), z = walkGetF(payload, 12);
    const float seconds = std::chrono::duration<float>(now - keptAt_).count();
    // A stop 2 seconds after the last kept place may lie up to 100 * 2 + 10 = 210 units away.
    const float reach = SPEED_LIMIT * seconds + SLACK;
    const float dx = x - x_, dz = z - z_;
    // The finite test has to be explicit: a NaN distance compares false and would pass as within
    // reach.
    if (!std::isfinite(x) || !std::isfinite(z) || dx * dx + dz * dz > reach * reach) {
        // A refusal restarts the clock as well, so time spent on refused stops does not add up to
        // a longer reach later.
        keptAt_ = now;
        return {Step::send(correction(0, x_, z_))};
    }
    x_ = x;
    z_ = z;
    keptAt_ = now;
    return {Step::send(correction(1, x, z))};
}

}  // namespace TestServer
