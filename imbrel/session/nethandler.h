#pragma once
// The game connection's protocol on the main thread. `Guest` is the session half (group-1 requests,
// group-3 replies), `Member` the game half (group-2 requests; the group-4 and group-5 world packets go
// to a WorldPacketHandler). `NetHandler` receives the network events: it logs in when the connection
// is up, decides what a lost connection means for the game state, and hands each received packet to
// its handler by group and type, then back to the pool.
//
// Every handler reads its fixed layout with the packet's bounded reads and tests the sticky
// read-failed flag once before acting: a frame shorter than its layout is dropped with one log line,
// bytes past the layout are ignored.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "vantrel/net/vpacket.h"
#include "vantrel/runtime/vevent.h"

class NetHandler;
class HelpData;
class LoginWindowLink;
class SelectWindowLink;

constexpr int CHARACTER_SLOTS = 5;
constexpr uint32_t CHARACTER_INFO_SIZE = 336;
constexpr uint32_t CHARACTER_STATS_SIZE = 44;
constexpr uint32_t CHARACTER_NAME_SIZE = 17;
constexpr uint32_t CHARACTER_STANCE_OFFSET = 320;
constexpr uint32_t CREATION_RECORD_SIZE = 38;

// The account's characters as the last login result or character list gave them.
struct CharacterList {
    uint8_t info[CHARACTER_SLOTS][CHARACTER_INFO_SIZE];
    uint8_t stats[CHARACTER_SLOTS][CHARACTER_STATS_SIZE];
    uint8_t deletionMarks[CHARACTER_SLOTS];
};

// Trims blanks around the NUL-padded name in the first 17 bytes and pads it again.
void trimCharacterName(uint8_t* record);

// The group-4 and group-5 handlers of the world (entry, actors, chat, combat, items, social,
// progress). The session's own, GameWorldPackets, reads every listed type; tests set their own.
class WorldPacketHandler {
public:
    virtual ~WorldPacketHandler() = default;
    virtual void handleWorldPacket(uint16_t group, uint16_t type, Vantrel::Packet& packet) = 0;
};

// The world packets as the session handles them: entry, position, revival, clock, rain and combat here,
// then the item, view and social packets through their own readers (worldentry.cpp).
class GameWorldPackets final : public WorldPacketHandler {
public:
    void handleWorldPacket(uint16_t group, uint16_t type, Vantrel::Packet& packet) override;
};

// What the protocol does to the running screen and the engine: the engine's loop ends at once or
// through a queued command. Tests record these.
class SessionControl {
public:
    virtual ~SessionControl() = default;
    virtual void stopEngine();
    // Queued on the application's event queue.
    virtual void postCommand(intptr_t command, intptr_t a1 = 0);
    // The delayed-command queue.
    virtual void queueCommand(uint32_t delayMs, int command);
};

class Guest {
public:
    virtual ~Guest() = default;

    // Each returns what the network's send reported: false when the packet could not be queued.
    bool sendLogout();
    // Not sent (false) when the text is longer than 1024 bytes.
    bool sendLog(const std::string& text);
    bool sendLogin();
    bool sendCreateCharacter(const uint8_t (&record)[CREATION_RECORD_SIZE]);
    bool sendCharacterCommand(uint8_t slot, uint8_t command);
    bool sendSelectCharacter(uint8_t slot);

    void onCharacterList(Vantrel::Packet& packet);
    void onLoginResult(Vantrel::Packet& packet);
    void onCreateCharacterResult(Vantrel::Packet& packet);
    void onCharacterCommandResult(Vantrel::Packet& packet);
    void onServerDisconnect(Vantrel::Packet& packet);
    void onNotice(Vantrel::Packet& packet);

protected:
    explicit Guest(NetHandler* net) : net_(net) {}
    NetHandler* net_;
};

// One partner-side entry of a trade window, as the trade confirmation sends it.
struct TradeConfirmEntry {
    bool holdsItem;
    uint8_t index, bagSlot, row, column;
};

class Member {
public:
    virtual ~Member() = default;

