#include "imbrel/character/localplayer.h"

namespace {

LocalPlayerLink absentLocalPlayer;
LocalPlayerLink* installedLocalPlayer = nullptr;

}  // namespace

void setLocalPlayerLink(LocalPlayerLink* link) {
    installedLocalPlayer = link;
}

LocalPlayerLink& localPlayerLink() {
    return installedLocalPlayer ? *installedLocalPlayer : absentLocalPlayer;
}
