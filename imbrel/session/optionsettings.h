#pragma once
// The player's options as the characters read them. The session's option store implements this once it
// exists; until one is installed every option reads 0, which keeps textures at their nominal size.
class OptionSettings {
public:
    virtual ~OptionSettings() = default;
    // 1 full size, 2 half, 3 quarter; anything else the nominal size.
    virtual int getCharacterTextureDetail() const = 0;
    virtual int getCharacterTextureDetail2() const = 0;
};

// Null restores the default (every option 0).
void setOptionSettings(const OptionSettings* settings);
const OptionSettings& optionSettings();
