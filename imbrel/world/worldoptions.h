#pragma once
// The options the world reads at its loads: sky detail, weather detail (1, 2 or 3; other values take
// a load's "any other" branch) and the brightness added to the ambient light (0 to 100). The session's
// option settings implement it (OptionWorldOptions) and install it at start-up; until then, and in
// tests that install nothing, DefaultWorldOptions answers.
class WorldOptions {
public:
    virtual ~WorldOptions() = default;
    virtual int sky() const = 0;
    virtual int weather() const = 0;
    virtual int bright() const = 0;
    // The "back_view" option: 1 far, 2 middle, anything else near.
    virtual int backView() const = 0;
};

// The options before the player's settings are installed: detail 1, brightness 0, the near view.
class DefaultWorldOptions : public WorldOptions {
public:
    int sky() const override { return 1; }
    int weather() const override { return 1; }
    int bright() const override { return 0; }
    int backView() const override { return 0; }
};

// Null restores DefaultWorldOptions.
void setWorldOptions(const WorldOptions* options);
const WorldOptions& worldOptions();