    bool sendLeaveWorld();
    bool sendEnterMapPoint(int32_t mapPoint);
    bool sendRevive(int16_t choice);
    // Move kind as the caller gives it; facing from the local actor's position to its target.
    bool sendMove(uint8_t kind, float x, float z);
    // True also when deliberately dropped (the wrong stance, or within 2 s of the last action).
    bool sendAction(uint8_t action);
    bool sendPassiveSkills(const uint8_t* indexes, uint8_t count);
    bool sendPcTradeConfirm(uint8_t accept, const TradeConfirmEntry (&partner)[40]);
    // The 16-byte head (skill index, combo step, two item slots, factor, aim x and z), then the two
    // counts, p player targets and o other targets.
    bool sendUseSkill(const uint8_t (&head)[16], const int32_t* players, int16_t p, const int32_t* others,
                      int16_t o);
    bool sendSkillToggle(uint8_t skillIndex, uint8_t code);

    // The requests that send their caller's record unchanged: 2/12 to 2/60 but 25 and 52.
    bool sendEquip(const void* record) { return sendRecord(12, record); }
    bool sendUseItem(const void* record) { return sendRecord(13, record); }
    bool sendDrop(const void* record) { return sendRecord(14, record); }
    bool sendPickUp(const void* record) { return sendRecord(15, record); }
    bool sendMoveItem(const void* record) { return sendRecord(16, record); }
    bool sendQuickSlot(const void* record) { return sendRecord(17, record); }
    bool sendBuy(const void* record) { return sendRecord(19, record); }
    bool sendSell(const void* record) { return sendRecord(20, record); }
    bool sendDestroy(const void* record) { return sendRecord(21, record); }
    bool sendPcTradeRequest(const void* record) { return sendRecord(23, record); }
    bool sendPcTradePut(const void* record) { return sendRecord(24, record); }
    bool sendNpcRequest(const void* record) { return sendRecord(28, record); }
    bool sendStatPoints(const void* record) { return sendRecord(29, record); }
    bool sendPlayerInfoRequest(const void* record) { return sendRecord(30, record); }
    bool sendPartyInvite(const void* record) { return sendRecord(35, record); }
    bool sendPartyLeave(const void* record) { return sendRecord(36, record); }
    bool sendPartyLeaderChange(const void* record) { return sendRecord(37, record); }
    bool sendGather(const void* record) { return sendRecord(39, record); }
    bool sendProduce(const void* record) { return sendRecord(40, record); }
    bool sendSkillLearn(const void* record) { return sendRecord(41, record); }
    bool sendDuelRequest(const void* record) { return sendRecord(42, record); }
    bool sendStorageDeposit(const void* record) { return sendRecord(44, record); }
    bool sendStorageWithdraw(const void* record) { return sendRecord(45, record); }
    bool sendStorageMove(const void* record) { return sendRecord(46, record); }
    bool sendCommunityOptions(const void* record) { return sendRecord(47, record); }
    bool sendDuelInfoRequest(const void* record) { return sendRecord(48, record); }
    bool sendFriendEdit(const void* record) { return sendRecord(49, record); }
    bool sendUpgrade(const void* record) { return sendRecord(50, record); }
    bool sendFriendStatusRequest(const void* record) { return sendRecord(54, record); }
    bool sendOpenStall(const void* record) { return sendRecord(55, record); }
    bool sendVisitStall(const void* record) { return sendRecord(56, record); }
    bool sendStallRegister(const void* record) { return sendRecord(57, record); }
    bool sendStallBuy(const void* record) { return sendRecord(58, record); }
    bool sendPetCommand(const void* record) { return sendRecord(60, record); }

    // The payload size of a record request; 0 for a type that is not one.
    static uint32_t recordSize(uint16_t type);

    // World entry and the packets that keep the player's place and the clock in step (worldentry.cpp).
    void onWorldEntry(Vantrel::Packet& packet);
    void onPlayerPosition(Vantrel::Packet& packet);
    void onRevival(Vantrel::Packet& packet);
    // False when the packet is not about the living local player (its region is still taken).
    bool onPositionCorrection(Vantrel::Packet& packet);
    void onClockSync(Vantrel::Packet& packet);
    void onRain(Vantrel::Packet& packet);
    // The combat packets (combatpackets.cpp): skill actions 5/52, deaths 5/10, state entries 5/31,
    // item effects 5/13, effect messages 5/51, values and taming 5/53.
    void onSkillAction(Vantrel::Packet& packet);
    void onDeath(Vantrel::Packet& packet);
    void onBuffUpdate(Vantrel::Packet& packet);
    void onEffect(Vantrel::Packet& packet);
    void onEffectMessage(Vantrel::Packet& packet);
    void onValuesAndTaming(Vantrel::Packet& packet);

