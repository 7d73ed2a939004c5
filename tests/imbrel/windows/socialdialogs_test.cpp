// The pop-up menu on a player, the duel dialog's record, the pet window and another player's
// information, over the social rules: which entries act and hide the menu, the 44 bytes a duel
// answer or request carries, the pet's gauges and commands, the information window's slots, pairs
// and slide beside the inventory.
#include <gtest/gtest.h>

#include <functional>

#include "imbrel/character/itemmodel.h"
#include "imbrel/data/item.h"
#include "imbrel/screen/itemgrid.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/windows/descriptor.h"
#include "imbrel/windows/friendpanel.h"
#include "imbrel/windows/otherinfo.h"
#include "imbrel/windows/partypanel.h"
#include "imbrel/windows/socialpanels.h"
#include "platform/gfx/precordingdevice.h"
#include "socialwindowfixture.h"
#include "vantrel/gui/vgucontrols.h"
#include "vantrel/gui/vgutextbox.h"

namespace socialdialogstest {
namespace {

using socialwindowtest::SocialWindowTest;

constexpr int32_t OWN = 1, BOB = 2, CHAN = 3, DORA = 4, GONE = 9, PET = 500;

class SocialDialogsTest : public SocialWindowTest {
protected:
    void SetUp() override {
        SocialWindowTest::SetUp();
        bob = rules.addPlayer(BOB, 15, "bob");
        rules.addPlayer(CHAN, 16, "chan");
        rules.addPlayer(DORA, 17, "dora");
        menu.createChildren();
        duel.createChildren();
        friends.createChildren();
        party.createChildren();
        party.createMemberSlots();
        info.createChildren();
        info.setVisible(false);
        duel.setVisible(false);
        duel.attachParty(&party);
        menu.attach(&info, &duel, &friends, &party);
        SocialState::instance().setSelectedPlayerId(BOB);
    }
    bool press(int id) { return send(menu, Vantrel::EVENT_MOUSE_DOWN, menu.findChild(id)); }
    bool duelButton(int id) { return send(duel, Vantrel::EVENT_MOUSE_UP, duel.findChild(id)); }
    // The duel request the rules sent last.
    socialtest::Bytes lastDuel() {
        for (auto it = rules.sent.rbegin(); it != rules.sent.rend(); ++it)
            if (it->group == 2 && it->type == 42) return it->payload;
        return {};
    }
    static socialtest::Bytes record(std::initializer_list<std::pair<size_t, int32_t>> ids, uint8_t kind,
                                    uint8_t option) {
        socialtest::Bytes r(44, 0);
        r[0] = kind;
        for (auto [at, id] : ids) RecordBytes::putI32(r.data(), at, id);
        r[40] = option;
        return r;
    }
    void incomingDuel(uint8_t option) {
        // A duel request for the player: equal ids at 4 and 12, the requester at 52.
        SocialState::instance().onDuelReply(
            rules.r56(socialtest::SocialTest::reply56(1, 0, 2, OWN, OWN, {}, CHAN, 0, option)));
    }

