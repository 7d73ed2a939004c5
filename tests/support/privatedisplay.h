#pragma once
// Every test of a program that includes this runs on an X server of its own: input injected there
// must reach that program's windows, not one that a test running beside it just opened. One server
// per program however many of its files include this.
#include <gtest/gtest.h>

#include "tools/xprobe/xprobe.h"

namespace programrun {

class PrivateDisplay : public ::testing::Environment {
public:
    void SetUp() override {
        // A loaded machine may hold a pressed key past the repeat delay: typed ids would repeat.
        if (XProbe::startPrivateServer()) XProbe::setAutoRepeat(false);
    }
    void TearDown() override { XProbe::stopPrivateServer(); }
};

inline ::testing::Environment* const privateDisplay = ::testing::AddGlobalTestEnvironment(new PrivateDisplay);

}  // namespace programrun