    // The actors around the player (actorpackets.cpp, surroundings.cpp): the area snapshot (4/4) and
    // actors leaving (5/0), appearing (5/1), spawning (5/3), moving (5/5; false when the actor is
    // unknown or dead), acting (5/6), re-equipping (5/12, 5/16), rebuilt (5/28), done gathering (5/39)
    // and their stall signs (5/55). Nothing here moves or removes the local player's own actor.
    void onSurroundings(Vantrel::Packet& packet);
    void onActorLeave(Vantrel::Packet& packet);
    void onActorAppear(Vantrel::Packet& packet);
    void onActorEnter(Vantrel::Packet& packet);
    bool onActorMove(Vantrel::Packet& packet);
    void onActorAction(Vantrel::Packet& packet);
    void onActorEquip(Vantrel::Packet& packet);
    void onActorUnequip(Vantrel::Packet& packet);
    void onPlayerRebuild(Vantrel::Packet& packet);
    void onGatherEnd(Vantrel::Packet& packet);
    void onStallSign(Vantrel::Packet& packet);

    // The item, trade, stall and storage replies and the ground-item, party-loot and stall-item
    // broadcasts (itempackets.cpp): 4/12-4/17, 4/19-4/21, 4/23-4/25, 4/39, 4/40, 4/44-4/46, 4/50,
    // 4/55-4/58, 5/14, 5/15, 5/57.
    void onEquipResult(Vantrel::Packet& packet);
    void onUseItemResult(Vantrel::Packet& packet);
    void onDropResult(Vantrel::Packet& packet);
    void onPickUpResult(Vantrel::Packet& packet);
    void onMoveItemResult(Vantrel::Packet& packet);
    void onQuickSlotResult(Vantrel::Packet& packet);
    void onBuyResult(Vantrel::Packet& packet);
    void onSellResult(Vantrel::Packet& packet);
    void onDestroyResult(Vantrel::Packet& packet);
    void onPcTradeRequest(Vantrel::Packet& packet);
    void onPcTradePut(Vantrel::Packet& packet);
    void onPcTradeState(Vantrel::Packet& packet);
    void onGatherResult(Vantrel::Packet& packet);
    void onProduceResult(Vantrel::Packet& packet);
    void onStorageDepositResult(Vantrel::Packet& packet);
    void onStorageWithdrawResult(Vantrel::Packet& packet);
    void onStorageMoveResult(Vantrel::Packet& packet);
    void onUpgradeResult(Vantrel::Packet& packet);
    void onOpenStallResult(Vantrel::Packet& packet);
    void onStallContents(Vantrel::Packet& packet);
    void onStallRegisterResult(Vantrel::Packet& packet);
    void onStallTrade(Vantrel::Packet& packet);
    void onStallItemChange(Vantrel::Packet& packet);
    void onGroundItemAppear(Vantrel::Packet& packet);
    void onPartyLoot(Vantrel::Packet& packet);

    // Chat (chat.cpp). `target` may be null; the text is CP949 and goes out cut to 99 bytes at a
    // character boundary. False when the social rules refuse the line (sound and notice, nothing sent)
    // or the send failed.
    bool sendChat(uint8_t kind, const char* target, std::string_view text);
    // The trade-advert commands: nothing is sent.
    bool sendTradeAdvert();
    bool sendTradeAdvertText();
    bool onChat(Vantrel::Packet& packet);
    bool onServerWarning(Vantrel::Packet& packet);
    bool onIgnoredText(Vantrel::Packet& packet);

    // The social replies (socialpackets.cpp): player information 4/30, party 4/35-4/37, duels 4/42,
    // 4/43, 4/48 and the duel announcement 5/42, community options 4/47, friends 4/49 and 4/54, pet
    // commands 4/60, a party member's values 5/38, quest updates 5/59.
    void onPlayerInfo(Vantrel::Packet& packet);
    void onPartyInvite(Vantrel::Packet& packet);
    void onPartyLeave(Vantrel::Packet& packet);
    void onPartyLeaderChange(Vantrel::Packet& packet);
    void onDuelRequest(Vantrel::Packet& packet);
    void onDuelResult(Vantrel::Packet& packet);
    void onCommunityOptionsResult(Vantrel::Packet& packet);
    void onDuelInfo(Vantrel::Packet& packet);
    void onFriendEditResult(Vantrel::Packet& packet);
    void onFriendStatus(Vantrel::Packet& packet);
    void onPetCommandResult(Vantrel::Packet& packet);
    void onPartyMemberUpdate(Vantrel::Packet& packet);
    void onDuelRequestNotice(Vantrel::Packet& packet);
    void onQuestUpdate(Vantrel::Packet& packet);
    // The player's progress (progresspackets.cpp): experience 5/11, level-ups 5/32, learned-skill
    // entries 5/33, job or faction results 4/28, stat points 4/29, skill learning 4/41.
    void onExperience(Vantrel::Packet& packet);
    void onLevelUp(Vantrel::Packet& packet);
    void onLearnedSkill(Vantrel::Packet& packet);
    void onNpcRequestResult(Vantrel::Packet& packet);
    void onStatPointsResult(Vantrel::Packet& packet);
    void onSkillLearnResult(Vantrel::Packet& packet);

