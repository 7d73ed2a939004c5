// Every byte pair a peer could send converts without running past its input.
#include <gtest/gtest.h>

#include <string>

#include "platform/pcodepage.h"

TEST(CodepagePairs, EveryTwoBytePairConvertsAndKeepsItsNeighbours) {
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int trail = 0x00; trail <= 0xFF; ++trail) {
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            const std::string out = Platform::cp949ToUtf8(std::string_view(pair, 2));
            ASSERT_LE(out.size(), 6u) << lead << " " << trail;
        }
    }
    // The pair the converter takes whole before refusing it, between two letters.
    EXPECT_EQ("x", Platform::cp949ToUtf8("x\xA2\xE8").substr(0, 1));
    const std::string mid = Platform::cp949ToUtf8("x\xA2\xE8y");
    EXPECT_EQ('x', mid.front());
    EXPECT_EQ('y', mid.back());
}
