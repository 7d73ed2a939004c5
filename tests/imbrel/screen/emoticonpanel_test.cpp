// The emote window: shortcut rows at their button ids (ids past 8 and repeats skipped), the stored
// shortcuts with a missing key, editing and committing, sends at most every 8 s on any row through
// the chat line (cut at 80 bytes, "/help" run as typed), picking an emote, the revival refusal,
// CP949 shortcuts round-tripping through option.ini, and a picked emote linked on the built screen's
// quick-slot bar.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>

#include "imbrel/character/playerdata.h"
#include "imbrel/screen/chatinput.h"
#include "imbrel/screen/emoticonpanel.h"
#include "imbrel/screen/linkpanel.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/nethandler.h"
#include "platform/registry.h"
#include "systemfixture.h"
#include "vantrel/gui/vgutextbox.h"

namespace {

// Drives the emote window through clicks and calls and reads the effects back as strings. The
// panel takes its rows, emotes and stored shortcuts when it is made, so a test fills the store and
// loads the table first. Effects land in separate logs: shortcut writes, picked icons and actions
// in emotes, chat and help in links, notices and sounds in services; each take empties its log.
// The last test leaves the fixture's panel out and works on the MainWindow singleton with a packet
// sink.
struct RecordingEmotes : EmoteLinks {
    std::map<int, std::string> store;
    std::vector<std::string> calls;
    std::string readShortcut(int row) const override {
        auto it = store.find(row);
        return it == store.end() ? std::string() : it->second;
    }
    bool writeShortcut(int row, const std::string& text) override {
        store[row] = text;
        calls.push_back("write " + std::to_string(row) + " [" + text + "]");
        return true;
    }
    void showPickedIcon(Platform::GfxTexture*, int x, int y) override {
        calls.push_back("picked icon " + std::to_string(x) + " " + std::to_string(y));
    }
    void sendAction(int32_t key) override { calls.push_back("action " + std::to_string(key)); }
    std::vector<std::string> take() {
        std::vector<std::string> c;
        c.swap(calls);
        return c;
    }
};

// Icon and label positions are derived from the id, so a position tells which record it came from:
// id 8 has its icon at x 23 * 8 = 184, y 5. Category 0 records become shortcut rows; category 1
// records become emotes, indexed from 0 in their own list.
std::string emoteRecord(int id, int category, int button, int link, int x, int y) {
    return "[record]\nid = " + std::to_string(id) + "\ncategory = " + std::to_string(category) +
           "\nbutton = " + std::to_string(button) + "\nlink_key = " + std::to_string(link) +
           "\nx = " + std::to_string(x) + "\ny = " + std::to_string(y) +
           "\nicon_x = " + std::to_string(23 * id) +
           "\nicon_y = 5\nlabel_x = 0\nlabel_y = " + std::to_string(13 * id) + "\n";
}

class EmoteTest : public systemtest::SystemWindowTest {
protected:
    void SetUp() override {
        SystemWindowTest::SetUp();
        EmoteLinks::install(&emotes);
        // Starts far beyond the 8000 ms gap between sends, so a last-send time of 0 could not hold
        // back a test's first send.
        clock.now = 100000;
        chat = place(new ChatPanel(300, 700));
    }
    void TearDown() override {
        // The links must let go of emotes, which dies with the fixture. A test may also end with
        // an edit still running, so the input singleton is switched off before the base teardown.
        EmoteLinks::install(nullptr);
        Vantrel::ImeInput::instance().setEnabled(false);
        SystemWindowTest::TearDown();
    }
    void build(const std::string& table) {
        serveTable("emotes", table, "emotes");
        ASSERT_TRUE(loadEmoticonTable("emotes"));
        panel = place(new EmoticonPanel());
        panel->setChatPanel(chat);
        panel->setOpen(true);
    }
    void standardTable() {
        // Rows 0, 1 and 5 in place; 9 names no row and the second 3 repeats one: both skipped.
        build(emoteRecord(1, 0, 0, 1, 10, 10) + emoteRecord(2, 0, 1, 2, 10, 70) +
              emoteRecord(3, 0, 5, 3, 10, 130) + emoteRecord(4, 0, 9, 4, 10, 190) +
              emoteRecord(5, 0, 3, 5, 10, 250) + emoteRecord(6, 0, 3, 6, 150, 250) +
              emoteRecord(7, 1, 20, 7, 10, 10) + emoteRecord(8, 1, 21, 8, 160, 10));
    }

