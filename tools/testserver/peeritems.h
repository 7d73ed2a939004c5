#pragma once
// The peer's own view of one player's items, kept from the world-entry blocks (bag, money, storage)
// and the character record (equipment), and its check of every item request against it: slots and
// places inside their grids, footprints, money, the stack limit and the item flags. A request the
// client's rules should have refused is a client fault. Written apart from the client's rules: the
// peer knows an item only through the facts it is given (an unknown item is taken as 1 x 1, not
// stackable and droppable, and any part may wear it).
//
// A check never changes what is kept, except a quick-slot link, which is remembered at once so that a
// second link of one item is caught. `answer` (peeranswers.cpp) then applies a legal request the way
// the game server does and writes its reply (the wire layout, tools/testserver/peerreplies.h, kept
// apart from the client's); a refused one gets its reply with result 0. The state is one
// player's: a per-connection session keeps one of these each. Trades and stalls between two players
// (peertrades.cpp) reach the other player's model through a directory, and what others must see of an
// answer (equipment shown and removed, items used, items on the ground, a stall's sign and entries,
// the partner's side of a trade) is kept as news for the game peer to deliver.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/testserver/gamepeer.h"
#include "tools/testserver/peerbooks.h"

namespace TestServer {

struct PeerItemFacts {
    uint8_t width = 1, height = 1;
    bool stackable = false;
    bool droppable = true;
    uint8_t part = 14;  // 14: not worn
    bool linkable = true;
    int32_t price = 0;
    bool usedUp = false;  // a use takes one away (potions, books); a map stays
    int16_t kind = 0;
    int32_t restoreOuter = 0;  // a potion's outer energy
    int32_t restoreInner = 0;  // and its inner energy
    int32_t teaches = 0;       // a skill book's skill (item kind 1002), 0 for every other item
};

// A skill a book taught: the learned index it took, the skill and the entry's value.
struct PeerLesson {
    int index = -1;
    int32_t skillId = 0;
    int16_t value = 0;
};

struct PeerSlot {
    uint8_t row = 0, column = 0;
    int32_t itemId = 0, count = 0;
};

class PeerItems;

// Where the models of the other players are, for trades and stalls between two players; null when
// nobody has the id.
class PeerItemsDirectory {
public:
    virtual ~PeerItemsDirectory() = default;
    virtual PeerItems* itemsOf(int32_t actorId) = 0;
};

// The frames an answer sends beyond its own reply: to other players by actor id, and to the players
// who see the one who asked (never to itself).
struct PeerItemNews {
    std::vector<std::pair<int32_t, Bytes>> toPlayers;
    std::vector<Bytes> inView;
    // To the asker's party members, those out of view too (a loot's new owner).
    std::vector<Bytes> toParty;
};

// 5/14: an item lies on the ground (the dropper's type and id, source 255 money or 0 a worn part);
// 5/15: the looter took the ground item.
Bytes groundItemFrame(uint8_t dropperType, int32_t dropperId, uint8_t source, uint8_t part, int32_t itemId,
                      int32_t count, int32_t groundId, float x, float z);
Bytes partyLootFrame(int32_t looterId, int32_t groundId);
// A reply's 12-byte slot record at `at`.
void putPeerSlot(Bytes& b, size_t at, const PeerSlot& s);

// Items on the ground, shared by every player's model of one world: one drops, another picks up.
struct PeerGround {
    struct Item {
        int32_t itemId = 0, count = 0;
        int32_t dropperId = 0;
    };
    std::map<int32_t, Item> items;
    int32_t nextId = 9000;
};

// The item facts and NPC goods of the content's item table (records of 1016 bytes, each followed by
// the 8-byte entries its byte 1013 counts) and NPC table (records of 852 bytes, 60 goods of 12 bytes
// from byte 28: a word, the item id, a third value). The NPC of table row r stands in the demo world
// as actor r - 1 (PeerWorld::populateDemo). A table cut short or past its records is refused with
// the reason; nothing is set then.
bool loadPeerItemTables(PeerItems& items, const Bytes& itemTable, const Bytes& npcTable, std::string* error);
// The production recipes of the content's product text (blocks of an "ID n" line and a PRODUCT line
// naming the made item in quotes), each recipe making the item of that name in the item table. A
// product naming no item of the table, or an item table cut short, is refused with the reason; the
// recipes read before it stay.
bool loadPeerProducts(PeerItems& items, const Bytes& productText, const Bytes& itemTable, std::string* error);
// Each NPC row's function kind (byte 22 of its record) for the world's NPC records; a record cut
// short at the end is left out.
std::map<int32_t, uint8_t> peerNpcKinds(const Bytes& npcTable);
// Each NPC row's name (CP949, bytes 2-19 of its record up to the first zero), the name the world's
// NPC records carry over the NPC's head; a record cut short at the end is left out.
std::map<int32_t, std::string> peerNpcNames(const Bytes& npcTable);

class PeerItems {
public:
    static constexpr int BAG_SLOTS = 120, STORAGE_SLOTS = 60, PARTS = 14, QUICK_SLOTS = 21;
    static constexpr int TRADE_ENTRIES = 40, STALL_ENTRIES = 64;
    static constexpr int32_t STACK_LIMIT = 20;
    static constexpr int32_t MONEY_ITEM = 217000501, GATHERED_ITEM = 48010000;