    Actor* bob = nullptr;
    PcPanel menu{GamePanel::uiAtlas(1)};
    ShowDownReq duel{GamePanel::uiAtlas(8)};
    FriendPanel friends;
    PartyPanel party;
    OtherInfo info;
};

TEST_F(SocialDialogsTest, MenuEntriesThatHideItAndWhatEachDoes) {
    struct Case {
        int id;
        bool hides;
        std::vector<std::string> calls;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {PcPanel::ID_TRADE, false, {"trade 2"}, {}},
        {PcPanel::ID_INFO, false, {}, {"2/30"}},
        {PcPanel::ID_DUEL, true, {}, {}},
        {PcPanel::ID_NONE, false, {}, {}},
        {PcPanel::ID_INVITE, true, {}, {"2/35"}},
        {PcPanel::ID_WHISPER, true, {"whisper bob"}, {}},
        {PcPanel::ID_FRIEND, true, {"toggle friends"}, {}},
        {PcPanel::ID_BLOCK, true, {"toggle friends"}, {}},
        {PcPanel::ID_CLOSE, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        release();
        menu.setVisible(true);
        duel.setVisible(false);
        link.take();
        takeSent();
        press(c.id);
        EXPECT_EQ(menu.isVisible(), !c.hides);
        EXPECT_EQ(link.take(), c.calls);
        EXPECT_EQ(takeSent(), c.sent);
    }
    // The duel entry outside a party asks the question itself.
    EXPECT_EQ(duel.nameLabel()->getText(), "bob");
    EXPECT_EQ(duel.questionLabel()->getText(), socialtest::cp949("방투를 신청하시겠습니까?"));
    // The block entry pastes the name into the block list's box.
    EXPECT_TRUE(friends.blockListShown());
    EXPECT_EQ(friends.nameBox(1)->getText(), "bob");
    // The information request carries byte 1 set, then the player's id.
    release();
    rules.sent.clear();
    menu.setVisible(true);
    press(PcPanel::ID_INFO);
    ASSERT_EQ(rules.sent.size(), 1u);
    EXPECT_EQ(rules.sent[0].payload, (socialtest::Bytes{0, 1, 0, 0, BOB, 0, 0, 0}));
}

TEST_F(SocialDialogsTest, MenuOnAStallOwnerADepartedPlayerAndWithInformationShown) {
    bob->stallSign = "shop";
    press(PcPanel::ID_TRADE);
    EXPECT_EQ(link.take(), (std::vector<std::string>{"visit stall 2"}));
    // The player's own stall refuses any trade.
    rules.own->stallSign = "mine";
    services.take();
    EXPECT_FALSE(press(PcPanel::ID_TRADE));
    EXPECT_TRUE(link.take().empty());
    EXPECT_EQ(services.take(), (std::vector<std::string>{"notice 722"}));
    rules.own->stallSign.clear();
    // Entries 5-7 on a player who left: nothing, the menu stays.
    SocialState::instance().setSelectedPlayerId(GONE);
    for (int id : {PcPanel::ID_WHISPER, PcPanel::ID_FRIEND, PcPanel::ID_BLOCK}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(press(id));
        EXPECT_TRUE(menu.isVisible());
        EXPECT_TRUE(link.take().empty());
    }
    // With the information window shown, the menu's events are that window's.
    SocialState::instance().setSelectedPlayerId(BOB);
    info.setVisible(true);
    release();
    press(PcPanel::ID_INVITE);
    press(PcPanel::ID_CLOSE);
    EXPECT_TRUE(menu.isVisible());
    EXPECT_TRUE(takeSent().empty());
}

TEST_F(SocialDialogsTest, DuelRecordBytes) {
    struct Case {
        const char* name;
        bool inParty;
        std::vector<int32_t> members;  // party list; a 0 here is removed afterwards
        bool toggleOption;
        socialtest::Bytes expected;
    };
    const Case cases[] = {
        {"personal", false, {}, false, record({{4, BOB}, {8, OWN}}, 2, 0)},
        {"personal with the option", false, {}, true, record({{4, BOB}, {8, OWN}}, 2, 1)},
        {"party", true, {OWN, CHAN}, false, record({{4, BOB}, {8, OWN}, {12, CHAN}}, 2, 0)},
        // A member gone from the middle leaves a hole among the records: the ids stay packed.
        {"party after a hole",
         true,
         {OWN, DORA, CHAN},
         false,
         record({{4, BOB}, {8, OWN}, {12, CHAN}}, 2, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SocialState::instance() = SocialState();
        SocialState::instance().setSelectedPlayerId(BOB);
        release();
        rules.sent.clear();
        party.clearMembers();
        rules.world.player.info.setPartyId(0);
        if (c.inParty) {
            int32_t ids[8] = {};
            for (size_t i = 0; i < c.members.size(); ++i) ids[i] = c.members[i];
            party.setMembers(ids);
            party.removeMember(DORA);
            rules.joinParty(5, true);
        }
        duel.setVisible(true);
        if (c.toggleOption) duelButton(ShowDownReq::ID_OPTION);
        duelButton(ShowDownReq::ID_OK);
        EXPECT_EQ(lastDuel(), c.expected);
        EXPECT_FALSE(duel.isVisible());
        // The option stays for the next request: put it back.
        duel.setVisible(true);
        if (c.toggleOption) duelButton(ShowDownReq::ID_OPTION);
    }
}

TEST_F(SocialDialogsTest, IncomingRequestsCancelsAndTheEcho) {
    // Cancel without an incoming request sends nothing and ends the duel state.
    duel.setVisible(true);
    rules.services.calls.clear();
    duelButton(ShowDownReq::ID_CANCEL);
    EXPECT_TRUE(lastDuel().empty());
    EXPECT_TRUE(rules.services.contains("stop 920100300"));
    EXPECT_FALSE(duel.isVisible());

    // Cancel during a running duel gives it up: the refusal names the opponent (the other side's
    // leader), the own side empty outside a party, and the duel runs on until its result comes.
    release();
    rules.sent.clear();
    rules.startDuel(BOB, {BOB});
    duel.setVisible(true);
    duelButton(ShowDownReq::ID_CANCEL);
    EXPECT_EQ(lastDuel(), record({{4, BOB}}, 0, 0));
    EXPECT_TRUE(SocialState::instance().isInDuel());
    EXPECT_FALSE(duel.isVisible());
    SocialState::instance().endDuel();

    // An incoming request with the option: the box shows it, button 5 cannot change it, OK answers
    // with it.
    release();
    rules.sent.clear();
    incomingDuel(1);
    duel.setDuelKind(SocialState::instance().duelKind());
    duel.setVisible(true);
    EXPECT_TRUE(duel.optionBoxChecked());
    duelButton(ShowDownReq::ID_OPTION);
    EXPECT_FALSE(duel.optionFlag());
    EXPECT_TRUE(duel.optionBoxChecked());
    duelButton(ShowDownReq::ID_OK);
    EXPECT_EQ(lastDuel(), record({{4, CHAN}, {8, OWN}}, 1, 1));

    // A refusal outside a party lists nobody of the own side.
    release();
    rules.sent.clear();
    incomingDuel(0);
    duel.setVisible(true);
    duelButton(ShowDownReq::ID_CANCEL);
    EXPECT_EQ(lastDuel(), record({{4, CHAN}}, 0, 0));

    // The echo of the player's own request (ids at 4 and 12 differ) is no incoming request: OK asks.
    release();
    rules.sent.clear();
    SocialState::instance() = SocialState();
    SocialState::instance().onDuelReply(
        rules.r56(socialtest::SocialTest::reply56(1, 0, 2, OWN, BOB, {}, OWN)));
    EXPECT_FALSE(SocialState::instance().duelRequestForPlayer());
    SocialState::instance().setSelectedPlayerId(BOB);
    duel.setVisible(true);
    duelButton(ShowDownReq::ID_OK);
    EXPECT_EQ(lastDuel()[0], SocialState::KIND_REQUEST);
}

// A yield is no new challenge: Cancel during a running duel sends the refusal naming the opponent
// whatever a challenge's checks would answer and while another request waits for its reply; it shows
// no notice and the duel runs on until its result comes.
TEST_F(SocialDialogsTest, CancelDuringADuelAlwaysSendsTheYield) {
    const struct Case {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        {"the opponent out of view",
         [&] {
             rules.world.actors.erase({Actor::TYPE_PLAYER, BOB});
         }},
        {"in a party, not its leader", [&] { rules.joinParty(5, false); }},
        {"the opponent blocked", [&] { rules.services.blocked.insert("bob"); }},
        {"below the duel level", [&] { rules.world.player.info.setLevel(13); }},
        {"another request pending", [] { MessageNotifier::instance().setPending(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SocialState::instance() = SocialState();
        rules.world.actors[{Actor::TYPE_PLAYER, BOB}] = bob;
        rules.joinParty(0, false);
        rules.services.blocked.clear();
        rules.world.player.info.setLevel(20);
        release();
        rules.startDuel(BOB, {BOB});
        rules.sent.clear();
        c.arrange();
        rules.services.calls.clear();
        duel.setVisible(true);
        duelButton(ShowDownReq::ID_CANCEL);
        EXPECT_EQ(lastDuel(), record({{4, BOB}}, 0, 0));
        EXPECT_TRUE(SocialState::instance().isInDuel());
        EXPECT_FALSE(duel.isVisible());
        for (const std::string& call : rules.services.calls) EXPECT_NE(call.rfind("notice", 0), 0u) << call;
    }

    // With no link to carry the yield the duel ends here.
    SocialState::instance() = SocialState();
    release();
    rules.startDuel(BOB, {BOB});
    rules.networkUp = false;
    duel.setVisible(true);
    duelButton(ShowDownReq::ID_CANCEL);
    EXPECT_FALSE(SocialState::instance().isInDuel());
    EXPECT_FALSE(duel.isVisible());
    rules.networkUp = true;
}

TEST_F(SocialDialogsTest, GroupRequestListsTheOtherParty) {
    DuelGroupMember members[8];
    members[0] = {BOB, 15, 1, "bob"};
    members[2] = {CHAN, 16, 4, "chan"};
    duel.setGroupRequest(members);
    EXPECT_EQ(duel.nameLabel()->getText(), "bob");
    EXPECT_EQ(duel.suffixLabel()->getText(), socialtest::cp949(" 님께"));
    EXPECT_EQ(duel.entryLabel(0, 0)->getText(), "15");
    EXPECT_EQ(duel.entryLabel(0, 1)->getText(), socialtest::cp949("무사"));
    EXPECT_EQ(duel.entryLabel(2, 1)->getText(), socialtest::cp949("승려"));
    EXPECT_EQ(duel.entryLabel(2, 2)->getText(), "chan");
    // A zero id shows three empty labels; odd entries stand in the right column.
    for (int which = 0; which < 3; ++which) EXPECT_EQ(duel.entryLabel(1, which)->getText(), "");
    EXPECT_EQ(duel.entryLabel(1, 0)->getPosition().x, 160);
    EXPECT_EQ(duel.entryLabel(2, 0)->getPosition().y, 95 + 14);
}

TEST_F(SocialDialogsTest, PetGaugesAndPercentages) {
    struct Case {
        int32_t value, maximum;
        int width;
        const char* percent;
    };
    const Case cases[] = {
        {50, 100, 51, " 50.00 %"}, {150, 100, 103, "150.00 %"},  // above the maximum: a full bar, over 100 %
        {0, 0, 0, "  0.00 %"},                                   // a maximum of 0 counts as 1
        {1, 0, 103, "100.00 %"},   {-5, 100, 0, "  0.00 %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + "/" + std::to_string(c.maximum));
        const PetGauge g = petGauge(c.value, c.maximum);
        EXPECT_EQ(g.width, c.width);
        EXPECT_EQ(g.percent, c.percent);
    }
}

TEST_F(SocialDialogsTest, PetGaugesFollowThePetFromFrameToFrame) {
    PetPanel pet;
    pet.createChildren();
    Actor* monster = rules.addMonster(PET);
    // No monster record: both maxima count as 1.
    pet.setPet(PET);
    pet.draw();
    EXPECT_EQ(pet.gaugeBar(0)->getSize().x, 0);
    EXPECT_EQ(pet.percentLabel(0)->getText(), "  0.00 %");
    pet.draw();
    EXPECT_EQ(pet.percentLabel(0)->getText(), "  0.00 %");
    monster->info().setOuter(1);
    pet.draw();
    EXPECT_EQ(pet.gaugeBar(0)->getSize().x, 103);
    EXPECT_EQ(pet.percentLabel(0)->getText(), "100.00 %");
}

TEST_F(SocialDialogsTest, PetCommandsAndRelease) {
    PetPanel pet;
    pet.createChildren();
    pet.setVisible(false);
    rules.addMonster(PET);
    hud.take();
    pet.setPet(PET);
    EXPECT_TRUE(pet.isVisible());
    EXPECT_EQ(pet.getCommand(), 0);
    EXPECT_EQ(hud.take(), (std::vector<std::string>{"pet 0 500"}));
    EXPECT_TRUE(send(pet, Vantrel::EVENT_MOUSE_UP, pet.commandButton(2)));
    EXPECT_EQ(pet.getCommand(), 2);
    EXPECT_EQ(hud.take(), (std::vector<std::string>{"pet 2 500"}));
    // The chosen button shows its lit image in every state, the others their own.
    EXPECT_EQ(pet.commandButton(2)->getTexturePos().y, 156);
    EXPECT_EQ(pet.commandButton(0)->getTexturePos().y, 0);
    pet.selectCommand(4);
    EXPECT_EQ(pet.getCommand(), 2);
    EXPECT_TRUE(hud.take().empty());
    // Esc leaves the pet window alone.
    EXPECT_FALSE(key(pet, Vantrel::EVENT_KEY_UP, 27));
    EXPECT_TRUE(pet.isVisible());
    pet.clearPet();
    EXPECT_FALSE(pet.isVisible());
    EXPECT_EQ(pet.getPetActorId(), 0);
}

TEST_F(SocialDialogsTest, DragHandlesFollowTheMouseOnlyWithTheLeftButtonHeld) {
    PetPanel pet;
    pet.createChildren();
    pet.setVisible(true);
    MiniParty compact{GamePanel::uiAtlas(8)};
    compact.createChildren();
    compact.attachParty(&party);
    compact.setVisible(true);
    friends.setVisible(true);
    struct Case {
        const char* window;
        Vantrel::GUPanel* panel;
        int x, y;  // the handle's middle inside the window
        const char* drag;
    };
    const Case cases[] = {
        {"friends", &friends, 217, 7, "drag 217 7"},
        {"pet", &pet, 205, 7, "drag 205 7"},
        {"compact party", &compact, 115, 7, "drag 115 7"},
        // The friend window's fold stands beside its handle and drags nothing.
        {"friends' fold", &friends, 205, 7, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        const Vantrel::GUPoint at = c.panel->getAbsolutePosition();
        auto move = [&] {
            Vantrel::Event e(0, Vantrel::EVENT_MOUSE_MOVE, static_cast<uint32_t>(at.x + c.x),
                             static_cast<uint32_t>(at.y + c.y), 0, 0);
            return c.panel->onEvent(&e);
        };
        links.leftDown = false;
        move();
        EXPECT_TRUE(link.take().empty());
        links.leftDown = true;
        move();
        EXPECT_EQ(link.take(), c.drag ? std::vector<std::string>{c.drag} : std::vector<std::string>{});
    }
}

TEST_F(SocialDialogsTest, WeaponsSitInTheirCellByFootprint) {
    struct Case {
        uint8_t width, height;
        int x, y;
    };
    const Case cases[] = {{1, 1, 13, 50}, {1, 2, 13, 25}, {1, 3, 13, 13},
                          {1, 4, 13, 0},  {2, 3, 0, 13},  {2, 2, 0, 0}};
    std::vector<socialtest::Bytes> items;
    for (size_t i = 0; i < std::size(cases); ++i)
        items.push_back(windowtest::item(7000 + static_cast<int32_t>(i), 7, cases[i].width, cases[i].height));
    items.push_back(windowtest::item(8000, 3, 1, 1));
    loadTables(items);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Vantrel::GUPoint inset = ItemGrid::weaponInset(findItem(7000 + static_cast<int32_t>(i)));
        EXPECT_EQ(inset.x, cases[i].x);
        EXPECT_EQ(inset.y, cases[i].y);
    }
    // Not a weapon: no inset.
    EXPECT_EQ(ItemGrid::weaponInset(findItem(8000)).y, 0);
}

TEST_F(SocialDialogsTest, InformationReplacesThePlayerAndSlidesOutWithTheInventory) {
    bob->info().setSlotItem(7, 7001);
    bob->info().setSlotItem(0, 7002);
    rules.world.findActor(CHAN, Actor::TYPE_PLAYER)->info().setSlotItem(8, 7003);
    // No such player: nothing.
    info.showActor(GONE);
    EXPECT_FALSE(info.isVisible());
    hud.take();
    info.showActor(BOB);
    EXPECT_TRUE(info.isVisible());
    EXPECT_EQ(hud.take(), (std::vector<std::string>{"open itemPanel_"}));
    EXPECT_EQ(info.nameLabel()->getText(), "bob");
    EXPECT_NE(info.model(7), nullptr);
    EXPECT_NE(info.model(0), nullptr);
    // A second player replaces every model.
    info.showActor(CHAN);
    EXPECT_EQ(info.nameLabel()->getText(), "chan");
    EXPECT_EQ(info.model(7), nullptr);
    EXPECT_EQ(info.model(0), nullptr);
    EXPECT_NE(info.model(8), nullptr);
    // The pair shows slot 7, which is empty: hovering its place shows no tooltip.
    EXPECT_EQ(info.shownSlot(7), 7);
    send(info, Vantrel::EVENT_MOUSE_MOVE, info.button(7), 0);
    EXPECT_FALSE(info.tooltip()->shown());
    send(info, Vantrel::EVENT_MOUSE_UP, info.button(OtherInfo::ID_FIRST_CHOICE + 1));
    EXPECT_EQ(info.shownSlot(7), 8);
    EXPECT_EQ(info.button(OtherInfo::ID_FIRST_CHOICE)->getTexturePos().y, 773);
    EXPECT_EQ(info.button(OtherInfo::ID_FIRST_CHOICE + 1)->getTexturePos().y, 785);

    // Beside the open inventory it stands at the inventory's left.
    hud.shown[InGameWindow::ITEM] = true;
    info.draw();
    EXPECT_EQ(info.getPosition().x, link.inventoryAt - 318);
    // The inventory closes: it slides out, and at the screen's edge it hides and lets go of all.
    hud.shown[InGameWindow::ITEM] = false;
    for (int frame = 0; frame < 40 && info.isVisible(); ++frame) info.draw();
    EXPECT_FALSE(info.isVisible());
    EXPECT_EQ(info.model(8), nullptr);
    EXPECT_EQ(info.nameLabel()->getText(), "");
}

TEST_F(SocialDialogsTest, ThePreviewsDeviceStates) {
    recorder->clearCalls();
    info.showActor(BOB);
    const std::vector<std::string> states = recorder->callsStartingWith("setRenderState");
    auto has = [&](int state, int value) {
        const std::string line = "setRenderState " + std::to_string(state) + " " + std::to_string(value);
        return std::find(states.begin(), states.end(), line) != states.end();
    };
    using namespace Platform;
    EXPECT_TRUE(has(RS_LIGHTING, 0));
    EXPECT_TRUE(has(RS_FOGENABLE, 0));
    EXPECT_TRUE(has(RS_ALPHATESTENABLE, 0));
    EXPECT_TRUE(has(RS_ZENABLE, 0));
    EXPECT_TRUE(has(RS_ALPHABLENDENABLE, 1));
    EXPECT_TRUE(has(RS_DITHERENABLE, 0));
    EXPECT_TRUE(has(RS_SRCBLEND, BLEND_ONE));
    EXPECT_TRUE(has(RS_DESTBLEND, BLEND_ONE));
    // Without a character table no preview is made: the window shows the item models only.
    EXPECT_EQ(info.preview(), nullptr);
}

}  // namespace
}  // namespace socialdialogstest
