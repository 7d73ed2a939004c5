// The demo sky's clouds as the archive holds them: by night each dome vertex's cloud colour stays
// close to the star dome's colour behind it, so that the clouds show as faint shapes among the stars;
// by day they are near white. The clouds were a flat grey of 60 at midnight, far lighter than the
// deep blue sky, and cut the night sky with grey blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "demoset.h"

namespace {

// The colours of one slot of a dome file, per vertex: the star dome's "[slot n]" blocks hold "k r,g,b",
// the cloud dome's "SLOT n" blocks "k r1,g1,b1,r2,g2,b2".
std::vector<std::vector<int>> slotColours(const std::string& text, const std::string& header) {
    std::vector<std::vector<int>> out;
    bool inSlot = false;
    for (const std::string& line : demoset::textLines(text)) {
        if (line == header) {
            inSlot = true;
            continue;
        }
        if (!inSlot) continue;
        if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) break;
        std::istringstream in(line.substr(line.find(' ') + 1));
        std::vector<int> values;
        std::string v;
        while (std::getline(in, v, ',')) values.push_back(std::atoi(v.c_str()));
        out.push_back(values);
    }
    return out;
}

TEST(DemoSky, CloudsByNightKeepCloseToTheSkyBehindThemAndByDayNearWhite) {
    const std::vector<std::vector<int>> stars =
        slotColours(demoset::entry("data/sky/map/stardome0.txt"), "[slot 0]");
    const std::vector<std::vector<int>> midnight =
        slotColours(demoset::entry("data/sky/map/clouddome0.txt"), "SLOT 0");
    const std::vector<std::vector<int>> noon =
        slotColours(demoset::entry("data/sky/map/clouddome0.txt"), "SLOT 24");
    ASSERT_EQ(stars.size(), 48u);
    ASSERT_EQ(midnight.size(), 48u);
    ASSERT_EQ(noon.size(), 48u);
    for (size_t k = 0; k < 48; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(stars[k].size(), 3u);
        ASSERT_EQ(midnight[k].size(), 6u);
        ASSERT_EQ(noon[k].size(), 6u);
        for (size_t c = 0; c < 6; ++c) {
            EXPECT_LE(std::abs(midnight[k][c] - stars[k][c % 3]), 24) << "channel " << c;
            EXPECT_GE(noon[k][c], 200) << "channel " << c;
        }
    }
}

}  // namespace