    void setItem(int32_t id, const PeerItemFacts& facts) { facts_[id] = facts; }
    // The skills books teach, judged against the learned list (peerbooks.h).
    void setSkills(const PeerSkillTable& skills) { skills_ = std::make_shared<const PeerSkillTable>(skills); }
    const PeerSkillTable& skills() const { return *skills_; }
    // The bag, money, storage and skills blocks and the equipment of the record; short blocks fill
    // what they hold, the rest is empty.
    void load(const DemoCharacter& character);
    const PeerLearned& learned() const { return learned_; }
    // The social rules' learning (2/41) completed an entry: a book's next judgement sees it.
    void setLearnedValue(int index, int16_t value) {
        if (index >= 0 && index < PeerLearned::COUNT) learned_.values[static_cast<size_t>(index)] = value;
    }
    // The pools the last potion used gives back (outer, inner), as the client adds them on the use's
    // reply; zero when none was used since the last call.
    std::pair<int32_t, int32_t> takeRestored() {
        const std::pair<int32_t, int32_t> r = restored_;
        restored_ = {};
        return r;
    }
    // The skill the last book used taught (index -1 when none since the last call).
    PeerLesson takeLesson() {
        PeerLesson l = lesson_;
        lesson_ = PeerLesson{};
        return l;
    }

    // Empty when the request is one the client's rules allow; else what is wrong with it, also kept
    // as a fault. Requests that are not item requests pass.
    std::string check(const Request& request);
    const std::vector<std::string>& faults() const { return faults_; }

    const PeerSlot& bag(int slot) const { return bag_[slot]; }
    const PeerSlot& storage(int slot) const { return storage_[slot]; }
    int32_t equipment(int part) const { return part >= 0 && part < PARTS ? equipment_[part] : 0; }
    int32_t money() const { return money_; }
    // Quest rewards and losses, which the social rules answer.
    void setMoney(int32_t money) { money_ = money; }
    // Every bag slot holding the item is emptied, each told as a 4/21 destroy reply (a quest step
    // handed the item over).
    std::vector<Bytes> takeAway(int32_t itemId);
    // A skill's use takes one of the item it asks for (by type, or by id when the type is 0) from the
    // first bag slot holding it: the slot, -1 when none does; `restoreOuter` the item's outer energy.
    int takeForSkill(int16_t type, int32_t id, int32_t* restoreOuter);
    // The next buy is a quest's reward choice: one good, free of charge (a larger count is refused).
    void setRewardBuy(bool reward) { rewardBuy_ = reward; }
    // The item a swap pushed out of the bag, storage or equipment (on the player's mouse), 0 none.
    const PeerSlot& held() const { return held_; }

    // The actor the replies name (the entered character's).
    void setActorId(int32_t id) { actorId_ = id; }
    int32_t actorId() const { return actorId_; }
    // Where the player stands: items it drops lie there.
    void setPlace(float x, float z) {
        x_ = x;
        z_ = z;
    }
    // NPC shop entries the buy request names: of one NPC, or of every NPC without goods of its own.
    void setShopEntry(int entry, int32_t itemId, int32_t price) { shop_[entry] = {itemId, price}; }
    void setNpcGoods(int32_t npcActorId, int entry, int32_t itemId, int32_t price) {
        npcGoods_[{npcActorId, entry}] = {itemId, price};
    }
    // Lays an item on the ground for the pick-up request.
    void putOnGround(int32_t groundId, int32_t itemId, int32_t count) {
        ground_->items[groundId] = {itemId, count};
    }
    bool onGround(int32_t groundId) const { return ground_->items.count(groundId) != 0; }
    // The ground this model drops onto and picks up from; copies of a model share it.
    void shareGround(std::shared_ptr<PeerGround> ground) { ground_ = std::move(ground); }
    const std::shared_ptr<PeerGround>& ground() const { return ground_; }

