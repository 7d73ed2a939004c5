/*
 * Routes flat sounds to an installed player, or to a silent one; the pointer is not owned, so it
 * must outlive its installation.
 */
#include "imbrel/world/interfacesound.h"

namespace {

class SilentInterfaceSound : public InterfaceSound {
public:
    void play2D(int, uint32_t) override {}
};

SilentInterfaceSound silentInterfaceSound;
InterfaceSound* installedInterfaceSound = nullptr;

}  // namespace

void setInterfaceSound(InterfaceSound* sound) {
    installedInterfaceSound = sound;
}

InterfaceSound& interfaceSound() {
    return installedInterfaceSound ? *installedInterfaceSound : silentInterfaceSound;
}
