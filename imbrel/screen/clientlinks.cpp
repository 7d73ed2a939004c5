#include "imbrel/screen/clientlinks.h"

#include "imbrel/character/optionsettings.h"
#include "imbrel/character/texturecaches.h"
#include "imbrel/data/tablehooks.h"
#include "imbrel/data/uitex.h"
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
    installProgramWorldEntryLink(&programWorldEntry());
    // The options are read before the device exists: the screen size comes from them.
    OptionSettings& options = OptionSettings::instance();
    setOptionSettings(&options);
    installGameOptionAppliers(options);

    // Most links reach the in-game screen through their own defaults while it is built (the camera,
    // help, menu bar, notice popup, dialogs, world map, duel readers,
    // selection and exit answers; sessionwindows.cpp): the developer consoles that replace the
    // social and item services derive from those defaults and keep them. What needs an object of
    // the screen's is installed here for the whole run.
    // The party and whisper commands go through the chat line; a closing stall hides the quantity
    // entry.
    static ProgramTextCommandLinks textCommands;
    static ProgramChatWindows chatWindows;
    TextCommandLinks::install(&textCommands);
    ChatWindowsLink::install(&chatWindows);
    // The notice panel's trade, party and duel requests hold the automatic attack.
    AttackWindowQuery::install(&inGameAttackWindows());
    // The chivalry table keeps the records of the server the player logged in to.
    setGameServerNumberSource([] { return static_cast<int32_t>(GameState::instance().server()); });
}

void uninstallClientLinks() {
    TextCommandLinks::install(nullptr);
    ChatWindowsLink::install(nullptr);
    gameOptionAppliers().setSettings(nullptr);
    AttackWindowQuery::install(nullptr);
    setGameServerNumberSource({});
    installProgramWorldEntryLink(nullptr);
    OptionSettings::instance().setAppliers(nullptr);
    setWorldOptions(nullptr);
    setOptionSettings(nullptr);
    setUiTextureCache(nullptr);
}
