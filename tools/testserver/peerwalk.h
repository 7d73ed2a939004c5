#pragma once
// The peer's walking rules, apart from any socket: a move request (2/5) of kind 2 is confirmed with
// the place the walk starts from (4/2); a stop (kind 1) is accepted with a correction of mode 1 at the
// stop when the player could have got there from the last kept place at the speed limit, and is
// otherwise answered with mode 0 at the kept place. Each correction carries the region of the place
// from a table of rectangles. The game peer feeds it the requests.
#include <chrono>
#include <cstdint>
#include <vector>

#include "tools/testserver/testserver.h"

namespace TestServer {

// A rectangle of the map (corners in either order) and the region number it stands for.
struct PeerRegion {
    float x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    uint8_t region = 0;
};

// 5/18: the game date (year, month, day, hour, minute); 5/34: rain on (1) or off (0).
Bytes clockFrame(int32_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute);
Bytes rainFrame(int16_t value);

class PeerWalk {
public:
    // Units a second a player may cover, and the distance allowed on top for the rounding of steps.
    static constexpr float SPEED_LIMIT = 100.0f;
    static constexpr float SLACK = 10.0f;
    static constexpr int16_t VIGOR = 100;

    using Clock = std::chrono::steady_clock;

    void setPlayer(int32_t id, int16_t outer, int16_t inner, float x, float z, Clock::time_point now);
    // The pools the corrections carry from now on (a fight changed them).
    void setPools(int16_t outer, int16_t inner) {
        outer_ = outer;
        inner_ = inner;
    }
    // The 20-byte request; nothing before a player entered or for other kinds.
    std::vector<Step> onMove(const Bytes& payload, Clock::time_point now);
    // The first rectangle holding a place gives its region; none gives 0.
    void setRegions(std::vector<PeerRegion> regions) { regions_ = std::move(regions); }
    uint8_t regionAt(float x, float z) const;
    // A correction of mode 1 at the kept place with the vigor run out (0); empty before an entry.
    Bytes vigorSpent() const;
    bool entered() const { return entered_; }

    float keptX() const { return x_; }
    float keptZ() const { return z_; }

private:
    Bytes correction(uint8_t mode, float x, float z, int16_t vigor = VIGOR) const;

    bool entered_ = false;
    int32_t id_ = 0;
    int16_t outer_ = 0, inner_ = 0;
    float x_ = 0.0f, z_ = 0.0f;
    Clock::time_point keptAt_{};
    std::vector<PeerRegion> regions_;
};

}  // namespace TestServer
