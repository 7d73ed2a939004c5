// Arbitrary received frames through the network handler's dispatch in every screen: any group, type
// and payload, any length field. Nothing may read outside the frame, and the packet block count must
// come back whole.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "imbrel/character/localplayer.h"
#include "imbrel/session/gamestate.h"
#include "imbrel/session/hudlinks.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/screenlinks.h"
#include "vantrel/net/vpacket.h"

namespace {

// Turns one fuzz input into one received network event. The first byte chooses the game state,
// which windows are linked and whether a player exists; the remaining bytes become a packet frame
// that goes to the handler through handleEvent. The link classes above the entry point absorb the
// calls that handling makes, and the panels also check the text they are given. The link objects
// are static because the handler and the HUD links are handed their addresses, while the state and
// links are set again for each input.
class QuietControl : public SessionControl {
public:
    void stopEngine() override {}
    void postCommand(intptr_t, intptr_t) override {}
    void queueCommand(uint32_t, int) override {}
};

class FuzzLogin : public LoginWindowLink {
public:
    void onLoginReply(int) override {}
    void onLoginAccepted() override {}
};

class FuzzSelect : public SelectWindowLink {
public:
    void setWaiting(bool) override {}
    void showNotice(int, int) override {}
    void showError(int, bool, uint32_t) override {}
    void setEnteredWorld(bool) override {}
    void setActive(bool) override {}
    void addCreatedCharacter(float, float) override {}
    void onCharacterRestored() override {}
    void onCharacterMarked() override {}
    void onCharacterDeleted() override {}
    void returnToCharacterList() override {}
    void resetCreationForm() override {}
};

class FuzzPanels : public ErrorPanelLink, public ChatLogLink, public NoticeBannerLink {
public:
    void show(int, bool, bool, uint32_t) override {}
    void addLine(const char* text, int, uint32_t) override { check(text); }
    void blinkChannelTab(int) override {}
    void addNotice(const char* text, uint32_t) override { check(text); }
    // A shown text must end inside its buffer.
    static void check(const char* text) {
        // A text with no terminator makes strlen run on beyond its buffer; one longer than 100
        // characters aborts even if it is terminated.
        if (std::strlen(text) > 100) std::abort();
    }
};

// A local player standing at the origin, in peace, that plays nothing.
class FuzzPlayer : public LocalPlayerLink {
public:
    bool exists() const override { return present; }
    float x() const override { return 0.0f; }
    float z() const override { return 0.0f; }
    float targetX() const override { return 0.0f; }
    float targetZ() const override { return 0.0f; }
    bool running() const override { return false; }
    int battleStance() const override { return 0; }
    int stanceForAction(int) const override { return -1; }
    void playAction(int) override {}
    void noteMoveRequest() override {}
    bool present = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 1) return 0;
    static QuietControl control;
    static FuzzLogin login;
    static FuzzSelect select;
    static FuzzPanels panels;
    static FuzzPlayer player;
    NetHandler& net = NetHandler::instance();
    // The sink owns each packet it receives, so it deletes it and reports success without sending
    // anything.
    net.setPacketSink([](Vantrel::Packet* p) {
        delete p;
        return true;
    });
    net.setSessionControl(&control);
    const uint8_t setup = input[0];
    // The game state is a singleton that outlives one input, so it is reset before the new state
    // is set.
    GameState::instance().reset();
    GameState::instance().setState(setup & 7);
    // Example: a setup byte of 41 (32 + 8 + 1) gives state 1, a login window, no select window, a
    // present player and no announce banner.
    net.setLoginWindow(setup & 8 ? &login : nullptr);
    net.setSelectWindow(setup & 16 ? &select : nullptr);
    player.present = (setup & 32) != 0;
    setLocalPlayerLink(&player);
    hudLinks().errorPanel = &panels;
    hudLinks().chat = &panels;
    hudLinks().announce = setup & 64 ? &panels : nullptr;
    ++input;
    --size;

    Vantrel::Packet* packet = new Vantrel::Packet;
    if (packet == nullptr) return 0;
    // The non-zero fill keeps bytes behind a short input from acting as a text terminator.
    std::memset(packet->frame(), 0xA5, Vantrel::NET_PACKET_SIZE);
    const size_t n = size < Vantrel::NET_PACKET_SIZE ? size : Vantrel::NET_PACKET_SIZE;
    if (n >= 8) {
        std::memcpy(packet->frame(), input, n);
        // The network only ever posts frames whose length it has checked: 8 to 4096 and not past
        // what arrived.
        uint32_t length = Vantrel::loadLE32(packet->frame());
        // With n = 20, a length field of 5000 becomes 20, while 12 stays 12 and leaves 8 bytes
        // behind the declared end.
        if (length < 8 || length > n) length = static_cast<uint32_t>(n);
        Vantrel::storeLE32(packet->frame(), length);
    } else {
        packet->clear();
        // Under 8 bytes there is no full header to copy: bytes 1, 0, 12, 0 give group 1 and type
        // 12.
        if (n >= 2) packet->setGroup(input[0]);
        if (n >= 4) packet->setType(static_cast<uint16_t>(input[2] | input[3] << 8));
    }
    Vantrel::Event event(0, Vantrel::EVENT_NETWORK, Vantrel::NET_PACKET, reinterpret_cast<intptr_t>(packet),
                         1, 0, 0);
    net.handleEvent(&event);
    return 0;
}
