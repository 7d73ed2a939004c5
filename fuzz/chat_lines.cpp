// Received chat lines (5/7) of any head, count and text, and the two group-4 texts, with every window
// of the routing present: nothing may read past the frame or hand a window a text longer than the
// 100 bytes a line holds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "imbrel/character/actor.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/session/chatlinks.h"
#include "imbrel/session/hudlinks.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/screenlesschatwindows.h"
#include "vantrel/net/vpacket.h"

namespace {

// The strlen also reads up to the terminator, so a text without one can show up as an overread
// under the sanitizers.
void checkChatText(const char* text) {
    if (std::strlen(text) > 100) std::abort();
}

class ChatFuzzLog : public ChatLogLink, public ErrorPanelLink {
public:
    void addLine(const char* text, int, uint32_t) override { checkChatText(text); }
    void blinkChannelTab(int) override {}
    void show(int, bool, bool, uint32_t) override {}
};

class ChatFuzzWindows : public ScreenlessChatWindows, public SocialRulesLink {
public:
    // The same flag answers for the shop and for the visited stall, so both open and close
    // together.
    bool shopOpen() const override { return open; }
    void addShopChatLine(const char* text, int, uint32_t) override { checkChatText(text); }
    void addStallChatLine(const char* text, uint32_t) override { checkChatText(text); }
    bool stallOpenAsVisitor() const override { return open; }
    // An empty name gives 0 and any other gives 2, the id of the one actor registered below, so a
    // named sender resolves to a real speaker.
    int32_t findPartyMemberId(std::string_view name) const override {
        if (name.size() > 16) std::abort();
        return name.empty() ? 0 : 2;
    }
    int checkWhisper(int, std::string_view) const override { return ALLOWED; }
    bool selectedPlayer(int32_t&) const override { return false; }
    bool visitedStallSeller(int32_t& id) const override {
        id = 2;
        return true;
    }
    bool open = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 1) return 0;
    static ChatFuzzLog log;
    static ChatFuzzWindows windows;
    static bool ready = false;
    // The actor manager outlives the call, so the speaker is registered only for the first input
    // and then reused.
    if (!ready) {
        ready = true;
        auto* speaker = new Actor();
        speaker->setId(2);
        speaker->setType(Actor::TYPE_PLAYER);
        ActorManager::instance().addActor(2, Actor::TYPE_PLAYER, speaker);
    }
    // The links keep pointing at these objects after the return, which is why both are static.
    hudLinks().chat = &log;
    hudLinks().errorPanel = &log;
    ChatWindowsLink::install(&windows);
    SocialRulesLink::install(&windows);
    windows.open = (input[0] & 1) != 0;
    Vantrel::Packet packet;
    // Bit 0 sets the windows and the other seven bits choose the packet: a first byte of 5 opens
    // them and gives which = 2, so 4/50000, while 6 closes them and gives 3, so 5/7.
    const uint8_t which = input[0] >> 1;
    packet.setGroup(which % 3 == 0 ? 5 : 4);
    packet.setType(which % 3 == 0 ? 7 : which % 3 == 1 ? 100 : 50000);
    // The payload is cut to leave 8 bytes of the packet size free. With size at least 1, size - 1
    // cannot wrap; a lone first byte sends a packet with no payload.
    const size_t n = size - 1 < Vantrel::NET_PACKET_SIZE - 8 ? size - 1 : Vantrel::NET_PACKET_SIZE - 8;
    if (n > 0) packet.append(input + 1, static_cast<uint32_t>(n));
    NetHandler::instance().dispatch(packet);
    Actor* speaker = ActorManager::instance().findActor(2, Actor::TYPE_PLAYER);
    // Both texts stay on the speaker between inputs, so the limit must hold after every dispatch,
    // whichever packet was sent.
    if (speaker && (speaker->chatText.size() > 100 || speaker->partyText.size() > 100)) std::abort();
    return 0;
}
