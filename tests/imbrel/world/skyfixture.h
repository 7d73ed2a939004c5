#pragma once
// Generated sky data for one map: star and cloud dome colours, a cloud pattern file for a speed, fog,
// solid 4 x 4 cloud pictures (numbers 0 to 9, picture n of colour cloudPictureColour(n)), packed into
// a temporary archive. Picture reads through the device are written down in order.
#include <string>
#include <vector>

#include "tools/mkdata/skywriter.h"
#include "worldfixture.h"

// Every slot and vertex differs.
uint32_t skyTestColour(int slot, int k);
uint32_t cloudLayerColour(int layer, int slot, int k);
uint32_t cloudPictureColour(int n);

struct SkyFiles {
    int map = 7;
    uint32_t speed = 48;
    std::vector<int> daySpeeds = std::vector<int>(10, 1);
    std::vector<int> cloud1, cloud2;  // empty: picture numbers counting up from 0 (mod 10)
    bool stars = true, clouds = true, pattern = true, fog = true;
    // The map whose name the pattern file carries (-1: `map`).
    int patternMap = -1;
};

class SkyArchive {
public:
    explicit SkyArchive(const SkyFiles& files);
    ~SkyArchive();
    WorldArchive& archive() { return archive_; }
    // "cloud<n>" for each picture read since the last clear.
    std::vector<std::string> pictureReads;

private:
    WorldArchive archive_;
};