    // The first help topic in id order flagged for the class whose level byte is the level; null when
    // none (or the class is outside 0-4).
    static const HelpData* levelHelpTopic(int characterClass, int level);

protected:
    explicit Member(NetHandler* net) : net_(net) {}
    bool sendRecord(uint16_t type, const void* record);
    NetHandler* net_;
    bool actionSent_ = false;
    uint32_t lastActionTime_ = 0;
};

class NetHandler : public Vantrel::EventHandler, public Guest, public Member {
public:
    static constexpr uint32_t KEEP_ALIVE_SECONDS = 20;
    static constexpr uint16_t KEEP_ALIVE_GROUP = 2;
    static constexpr uint16_t KEEP_ALIVE_TYPE = 10000;

    // Built on first use: hands the keep-alive frame to the network.
    static NetHandler& instance();

    bool handleEvent(Vantrel::Event* event) override;
    // The lost-connection rule for the running screen (from the stored game state).
    void onDisconnected();
    // Hands the packet to its handler by group and type; unknown ones are traced and dropped. The
    // packet stays the caller's.
    void dispatch(Vantrel::Packet& packet);

    // Clears the keep-alive suspension and sends one keep-alive at once.
    void resumeKeepAlive();
    void suspendKeepAlive();

    // Every packet a sender builds goes here. The network's send by default; tests record. The
    // function owns the packet afterwards and reports whether it was queued.
    using PacketSink = std::function<bool(Vantrel::Packet*)>;
    void setPacketSink(PacketSink sink) { sink_ = std::move(sink); }
    bool send(Vantrel::Packet* packet);
    // A pool packet with the header set; null when the heap is exhausted (logged).
    static Vantrel::Packet* makePacket(uint16_t group, uint16_t type);

    CharacterList& characters() { return characters_; }
    void clearCharacters();

    LoginWindowLink* loginWindow() const { return loginWindow_; }
    SelectWindowLink* selectWindow() const { return selectWindow_; }
    void setLoginWindow(LoginWindowLink* link) { loginWindow_ = link; }
    void setSelectWindow(SelectWindowLink* link) { selectWindow_ = link; }
    // Null restores the defaults.
    void setWorldHandler(WorldPacketHandler* handler);
    void setSessionControl(SessionControl* control);
    SessionControl& control() { return control_ ? *control_ : defaultControl_; }
    // True while the local player's actor exists (the main game runs).
    bool inGame() const;

private:
    NetHandler();

    void dispatchWorld(Vantrel::Packet& packet);

    PacketSink sink_;
    CharacterList characters_{};
    LoginWindowLink* loginWindow_ = nullptr;
    SelectWindowLink* selectWindow_ = nullptr;
    GameWorldPackets defaultWorld_;
    WorldPacketHandler* world_ = nullptr;
    SessionControl defaultControl_;
    SessionControl* control_ = nullptr;
    // Whether the connection that closes last came up (its connected event arrived) before it went.
    bool linkUp_ = false;
};

// The actor and chat packets (actorpackets.cpp) by (group << 16 | type); false for any other.
bool handleViewPacket(NetHandler& net, uint32_t key, Vantrel::Packet& packet);
// The social and progress packets (socialpackets.cpp) by (group << 16 | type); false for any other.
bool handleSocialPacket(NetHandler& net, uint32_t key, Vantrel::Packet& packet);
// The item packets (itempackets.cpp) the same way.
bool handleItemPacket(NetHandler& net, uint32_t key, Vantrel::Packet& packet);

// One log line for a frame a handler could not read.
void logShortFrame(const Vantrel::Packet& packet, const char* what);