    // The upgrade record the 2/50 request names: the item it makes and how it ends (0 upgraded, 1
    // failed and only the material is gone, 2 failed and the item is lost with it). Unknown records
    // are refused.
    void setUpgrade(int32_t recordId, int32_t newItemId, uint8_t outcome) {
        upgrades_[recordId] = {newItemId, outcome};
    }
    // The item the production (2/40) of a recipe makes, one piece; unknown recipes are refused.
    void setProduct(int32_t recipeId, int32_t itemId) { products_[recipeId] = itemId; }
    // On request: the next answer of the type is refused with this reason, or carries slot, part and
    // entry bytes past every array (the client must change nothing and end its pending request).
    void refuseNext(uint16_t type, uint8_t reason) { refusals_[type] = reason; }
    void outOfRangeNext(uint16_t type) { outOfRange_.insert(type); }
    // On request: the next request of the type gets no answer, as if it were lost on its way; the model
    // keeps nothing of it either.
    void loseNext(uint16_t type) { lost_.insert(type); }
    // On request: the next accepted answer of the type (2/24 a trade offer, 2/44 and 2/46 storage,
    // 2/56 a stall's contents, 2/57 a stall registration) names its places in the reply to this
    // player outside the grid (the first row past its last) or on the grid's last cell, where an
    // item of more than one cell reaches past the edge. The model keeps the places asked for.
    enum class Misplace : uint8_t { OFF_GRID, PAST_EDGE };
    void misplaceNext(uint16_t type, Misplace how) { misplaced_[type] = how; }

    // The reply frames to an item request (after `check`); empty for requests that are not answered
    // here. What others see of it is added to the news.
    std::vector<Bytes> answer(const Request& request, bool refused);
    // The reply frame's places moved as `misplaceNext` asked.
    static void misplace(Bytes& frame, uint16_t type, Misplace how);
    PeerItemNews takeNews();

    // Trades and stalls with other players (peertrades.cpp).
    void setDirectory(PeerItemsDirectory* directory) { directory_ = directory; }
    // A trade partner the peer plays itself, with its own model: it takes every trade the player asks
    // for and accepts as soon as the player does. Its frames go nowhere.
    void setTradePartner(PeerItems* partner, int32_t partnerId);
    // The partner puts one of its bag slots into the running trade: the 4/24 the player receives.
    Bytes partnerOffer(uint8_t entry, uint8_t bagSlot, int32_t count, uint8_t row, uint8_t column);
    int32_t tradingWith() const { return tradeWith_; }
    // The player leaves the world: a running trade is called off for the partner (state 0 in the
    // news), and the player's own trade request for the player it asked (kind 0, closing the question).
    void leaveTrades();
    bool stallOpen() const { return stallOpen_; }
    // The players (actor ids) who visited the open stall since it opened.
    const std::set<int32_t>& stallVisitors() const { return visitors_; }
    // The stall entry's item and count (0 when the entry is free).
    PeerSlot stallEntry(int entry) const;

private:
    PeerItemFacts facts(int32_t id) const;
    static Bytes upgradeRefusal(Bytes r, const Bytes& p);
    std::string checkRequest(uint16_t type, const Bytes& p);
    // Empty when the item fits at (row, column) of a grid of `rows` x `columns` whose cells are
    // covered by `slots` (the source slot `ignore` left out), or when it joins a stack there.
    std::string checkPlace(const std::vector<PeerSlot>& slots, int rows, int columns, int ignore, int target,
                           int row, int column, int32_t itemId, int32_t count) const;

    Bytes reply(size_t size, uint8_t result) const;
    // The slot of `slots` whose footprint covers the item's at (row, column), -1 none; `ignore` left out.
    int occupant(const std::vector<PeerSlot>& slots, int row, int column, int32_t itemId, int ignore) const;
    bool merges(const PeerSlot& target, int32_t itemId, int32_t count) const;
    // Places `moving` at (row, column) of `target` in `slots`: a stack of the same item with room
    // grows, an occupied place swaps its item onto the mouse, a free one takes it.
    void place(std::vector<PeerSlot>& slots, int target, int occupant, PeerSlot moving);
    // Takes `count` from a slot, emptying it when nothing is left.
    static void takeFrom(PeerSlot& slot, int32_t count);
    Bytes answerRequest(uint16_t type, const Bytes& p);
    Bytes answerEquipment(uint16_t type, const Bytes& p);
    Bytes answerMove(const Bytes& p);
    Bytes answerMaking(uint16_t type, const Bytes& p);
    // The first free slot and the first free place inside one 5-row page, as the client looks for it.
    bool freeBagPlace(int32_t itemId, int& slot, int& row, int& column) const;

