/*
 * Answers for the local player through the installed link or, by default, one that finds the actor
 * anew through the current ActorWorld on each call. Nothing is cached, so the actor may come and
 * go between calls; without one, coordinates read 0 and actions and move notes do nothing.
 */
#include "imbrel/character/localplayer.h"

#include "imbrel/character/actor.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/chardata.h"
#include "imbrel/character/playerdata.h"

namespace {

// The local player as its actor and player data hold it; absent until the player data has an actor.
class ActorLocalPlayerLink final : public LocalPlayerLink {
public:
    bool exists() const override { return actor() != nullptr; }
    float x() const override { return actor() ? actor()->getPosition().x : 0.0f; }
    float z() const override { return actor() ? actor()->getPosition().z : 0.0f; }
    float targetX() const override { return actor() ? actor()->moveTarget().x : 0.0f; }
    float targetZ() const override { return actor() ? actor()->moveTarget().z : 0.0f; }
    bool running() const override { return actor() && actor()->running(); }
    int battleStance() const override { return actor() ? actor()->info().battleMode() : 0; }
    int stanceForAction(int action) const override {
        const CharacterDataTable::Emote* emote = CharacterDataTable::instance().emote(action);
        // The mask keeps a stance within 0 to 255, so it cannot be mistaken for the -1 of an
        // unknown action.
        return emote ? (emote->stance & 0xFF) : -1;
    }
    void playAction(int action) override {
        Actor* own = actor();
        if (!own) return;
        own->playEmoticon(action);
        // Copied after playing, so the record takes the stance the actor has by then.
        data().info.setBattleMode(own->info().battleMode());
    }
    void noteMoveRequest() override {
        if (!actor()) return;
        data().placed = 0;
        ++data().movesSinceCorrection;
    }

private:
    static PlayerData& data() { return ActorWorld::current().playerData(); }
    static Actor* actor() { return localActor(data()); }
};

ActorLocalPlayerLink actorLocalPlayer;
LocalPlayerLink* installedLocalPlayer = nullptr;

}  // namespace

// Only the pointer is kept; the link must outlive its installation.
void setLocalPlayerLink(LocalPlayerLink* link) {
    installedLocalPlayer = link;
}

LocalPlayerLink& localPlayerLink() {
    return installedLocalPlayer ? *installedLocalPlayer : actorLocalPlayer;
}
