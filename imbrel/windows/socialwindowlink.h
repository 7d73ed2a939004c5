#pragma once
// What the party, friend, duel, information, pet windows and the pop-up menu on a player reach outside
// themselves beyond the social rules (requests go straight to SocialState), the notices and sounds
// (ScreenServices) and the heads-up windows (HudServices): the actors, the main game's target, the
// chat log and chat line, the item layer's trade and stall requests, the in-game screen's drag and
// hints. The defaults reach the program's pieces (imbrel/windows/socialwindowlinks.cpp); tests
// install recorders.
#include <cstdint>
#include <string>
#include <string_view>

#include "imbrel/screen/ingamelinks.h"

namespace Vantrel {
class GUComponent;
}
class Actor;
class PlayerData;

// Shown at full opacity, whatever faded it before; null does nothing.
void showWhole(Vantrel::GUComponent* c);
// Hidden when shown: a window whose hiding resets its state is not reset again; null does nothing.
void hideShown(Vantrel::GUComponent* c);

// The windows' drag handles register with it as the small heads-up windows' do (startHudDrag).
class SocialWindowLink : public WindowDragHost {
public:
    virtual ~SocialWindowLink() = default;

    // A player actor (type 1) in view, null when none; the local player's actor and its id (0 outside
    // the world).
    virtual Actor* findPlayer(int32_t id);
    virtual Actor* findMonster(int32_t id);
    virtual Actor* ownActor();
    int32_t ownId();
    virtual PlayerData& playerData();
    // MainHandler::selectActor and setTarget on that player.
    virtual void targetPlayer(int32_t id);
    virtual void setFollowTarget(int32_t id);
    // A party line in the chat log (channel 2, its colour), whose tab 1 then blinks.
    virtual void addPartyLine(const std::string& text, uint32_t colour);
    // The chat line starts a whisper to `name` (its text is the name and a blank).
    virtual void startWhisper(const std::string& name);
    void startDrag(Vantrel::GUPanel* window, int offsetX, int offsetY) override;
    virtual void showControlHint(int windowKind, int controlId);
    // ItemActionManager's trade request (kind 2) and stall visit.
    virtual void requestTrade(int32_t id);
    virtual void requestVisitStall(int32_t id);
    // The menu bar's friend window toggle.
    virtual void toggleFriendWindow();
    // When the text entry is bound to the chat line, that line is sent and its prefilled mark goes.
    virtual void endChatLine();
    // The inventory window's x on the screen.
    virtual int inventoryX();

    static SocialWindowLink& current();
    // Null goes back to the defaults. The caller keeps ownership.
    static void install(SocialWindowLink* link);
};
