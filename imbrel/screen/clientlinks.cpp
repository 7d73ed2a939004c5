#include "imbrel/screen/clientlinks.h"

#include "imbrel/data/tablehooks.h"
#include "imbrel/data/uitex.h"
#include "imbrel/screen/attackwindows.h"
#include "imbrel/screen/combatwindows.h"
#include "imbrel/screen/sociallinks.h"
#include "imbrel/screen/texturecaches.h"
#include "imbrel/session/gameoptionappliers.h"
#include "imbrel/session/gamestate.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/optionsettings.h"
#include "imbrel/session/worldentrylink.h"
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

    // -- camera, help and the menu bar

    // -- revival and combat
    // A resurrection cast on the dead player asks the revival question of the built screen.
    static ScreenCombatServices combatWindows;
    setCombatServices(&combatWindows);

    // -- hover names, notices, dialogs and the world map
    // Nothing to install: the input handler's, the social rules', the item rules' and the world
    // entry's own links reach the in-game screen's hover name, ground-item label, notice popup,
    // dialog and world map while it is built (sessionwindows.cpp), and so do the developer consoles
    // that stand in for them. The trade-request notice's end goes through the program's screen
    // services to the item rules.

    // -- duels, text commands, chat, selection and exit
    // The duel readers, the selected player and the exit window's answers are the defaults of their
    // links (SocialState, the player's actor, the in-game screen); these two need the screen.
    static ProgramTextCommandLinks textCommands;
    static ProgramChatWindows chatWindows;
    TextCommandLinks::install(&textCommands);
    ChatWindowsLink::install(&chatWindows);

    // -- view range, sound, attack gate and tables
    // The notice panel's trade, party and duel requests hold the automatic attack.
    AttackWindowQuery::install(&inGameAttackWindows());
    // The chivalry table keeps the records of the server the player logged in to.
    setGameServerNumberSource([] { return static_cast<int32_t>(GameState::instance().server()); });
}

void uninstallClientLinks() {
    // -- camera, help and the menu bar

    // -- revival and combat
    setCombatServices(nullptr);

    // -- hover names, notices, dialogs and the world map

    // -- duels, text commands, chat, selection and exit
    TextCommandLinks::install(nullptr);
    ChatWindowsLink::install(nullptr);

    // -- view range, sound, attack gate and tables
    gameOptionAppliers().setSettings(nullptr);
    AttackWindowQuery::install(nullptr);
    setGameServerNumberSource({});

    setWorldEntryLink(nullptr);
    OptionSettings::instance().setAppliers(nullptr);
    setWorldOptions(nullptr);
    setOptionSettings(nullptr);
    setUiTextureCache(nullptr);
}