    // Trades and stalls (peertrades.cpp).
    struct PeerOffer {
        int bagSlot = -1;
        int32_t itemId = 0, count = 0;
    };
    std::vector<Bytes> answerTrade(uint16_t type, const Bytes& p);
    std::vector<Bytes> answerTradeRequest(const Bytes& p);
    std::vector<Bytes> answerTradeConfirm(const Bytes& p);
    std::vector<Bytes> answerStall(uint16_t type, const Bytes& p);
    std::vector<Bytes> answerStallBuy(const Bytes& p);
    PeerItems* other(int32_t actorId);
    // A frame of this reply for the player `to`, with its id at 4.
    // The reply to this player (returned) and the same bytes to the partner, with the partner's id at
    // 4 when `renamed`.
    std::vector<Bytes> toBoth(const PeerItems& partner, uint16_t type, const Bytes& reply, bool renamed);
    // The trade between the asked player and the one who asked starts on both sides.
    std::vector<Bytes> startTrade(PeerItems& partner, int32_t asked, int32_t asker);
    void endTrade();
    void completeTrade(const std::vector<PeerOffer>& given, int32_t moneyGiven,
                       const std::vector<PeerOffer>& taken, int32_t moneyTaken);
    Bytes tradeDone(const std::vector<PeerOffer>& received) const;
    Bytes stallSign(uint8_t kind) const;
    Bytes stallItemFrame(int entry) const;
    // The frame to every visitor of this player's stall but `except`, in the news of the one who asked.
    void toVisitors(PeerItemNews& news, const Bytes& frame, int32_t except) const;

    struct ShopEntry {
        int32_t itemId, price;
    };
    struct Upgrade {
        int32_t newItemId;
        uint8_t outcome;
    };
    struct StallItem {
        PeerSlot slot;
        uint8_t bagSlot = 0;
        int32_t price = 0;
    };
    int32_t actorId_ = 0;
    float x_ = 0.0f, z_ = 0.0f;
    PeerItemsDirectory* directory_ = nullptr;
    PeerItems* partner_ = nullptr;  // the partner the peer plays itself
    bool autoPartner_ = false;
    int32_t asking_ = 0, tradeWith_ = 0;
    std::vector<PeerOffer> offers_;
    int32_t moneyOffer_ = 0;
    bool accepted_ = false;
    // The end of this player's last trade (state 0 or 4) went out and no item request came since: a
    // confirmation arriving now crossed that end, which already answered it.
    bool tradeEndSent_ = false;
    bool stallOpen_ = false;
    std::string stallTitle_;
    std::vector<StallItem> stall_ = std::vector<StallItem>(STALL_ENTRIES);
    std::set<int32_t> visitors_;
    PeerItemNews news_;
    PeerSlot held_;
    std::map<int, ShopEntry> shop_;
    std::map<std::pair<int32_t, int>, ShopEntry> npcGoods_;
    std::shared_ptr<PeerGround> ground_ = std::make_shared<PeerGround>();
    std::map<int32_t, Upgrade> upgrades_;
    std::map<int32_t, int32_t> products_;
    std::map<uint16_t, uint8_t> refusals_;
    std::set<uint16_t> outOfRange_;
    std::set<uint16_t> lost_;
    std::map<uint16_t, Misplace> misplaced_;
    std::vector<PeerSlot> bag_ = std::vector<PeerSlot>(BAG_SLOTS);
    std::vector<PeerSlot> storage_ = std::vector<PeerSlot>(STORAGE_SLOTS);
    int32_t equipment_[PARTS] = {};
    int32_t money_ = 0;
    bool rewardBuy_ = false;
    // The item each quick slot links (0 none).
    int32_t links_[QUICK_SLOTS] = {};
    std::map<int32_t, PeerItemFacts> facts_;
    std::shared_ptr<const PeerSkillTable> skills_ = std::make_shared<const PeerSkillTable>();
    PeerLearned learned_;
    PeerLesson lesson_;
    std::pair<int32_t, int32_t> restored_;
    std::vector<std::string> faults_;
};

}  // namespace TestServer
