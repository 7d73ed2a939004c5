// Every test of this program runs on an X server of its own: input injected here must reach this
// program's window, not one that a test running beside it just opened.
#include <gtest/gtest.h>

#include "tools/xprobe/xprobe.h"

namespace {

class PrivateDisplay : public ::testing::Environment {
public:
    void SetUp() override { XProbe::startPrivateServer(); }
    void TearDown() override { XProbe::stopPrivateServer(); }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new PrivateDisplay);

}  // namespace
