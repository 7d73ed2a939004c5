/*
 * Starts the main game with no server behind it, and turns its end into the program's quit. The
 * player's values and battle mode go in first, then the windows, the scene and the actor. create()
 * enters the world whether or not the map entry worked, and keeps a copy of the player's record
 * that finish() needs later.
 */
#include "imbrel/screen/localtestscreen.h"

#include <cstdio>
#include <string>

#include "imbrel/character/actor.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/session/gamestate.h"
#include "imbrel/session/keysettings.h"
#include "imbrel/session/testlocal.h"

bool enterLocalTest(MainWindowLink& windows, TestLocalData& maps, KeySettings& keys, PlayerData& player,
                    std::optional<int> mapId) {
    TestLocalData::putPlayerValues(player.info);
    // Takes the record that the line above has just filled, so the two calls keep this order.
    keys.loadBattleMode(player.info);
    windows.create();
    windows.setup();
    if (!maps.createPlayer()) {
        std::fprintf(stderr, "local test: no player on the start map (see error.log)\n");
        return false;
    }
    // The optional is tested, not its number, so map 0 counts as given; without one the player
    // stays on the start map.
    if (mapId && !maps.enterMap(*mapId)) {
        std::fprintf(stderr, "local test: map %d could not be entered (see error.log)\n", *mapId);
        return false;
    }
    // Where the player stands, for the developer (and the program's test) to check against the map.
    if (const Actor* own = localActor(player); own && maps.current()) {
        const Vantrel::Vec3& at = own->getPosition();
        std::fprintf(stderr, "local test: %s on map %d at %.1f %.1f %.1f, ground %.1f\n",
                     std::string(own->info().name()).c_str(), maps.current()->mapId,
                     static_cast<double>(at.x), static_cast<double>(at.y), static_cast<double>(at.z),
                     static_cast<double>(own->groundHeight()));
    }
    return true;
}

void LocalTestGameScreen::create() {
    installForRun();
    PlayerData& player = PlayerData::instance();
    enterLocalTest(windows_, TestLocalData::testlocal(), KeySettings::instance(), player, mapId_);
    record_ = player.info;
    enterWorld();
}

void LocalTestGameScreen::finish() {
    KeySettings::instance().saveBattleMode(record_);
    MainGameScreen::finish();
    GameState& gs = GameState::instance();
    // An error state is left standing, so that the quit does not hide it.
    if (gs.state() != STATE_ERROR) gs.setState(STATE_QUIT);
}
