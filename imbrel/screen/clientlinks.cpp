#include "imbrel/screen/clientlinks.h"

#include "imbrel/character/optionsettings.h"
#include "imbrel/character/texturecaches.h"
#include "imbrel/data/tablehooks.h"
#include "imbrel/data/uitex.h"
#include "imbrel/screen/ingameattackwindows.h"
#include "imbrel/screen/worldentrylink.h"
#include "imbrel/session/gameoptionappliers.h"
#include "imbrel/session/gamestate.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/world/worldoptions.h"

namespace {

// The first world entry comes while the select screen runs and already makes the player's actor.
GameWorldEntryLink& programWorldEntry() {
    static GameWorldEntryLink link;
    return link;
}

}  // namespace

void installClientLinks() {
    // The UI texture table makes its atlases through the program's cache; without one every in-game
    // window would draw without its atlas.
    setUiTextureCache(&TextureManager::instance());
    NetHandler::instance();
    installProgramWorldEntryLink(&programWorldEntry());
    // The options are read before the device exists: the screen size comes from them.
    OptionSettings& options = OptionSettings::instance();
    setOptionSettings(&options);
    installGameOptionAppliers(options);

    // The links that reach the game windows (the item and social services and replies, the chat
    // packets' windows, the main game's input, the combat packets, the stat reset, the in-game
    // screen's own links and the text commands) are installed with those windows
    // (installGameWindows); what is the screen's own is installed here for the whole run.
    // The notice panel's trade, party and duel requests hold the automatic attack.
    AttackWindowQuery::install(&inGameAttackWindows());
    // The chivalry table keeps the records of the server the player logged in to.
    setGameServerNumberSource([] { return static_cast<int32_t>(GameState::instance().server()); });
}

void uninstallClientLinks() {
    gameOptionAppliers().setSettings(nullptr);
    AttackWindowQuery::install(nullptr);
    setGameServerNumberSource({});
    installProgramWorldEntryLink(nullptr);
    OptionSettings::instance().setAppliers(nullptr);
    setWorldOptions(nullptr);
    setOptionSettings(nullptr);
    setUiTextureCache(nullptr);
}
