// World entry (4/1), the position confirmation (4/2), revival (4/3), the position correction (4/5),
// the hourly clock (5/18) and the rain broadcast (5/34).
#include "imbrel/session/worldentry.h"

#include <cstring>

#include "imbrel/character/playerdata.h"
#include "imbrel/data/smalltables.h"
#include "imbrel/data/usertable.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/itemreplylinks.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/screenlinks.h"
#include "imbrel/world/mapsetting.h"
#include "imbrel/world/maptables.h"
#include "imbrel/world/precipitation.h"
#include "imbrel/world/terrainmanager.h"
#include "tovask/tlog.h"
#include "vantrel/net/vpacket.h"

using Vantrel::Packet;

namespace {

// The packet is a 24-byte head followed by three blocks laid end to end: the store takes 1604
// bytes (24 to 1628), the bag 1500 (to 3128) and the skills 400 (to 3528). The static_assert stops
// the build when a block's size changes, because onWorldEntry copies the blocks by sizeof.
constexpr uint32_t WORLD_ENTRY_SIZE = 3528;
constexpr uint32_t ENTRY_STORE_AT = 24;
constexpr uint32_t ENTRY_BAG_AT = 1628;
constexpr uint32_t ENTRY_SKILLS_AT = 3128;
static_assert(ENTRY_STORE_AT + sizeof(PlayerStoreBlock) == ENTRY_BAG_AT &&
              ENTRY_BAG_AT + sizeof(PlayerBagBlock) == ENTRY_SKILLS_AT &&
              ENTRY_SKILLS_AT + sizeof(LearnedSkillBlock) == WORLD_ENTRY_SIZE);

constexpr int32_t REVIVAL_EFFECT = 310000001;
constexpr int32_t ENTRY_SOUND = 862010105;
constexpr int ENTRY_SOUND_CLASS = 4;
constexpr uint32_t FIRST_ENTRY_EFFECT_DELAY_MS = 400;
constexpr int REFUSED_NOTICE = 1111;
constexpr int REFUSED_NOTICE_MS = 2000;
constexpr int16_t ENTRY_CLEARED_STATE = 58;
constexpr int HELP_BELOW_LEVEL = 12;
constexpr int64_t HELP_BELOW_PERCENT = 10;
// Past this squared ground distance a correction moves the actor at once instead of letting it walk.
constexpr float SNAP_DISTANCE_SQUARED = 40000.0f;
constexpr float RAIN_INTENSITY = 0.5f;
constexpr float RAIN_SPEED = 0.5f;

ScreenlessWorldEntryLink screenlessWorldEntryLink;
// Both pointers are borrowed, never deleted here, so an installed link has to stay alive until it
// is replaced or set back to null.
WorldEntryLink* programWorldEntryLink = nullptr;
WorldEntryLink* installedWorldEntryLink = nullptr;

int32_t entryI32(const uint8_t* p, uint32_t at) {
    return static_cast<int32_t>(Vantrel::loadLE32(p + at));
}
int16_t entryI16(const uint8_t* p, uint32_t at) {
    return static_cast<int16_t>(Vantrel::loadLE16(p + at));
}
float entryF32(const uint8_t* p, uint32_t at) {
    // The bits go through an integer and memcpy because the packet is little-endian and the offset
    // need not be aligned for a float.
    const uint32_t bits = Vantrel::loadLE32(p + at);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Young characters, and those just past a level, get the help topic of their class and level. The
// requirement reads 0 past the level table's end: no share can be taken of it then.
bool wantsLevelHelp(int level, int32_t experience) {
    if (level < HELP_BELOW_LEVEL) return true;
    const int64_t requirement = experienceForLevel(level);
    if (requirement == 0) return false;
    // The product is taken in 64 bits, as experience above 21474836 times 100 would overflow an
    // int32_t. The division truncates: with a requirement of 5000, experience 499 gives 9 and
    // wants help, while 500 gives 10 and does not.
    return static_cast<int64_t>(experience) * 100 / requirement < HELP_BELOW_PERCENT;
}

// Put the actor back on its feet at the confirmed place after the world around it was rebuilt.
void rebuildAroundPlayer(WorldEntryLink& link, PlayerData& data, float x, float z) {
    // With the screenless link only the terrain, the held items and the stored position change
    // here; the actor calls do nothing.
    link.initTerrain(x, z);
    link.releaseHeldItems();
    link.clearActors();
    link.placeActor(x, z);
    data.info.setPosition(x, z);
}

}  // namespace

void loadTerrainAround(float x, float z) {
    // currentMapId is read at the moment of the call, so a map change has to come before the
    // terrain is loaded.
    TerrainManager::instance().firstInit(x, z, currentMapId);
}

void releaseHeldItemsThroughItemRules() {
    ItemReplyWindows& windows = ItemActionManager::instance().replyWindows();
    windows.returnHeldItem();
    windows.releaseShopHeldItem();
    windows.closeShop();
}

void setWorldEntryLink(WorldEntryLink* link) {
    installedWorldEntryLink = link;
}

void installProgramWorldEntryLink(WorldEntryLink* link) {
    programWorldEntryLink = link;
}

WorldEntryLink& worldEntryLink() {
    // The link is looked up afresh for each packet, so installing another one takes effect with
    // the next packet handled. The result always refers to an object, so callers need no null
    // test.
    if (installedWorldEntryLink) return *installedWorldEntryLink;
    return programWorldEntryLink ? *programWorldEntryLink : screenlessWorldEntryLink;
}

const HelpData* Member::levelHelpTopic(int characterClass, int level) {
    return findLevelUpHelp(characterClass, level);
}

// Byte 0 of the entry decides the outcome: 0 is a refusal, 1 an entry, and other values stop after
// the blocks and the shown time are taken over. An entry splits again into a first one, which
// creates the actor and ends the select window, and a re-entry, which reuses the actor that is
// already there.
void Member::onWorldEntry(Packet& packet) {
    // Resumed ahead of the length check, so a short packet gets this far too, though it changes no
    // player data.
    net_->resumeKeepAlive();
    uint8_t entry[WORLD_ENTRY_SIZE];
    if (!packet.read(entry, sizeof entry)) {
        logShortFrame(packet, "no world entry");
        return;
    }
    WorldEntryLink& link = worldEntryLink();
    PlayerData& data = PlayerData::instance();
    // Sampled once up front, because createLocalActor below can change what hasActor answers.
    const bool reentry = link.hasActor();
    SelectWindowLink* select = net_->selectWindow();
    if (entry[0] == 1 && !reentry && select == nullptr) {
        // Nothing would end the select screen or make the actor: the game would run without a player.
        Tovask::logWrite("net", Tovask::LOG_WARNING, "world entry without the select window dropped", -1);
        return;
    }
    // These are raw byte copies, so the three structs must match the packet field by field; the
    // static_assert guards only their sizes and offsets.
    std::memcpy(&data.bag, entry + ENTRY_BAG_AT, sizeof data.bag);
    std::memcpy(&data.store, entry + ENTRY_STORE_AT, sizeof data.store);
    std::memcpy(&data.skills, entry + ENTRY_SKILLS_AT, sizeof data.skills);
    data.loadCooldownDurations();

    const int32_t year = entryI32(entry, 16);
    const uint8_t month = entry[20], day = entry[21], hour = entry[22], minute = entry[23];
    link.setTime(year, month, day, hour);

    if (entry[0] == 0) {
        // With a select window the refusal is shown there and its waiting state ends. Without one,
        // the network control's engine is stopped instead.
        if (select != nullptr) {
            select->setWaiting(false);
            select->showError(REFUSED_NOTICE, false, REFUSED_NOTICE_MS);
        } else {
            net_->control().stopEngine();
        }
        return;
    }
    if (entry[0] != 1) return;

    link.sendPassiveSkills();
    // A refused date leaves the map and the clock as they were; the player still enters.
    setMapByDate(link.mapParts(), entryI32(entry, 12), static_cast<uint32_t>(year), month, day, hour % 24u,
                 minute);

    if (reentry) {
        const int lightness = link.quickLightnessSkill();
        // The index test has to precede the cast: -1, meaning no lightness skill on the bar, would
        // become 255 as a uint8_t.
        if (link.lightnessOn() && lightness >= 0) sendSkillToggle(static_cast<uint8_t>(lightness), 1);
        link.resetToIdle();
        data.placed = 1;
        // A re-entry uses the confirmed position, which onPlayerPosition stores, so the 4/2 packet
        // with the new place has to be handled before this one. A first entry uses the position in
        // data.info instead.
        link.initTerrain(data.confirmedX, data.confirmedZ);
        link.clearActors();
        data.info.setPosition(data.confirmedX, data.confirmedZ);
        link.placeActor(data.confirmedX, data.confirmedZ);
        link.clearEffects();
        link.showActor();
        link.attachJointEffects();
        link.spawnActorEffect(REVIVAL_EFFECT, 0);
        link.releaseHeldItems();
        link.playActorSound(ENTRY_SOUND, ENTRY_SOUND_CLASS);
        link.resetWorldMap();
    } else {
        net_->control().stopEngine();
        // select cannot be null here: an entry without an actor and without the window has already
        // returned above.
        select->setEnteredWorld(true);
        link.clearActors();
        // A failure is only logged and the remaining steps still run, so the select window closes
        // either way. The hasActor test at the end then skips the placement and the map id.
        if (!link.createLocalActor(entryI32(entry, 4))) {
            Tovask::logWrite("net", Tovask::LOG_WARNING, "world entry made no actor", -1);
        }
        link.clearEffects();
        link.showActor();
        select->setActive(false);
        select->setWaiting(false);
        link.initTerrain(data.info.x(), data.info.z());
        link.spawnActorEffect(REVIVAL_EFFECT, FIRST_ENTRY_EFFECT_DELAY_MS);
        link.playActorSound(ENTRY_SOUND, ENTRY_SOUND_CLASS);
        data.setStateValues(ENTRY_CLEARED_STATE, 0, 0);
        link.attachJointEffects();
        const int level = data.info.level();
        if (wantsLevelHelp(level, data.stats.statValue)) {
            if (const HelpData* topic = levelHelpTopic(data.info.characterClass(), level)) {
                link.openHelpTopic(*topic);
            }
        }
    }
    // Asked again instead of using reentry, so that an actor created just now is included. Both
    // branches leave the wanted place in data.info; the re-entry branch copied the confirmed
    // position there.
    if (link.hasActor()) {
        link.placeActor(data.info.x(), data.info.z());
        link.updateActorCells(data.info.x(), data.info.z());
        data.info.setMapId(entryI32(entry, 12));
    }
}

void Member::onPlayerPosition(Packet& packet) {
    uint8_t body[20];
    if (!packet.read(body, sizeof body)) {
        logShortFrame(packet, "no player position");
        return;
    }
    PlayerData& data = PlayerData::instance();
    // The confirmed pair is kept apart from data.info so that a later re-entry can return to it.
    // Only the data changes here; the actor itself is not moved.
    data.confirmedX = entryF32(body, 12);
    data.confirmedZ = entryF32(body, 16);
    data.info.setPosition(data.confirmedX, data.confirmedZ);
    data.requestInFlight = 0;
}

void Member::onRevival(Packet& packet) {
    uint8_t body[32];
    if (!packet.read(body, sizeof body)) {
        logShortFrame(packet, "no revival");
        return;
    }
    WorldEntryLink& link = worldEntryLink();
    const uint8_t kind = body[8];
    // A revival applies only to an existing, dead actor, so a repeat that arrives once the actor
    // is alive is ignored.
    if (kind == 0 || !link.hasActor() || link.actorAlive()) return;
    PlayerData& data = PlayerData::instance();
    link.standUp();
    // Only kind 1 carries a new value for this field; other nonzero kinds revive the player and
    // leave it as it was.
    if (kind == 1) data.stats.statValue = entryI32(body, 20);
    link.resetToIdle();
    data.placed = 1;
    const float x = entryF32(body, 24), z = entryF32(body, 28);
    rebuildAroundPlayer(link, data, x, z);
    link.showActor();
    const int16_t outer = entryI16(body, 12), inner = entryI16(body, 16);
    // The actor and the player data each hold a copy of both energies, so they are written
    // together, here and in onPositionCorrection.
    link.setActorEnergy(outer, inner);
    data.info.setOuter(outer);
    data.info.setInner(inner);
    link.spawnActorEffect(REVIVAL_EFFECT, 0);
    link.endDuel();
    link.playActorSound(ENTRY_SOUND, ENTRY_SOUND_CLASS);
    link.removeReviveIcon();
}

// Returns true only when the correction was applied to the living local actor. The region is taken
// over before that test, so it changes even when the result is false.
bool Member::onPositionCorrection(Packet& packet) {
    uint8_t body[48];
    if (!packet.read(body, sizeof body)) {
        logShortFrame(packet, "no position correction");
        return false;
    }
    // Stored whole: readers of the region test it against the table's size themselves.
    if (body[44] != currentRegion) currentRegion = body[44];
    WorldEntryLink& link = worldEntryLink();
    // The packet holds the type at offset 0 and the id at 4, the reverse of the argument order.
    if (!link.hasActor() || !link.actorAlive() || !link.isLocalActor(entryI32(body, 4), entryI32(body, 0))) {
        return false;
    }
    PlayerData& data = PlayerData::instance();
    const int16_t vigor = entryI16(body, 42);
    // Lightness is switched off once vigor reaches zero or below; the toggle with 0 as its second
    // argument is the counterpart of the 1 sent on re-entry.
    if (vigor <= 0 && link.lightnessOn()) sendSkillToggle(0, 0);
    const uint8_t mode = body[36];
    if (mode == 1) link.onArrived();
    data.movesSinceCorrection = 0;
    data.placed = 1;
    data.stats.vigor = vigor;
    const int16_t outer = entryI16(body, 38), inner = entryI16(body, 40);
    link.setActorEnergy(outer, inner);
    data.info.setOuter(outer);
    data.info.setInner(inner);

    const float x = entryF32(body, 20), z = entryF32(body, 24);
    // Mode 0 always snaps. Otherwise the cells follow the server's place first and the actor keeps
    // walking if it is near enough: offsets of 120 and 160 give exactly 40000 and do not snap, 121
    // and 160 give 40241 and do.
    bool snap = mode == 0;
    if (!snap) {
        link.updateActorCells(x, z);
        const float dx = link.actorX() - x, dz = link.actorZ() - z;
        snap = dx * dx + dz * dz > SNAP_DISTANCE_SQUARED;
    }
    if (snap) {
        link.placeActor(x, z);
        link.resetToIdle();
        link.setClickMoveMode(0);
    }
    if (mode == 0) return true;
    int point = 0;
    // The actor's position is read after a possible snap, so the check uses the place it was just
    // put at. Mode 0 has returned before this and never asks to enter a map point.
    if (findMapPointInReach(link.actorX(), link.actorZ(), point)) sendEnterMapPoint(point);
    return true;
}

void Member::onClockSync(Packet& packet) {
    uint8_t body[8];
    if (!packet.read(body, sizeof body)) {
        logShortFrame(packet, "no clock");
        return;
    }
    const int32_t year = entryI32(body, 0);
    // The link gets the time for display and syncClockByDate gets the same values for the game
    // clock. The packet has no minute that is used, and byte 7 is left unread.
    worldEntryLink().setTime(year, body[4], body[5], body[6]);
    syncClockByDate(static_cast<uint32_t>(year), body[4], body[5], body[6]);
}

void Member::onRain(Packet& packet) {
    uint8_t body[4];
    if (!packet.read(body, sizeof body)) {
        logShortFrame(packet, "no rain");
        return;
    }
    Rain& rain = Rain::instance();
    const int16_t value = entryI16(body, 0);
    // Testing running() makes repeats harmless: a second 1 does not restart the rain and a second
    // 0 does nothing. Values other than 0 and 1 are ignored.
    if (value == 1 && !rain.running()) {
        rain.start(RAIN_INTENSITY, RAIN_SPEED);
    } else if (value == 0 && rain.running()) {
        rain.stop();
    }
}

void GameWorldPackets::handleWorldPacket(uint16_t group, uint16_t type, Packet& packet) {
    NetHandler& net = NetHandler::instance();
    // Group and type share one key, group in the high half: 5/34 becomes 5 * 65536 + 34 = 327714.
    // The cast comes before the shift because a uint16_t would be promoted to signed int, which a
    // group of 32768 or more would overflow.
    const uint32_t key = static_cast<uint32_t>(group) << 16 | type;
    switch (key) {
        case 4u << 16 | 1:
            net.onWorldEntry(packet);
            break;
        case 4u << 16 | 2:
            net.onPlayerPosition(packet);
            break;
        case 4u << 16 | 3:
            net.onRevival(packet);
            break;
        case 4u << 16 | 5:
            net.onPositionCorrection(packet);
            break;
        case 5u << 16 | 18:
            net.onClockSync(packet);
            break;
        case 5u << 16 | 34:
            net.onRain(packet);
            break;
        case 5u << 16 | 10:
            net.onDeath(packet);
            break;
        case 5u << 16 | 13:
            net.onEffect(packet);
            break;
        case 5u << 16 | 31:
            net.onBuffUpdate(packet);
            break;
        case 5u << 16 | 51:
            net.onEffectMessage(packet);
            break;
        case 5u << 16 | 52:
            net.onSkillAction(packet);
            break;
        case 5u << 16 | 53:
            net.onValuesAndTaming(packet);
            break;
        default:
            // The handlers are tried in order, and the first to return true ends the search, so
            // the social handler sees only what the item and view handlers declined.
            if (!handleItemPacket(net, key, packet) && !handleViewPacket(net, key, packet))
                handleSocialPacket(net, key, packet);
            break;
    }
}
