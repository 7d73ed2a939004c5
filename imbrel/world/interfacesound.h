#pragma once
// The flat (2D) sounds the session plays through the sound manager. The sound manager implements
// this once it lands; until one is installed nothing plays.
#include <cstdint>

class InterfaceSound {
public:
    virtual ~InterfaceSound() = default;
    // Class 0 music, 1 to 3 interface and weather sounds; `id` the nine-digit sound id.
    virtual void play2D(int soundClass, uint32_t id) = 0;
};

// Null restores the silent default.
void setInterfaceSound(InterfaceSound* sound);
InterfaceSound& interfaceSound();
