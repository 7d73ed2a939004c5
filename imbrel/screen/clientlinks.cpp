#include "imbrel/screen/clientlinks.h"

#include "imbrel/character/optionsettings.h"
#include "imbrel/character/texturecaches.h"
#include "imbrel/data/tablehooks.h"
#include "imbrel/data/uitex.h"
#include "imbrel/screen/combatwindows.h"
#include "imbrel/screen/ingameattackwindows.h"
#include "imbrel/screen/sociallinks.h"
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
    setWorldEntryLink(&programWorldEntry());
    // The options are read before the device exists: the screen size comes from them.
    OptionSettings& options = OptionSettings::instance();
    setOptionSettings(&options);
    installGameOptionAppliers(options);

    // Most links reach the in-game screen through their own defaults while it is built (the camera,
    // help, menu bar, hover name, ground-item label, notice popup, dialogs, world map, duel readers,
    // selection and exit answers; sessionwindows.cpp): the developer consoles that replace the
    // social and item services derive from those defaults and keep them. What needs an object of
    // the screen's is installed here for the whole run.
    // A resurrection cast on the dead player asks the revival question of the built screen.
    static ScreenCombatServices combatWindows;
    setCombatServices(&combatWindows);
    // A closing stall hides the quantity entry.
    static ProgramChatWindows chatWindows;
    ChatWindowsLink::install(&chatWindows);
    // The notice panel's trade, party and duel requests hold the automatic attack.
    AttackWindowQuery::install(&inGameAttackWindows());
    // The chivalry table keeps the records of the server the player logged in to.
    setGameServerNumberSource([] { return static_cast<int32_t>(GameState::instance().server()); });
}

void uninstallClientLinks() {
    setCombatServices(nullptr);
    ChatWindowsLink::install(nullptr);
    gameOptionAppliers().setSettings(nullptr);
    AttackWindowQuery::install(nullptr);
    setGameServerNumberSource({});
    setWorldEntryLink(nullptr);
    OptionSettings::instance().setAppliers(nullptr);
    setWorldOptions(nullptr);
    setOptionSettings(nullptr);
    setUiTextureCache(nullptr);
}