    // What went to the server or opened a window (the chat line's own balloons left out).
    std::vector<std::string> sent() {
        std::vector<std::string> out;
        // take() empties the whole log, so the balloons filtered out here are gone as well. rfind
        // with position 0 matches only at the start of the string.
        for (const std::string& c : links.take())
            if (c.rfind("balloon", 0) != 0) out.push_back(c);
        return out;
    }

    RecordingEmotes emotes;
    ChatPanel* chat = nullptr;
    EmoticonPanel* panel = nullptr;
};

TEST_F(EmoteTest, RowsSitAtTheirButtonIdsAndStrayRecordsAreSkipped) {
    standardTable();
    for (int row : {0, 1, 3, 5}) {
        ASSERT_NE(panel->textButton(row), nullptr) << row;
        EXPECT_EQ(panel->textButton(row)->getId(), 100 + row);
    }
    for (int row : {2, 4, 6, 7, 8}) EXPECT_EQ(panel->sendButton(row), nullptr) << row;
    EXPECT_EQ(panel->sendButton(3)->getPosition().x, 10);  // the first record of button 3
    EXPECT_EQ(panel->emoteCount(), 2u);
    // Each text button edits its own row.
    for (int row : {0, 1, 5}) {
        // Nothing commits the edit between rows by hand: a click on the next text button moves the
        // edit box there and brings the former button back.
        EXPECT_TRUE(clickOn(*panel->textButton(row))) << row;
        EXPECT_EQ(panel->editingRow(), row);
        EXPECT_FALSE(panel->textButton(row)->isVisible());
        EXPECT_TRUE(panel->editBox()->isVisible());
        EXPECT_EQ(panel->editBox()->getPosition().y, panel->textButton(row)->getPosition().y + 130);
    }
    EXPECT_TRUE(panel->textButton(0)->isVisible());  // the row edited before shows again
}

TEST_F(EmoteTest, MoreThanNineShortcutRecordsBuildNineRows) {
    std::string table;
    for (int i = 0; i < 12; ++i) table += emoteRecord(i + 1, 0, i, i + 1, 10, 10 + 30 * i);
    build(table);
    for (int row = 0; row < EmoticonPanel::ROWS; ++row) EXPECT_NE(panel->sendButton(row), nullptr) << row;
    // The table asks for buttons 0 to 11 and 9 to 11 are dropped; each of the nine rows puts three
    // controls on the page, 9 * 3 = 27.
    EXPECT_EQ(panel->page(0)->childCount(), 27);
}

TEST_F(EmoteTest, StoredShortcutsLoadAndAnEditSavesAllNine) {
    emotes.store = {{0, "hello"}, {1, "/help"}};  // no key for row 3 (SHIFT_4)
    standardTable();
    EXPECT_EQ(panel->textButton(0)->getCaption(), "hello");
    EXPECT_EQ(panel->textButton(3)->getCaption(), "");
    clickOn(*panel->textButton(5));
    EXPECT_EQ(Vantrel::ImeInput::instance().getTextbox(), panel->editBox());
    panel->editBox()->setText("typed");
    panel->commitEdit();
    EXPECT_EQ(panel->editingRow(), -1);
    EXPECT_EQ(panel->textButton(5)->getCaption(), "typed");
    EXPECT_TRUE(panel->textButton(5)->isVisible());
    EXPECT_FALSE(panel->editBox()->isVisible());
    EXPECT_EQ(Vantrel::ImeInput::instance().getTextbox(), nullptr);
    const std::vector<std::string> writes = emotes.take();
    // A commit writes rows 0 to 8 in order, so the index in the log is the row. Row 3 has no
    // stored text and is written empty, and rows without a record are written too.
    ASSERT_EQ(writes.size(), 9u);
    EXPECT_EQ(writes[3], "write 3 []");
    EXPECT_EQ(writes[5], "write 5 [typed]");
    // A page switch commits a running edit too.
    clickOn(*panel->textButton(1));
    panel->editBox()->setText("other");
    clickOn(*panel->findChild(EmoticonPanel::ID_TAB1));
    EXPECT_EQ(panel->textButton(1)->getCaption(), "other");
    EXPECT_EQ(panel->currentPage(), 1);
}

TEST_F(EmoteTest, SendsAreEightSecondsApartOnAnyRowAndGoThroughTheChatLine) {
    emotes.store = {{0, "first"}, {1, "/help"}, {5, std::string(79, 'a') + systemtest::cp949("가")}};
    standardTable();
    links.take();
    EXPECT_TRUE(clickOn(*panel->sendButton(0)));
    EXPECT_EQ(sent(), std::vector<std::string>{"chat 0 [] [first]"});
    // One gap covers all rows: the send at 100000 still blocks row 5 and the /help of row 1 at
    // 105000. Blocked tries do not restart it, so at 108000, exactly 8000 ms after the send, row 5
    // goes out.
    clock.now += 5000;
    panel->sendShortcut(5);  // Shift + F6
    clickOn(*panel->sendButton(1));
    EXPECT_TRUE(sent().empty());
    clock.now += 3000;
    panel->sendShortcut(5);
    // 79 bytes and a two-byte character: cut before the character, not inside it.
    EXPECT_EQ(sent(), std::vector<std::string>{"chat 0 [] [" + std::string(79, 'a') + "]"});
    clock.now += 8000;
    panel->sendShortcut(3);  // an empty row sends nothing and keeps the way open
    panel->sendShortcut(1);
    EXPECT_EQ(sent(), std::vector<std::string>{"help 1"});
}

TEST_F(EmoteTest, PickingAnEmoteHoldsItsKeyAndShowsItsIcon) {
    standardTable();
    EXPECT_EQ(panel->getPickedEmoticon(), -1);
    clickOn(*panel->findChild(EmoticonPanel::ID_TAB1));
    // Index 1 is the second category 1 record, id 8, whose key is also 8; its icon lies at 184,5.
    clickOn(*panel->emoteButton(1));
    EXPECT_EQ(panel->getPickedEmoticon(), 8);
    EXPECT_EQ(emotes.take(), std::vector<std::string>{"picked icon 184 5"});
    EXPECT_EQ(services.take(), std::vector<std::string>{"sound 862030103"});
    EXPECT_EQ(panel->getIconPosition(7).x, 161);
    EXPECT_EQ(panel->getIconPosition(99).x, 0);
    panel->clearPickedEmoticon();
    EXPECT_EQ(panel->getPickedEmoticon(), -1);
    panel->setCurrentEmoticon(7);
    EXPECT_EQ(panel->currentEmoticon(), 7);
    EXPECT_EQ(emotes.take(), std::vector<std::string>{"action 7"});
}

TEST_F(EmoteTest, WhileWaitingForRevivalClicksAndEscapeAreRefused) {
    standardTable();
    services.waiting = true;
    const Vantrel::GUPoint close = panel->findChild(EmoticonPanel::ID_CLOSE)->getAbsolutePosition();
    Vantrel::Event click(0, Vantrel::EVENT_MOUSE_CLICK, close.x + 5, close.y + 5, 1, 0);
    // A refused event is answered with false and one notice, and the window stays open. The same
    // esc event closes it once waiting is off.
    EXPECT_FALSE(panel->onEvent(&click));
    Vantrel::Event esc(0, Vantrel::EVENT_KEY_UP, 27, 27, 0);
    EXPECT_FALSE(panel->onEvent(&esc));
    EXPECT_TRUE(panel->isOpen());
    EXPECT_EQ(services.take(), (std::vector<std::string>{"notice 812", "notice 812"}));
    services.waiting = false;
    EXPECT_TRUE(panel->onEvent(&esc));
    EXPECT_FALSE(panel->isOpen());
}

TEST_F(EmoteTest, KoreanShortcutsRoundTripThroughOptionIni) {
    EmoteLinks::install(nullptr);
    char pattern[] = "/tmp/zerath_emotes_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string saved = Platform::Registry::instance().path();
    // The path moves into the temporary directory before a panel is made, since a panel reads its
    // shortcuts on construction and the edit below must not touch the usual settings.
    Platform::Registry::instance().setPath(dir + "/settings.reg");
    PlayerData::instance().info.setName(systemtest::cp949("김무사").c_str());
    standardTable();
    const std::string line = systemtest::cp949("안녕하세요 반갑습니다");
    clickOn(*panel->textButton(1));
    panel->editBox()->setText(line.c_str());
    panel->commitEdit();
    // The new panel can know the text only from storage, so this caption has been written out and
    // read back as CP949 bytes. Row 0 was empty at the save and reads back empty.
    auto* again = place(new EmoticonPanel());
    EXPECT_EQ(again->textButton(1)->getCaption(), line);
    EXPECT_EQ(again->textButton(0)->getCaption(), "");
    PlayerData::instance().reset();
    Platform::Registry::instance().setPath(saved);
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// An emote picked in the built screen's emote window reaches its quick-slot bar through the real
// links: the drop asks for an emote link, the reply puts the emote's icon on the slot and ends the
// pick, and the slot then plays the emote.
TEST_F(EmoteTest, APickedEmoteLinksThroughTheQuickSlotBar) {
    serveTable("emotes", emoteRecord(1, 0, 0, 1, 10, 10) + emoteRecord(8, 1, 21, 8, 160, 10), "emotes");
    ASSERT_TRUE(loadEmoticonTable("emotes"));
    std::vector<std::string> requests;
    // The sink takes over each packet: it logs group/type and the bytes from offset 8 on, deletes
    // the packet and returns true. It captures the local list by reference, so it must be removed
    // before the test ends.
    NetHandler::instance().setPacketSink([&requests](Vantrel::Packet* p) {
        std::string r = std::to_string(p->group()) + "/" + std::to_string(p->type());
        for (uint32_t i = 8; i < p->length(); ++i) r += " " + std::to_string(p->frame()[i]);
        requests.push_back(r);
        delete p;
        return true;
    });
    PlayerData::instance().reset();
    MainWindow& built = MainWindow::instance();
    built.create();
    EmoticonPanel* window = built.emoticonPanel();
    LinkPanel* bar = built.linkPanel();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(bar, nullptr);
    window->setOpen(true);
    window->selectPage(1);
    // Sends down, up and click through the main window at absolute positions, so its own routing
    // has to find the component.
    const auto routeClick = [&built](const Vantrel::GUComponent& c, int dx, int dy) {
        const Vantrel::GUPoint at = c.getAbsolutePosition();
        for (uint8_t type :
             {Vantrel::EVENT_MOUSE_DOWN, Vantrel::EVENT_MOUSE_UP, Vantrel::EVENT_MOUSE_CLICK}) {
            Vantrel::Event e(0, type, at.x + dx, at.y + dy, 1, 0);
            built.handleEvent(&e);
        }
    };
    routeClick(*window->emoteButton(0), 10, 10);
    ASSERT_EQ(window->getPickedEmoticon(), 8);

    // Bar slot 2 of set 0 is link 2; the pick holds until the reply.
    routeClick(*bar->body(), 20, 8 + 32 * 2 + 10);
    // The click at y 8 + 32 * 2 + 10 = 82 falls 10 pixels into slot 2, as slots are 32 apart from
    // y 8. The request carries slot, kind and emote key in that order, whereas the reply below has
    // kind, key and slot at bytes 10, 11 and 12.
    EXPECT_EQ(requests, std::vector<std::string>{"2/17 2 5 8"});
    EXPECT_EQ(window->getPickedEmoticon(), 8);
    uint8_t reply[16] = {};
    reply[10] = 5, reply[11] = 8, reply[12] = 2;
    ItemActionManager::instance().onQuickSlotReply(reply);
    EXPECT_EQ(PlayerData::instance().bag.quickSlots[2].kind, 5);
    EXPECT_EQ(bar->getSlotIcon(2)->getTexture(), GamePanel::uiAtlas(EmoticonPanel::NAME_ATLAS));
    EXPECT_EQ(bar->getSlotIcon(2)->getTexturePos().x, 23 * 8);
    EXPECT_EQ(bar->getSlotIcon(2)->getTexturePos().y, 5);
    EXPECT_EQ(window->getPickedEmoticon(), -1);

    // Discards the picked-icon call made earlier, so the last check sees only what the key does.
    // Key '3' plays slot 2 because slots count from 0.
    emotes.take();
    Vantrel::Event three(0, Vantrel::EVENT_KEY_DOWN, '3', 0, 0);
    built.handleEvent(&three);
    EXPECT_EQ(window->currentEmoticon(), 8);
    EXPECT_EQ(emotes.take(), std::vector<std::string>{"action 8"});

    built.teardown();
    NetHandler::instance().setPacketSink(nullptr);
    MessageNotifier::instance().reset();
}

}  // namespace
