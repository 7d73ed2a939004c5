#pragma once
// The options the world reads at its loads: sky detail, weather detail (1, 2 or 3; other values take
// a load's "any other" branch) and the brightness added to the ambient light (0 to 100). The session's
// option settings implement it and install it at start-up; until then, and in tests that install
// nothing, the defaults are detail 1 and brightness 0.
class WorldOptions {
public:
    virtual ~WorldOptions() = default;
    virtual int sky() const { return 1; }
    virtual int weather() const { return 1; }
    virtual int bright() const { return 0; }
    // The "back_view" option: 1 far, 2 middle, anything else near.
    virtual int backView() const { return 0; }
};

// Null restores the defaults.
void setWorldOptions(const WorldOptions* options);
const WorldOptions& worldOptions();
