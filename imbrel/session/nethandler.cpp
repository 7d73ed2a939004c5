/*
 * Turns network events into login, disconnect handling and packet dispatch, and gives the request
 * senders their packets and their way out. A received packet goes from handleEvent to dispatch,
 * which calls the group-3 handlers itself and passes groups 4 and 5 through the type lists to the
 * world handler; handleEvent then deletes it. Outgoing packets come from makePacket and leave
 * through send, to the sink if one is set and to the network otherwise. The disconnect rule works
 * on the state and reason held in GameState, so whoever closes the link on purpose must store its
 * reason first.
 */
#include "imbrel/session/nethandler.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "imbrel/character/localplayer.h"
#include "imbrel/effect/delayedcommands.h"
#include "imbrel/session/gamestate.h"
#include "imbrel/session/hudlinks.h"
#include "imbrel/session/replydroplog.h"
#include "imbrel/session/screenlinks.h"
#include "platform/pcodepage.h"
#include "tovask/terrorlog.h"
#include "tovask/tlog.h"
#include "vantrel/net/vnetwork.h"
#include "vantrel/runtime/vengine.h"

using Vantrel::Packet;

namespace {

// Group-4 and group-5 types that have a handler; every other type of those groups is dropped.
constexpr uint16_t WORLD_GROUP4_TYPES[] = {1,  2,  3,  4,  5,  12, 13, 14, 15, 16, 17, 19,  20,   21, 23,
                                           24, 25, 28, 29, 30, 35, 36, 37, 39, 40, 41, 42,  43,   44, 45,
                                           46, 47, 48, 49, 50, 54, 55, 56, 57, 58, 60, 100, 50000};
constexpr uint16_t WORLD_GROUP5_TYPES[] = {0,  1,  3,  5,  6,  7,  10, 11, 12, 13, 14, 15, 16, 18,
                                           28, 31, 32, 33, 34, 38, 39, 42, 51, 52, 53, 55, 57, 59};
// Known types the client ignores without a trace.
constexpr uint16_t IGNORED_GROUP4_TYPES[] = {0, 6, 8, 10, 26, 27, 31, 32, 33};
constexpr uint16_t IGNORED_GROUP5_TYPES[] = {8, 30};

// Taking the array by reference keeps its length in the type, so lists of different lengths share
// this search and an added entry needs no count to be updated.
template <size_t N>
bool listedType(const uint16_t (&types)[N], uint16_t type) {
    return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

}  // namespace

void SessionControl::stopEngine() {
    Vantrel::Engine::instance().stop();
}

void SessionControl::postCommand(intptr_t command, intptr_t a1) {
    Vantrel::EventOutlet outlet(0xFFFFFFFFu);
    outlet.postCommand(command, a1);
}

void SessionControl::queueCommand(uint32_t delayMs, int command) {
    DelayedCommandQueue::instance().queueDelayedEffect(delayMs, command);
}

// Finds the end of the name within 17 bytes, then moves both ends inward past blanks. For "  ab "
// the length is 5, begin becomes 2 and length 4, so two bytes are kept. A name of blanks only
// becomes all zeros, and one that fills all 17 bytes stays without a terminating NUL.
void trimCharacterName(uint8_t* record) {
    size_t length = 0;
    while (length < CHARACTER_NAME_SIZE && record[length] != 0) ++length;
    size_t begin = 0;
    while (begin < length && record[begin] == ' ') ++begin;
    while (length > begin && record[length - 1] == ' ') --length;
    // The separate zeroed buffer is needed because source and destination overlap in `record`, and
    // its zero tail clears what is left of the old name.
    uint8_t name[CHARACTER_NAME_SIZE] = {};
    std::memcpy(name, record + begin, length - begin);
    std::memcpy(record, name, CHARACTER_NAME_SIZE);
}

// A 4/12 frame whose length() is 3 gives "dropped 4/12 of 3 bytes: " followed by `what`.
void logShortFrame(const Packet& packet, const char* what) {
    const std::string line = "dropped " + std::to_string(packet.group()) + "/" +
                             std::to_string(packet.type()) + " of " + std::to_string(packet.length()) +
                             " bytes: " + what;
    Tovask::logWrite("net", Tovask::LOG_WARNING, line.c_str(), -1);
}

NetHandler& NetHandler::instance() {
    static NetHandler handler;
    return handler;
}

// Both bases get `this` while the object is still being built; their constructors only store it
// and must not call through it. If no keep-alive packet can be made, none is registered.
NetHandler::NetHandler()
    : EventHandler("nethandler", 2000,
                   Vantrel::eventBit(Vantrel::EVENT_NOTIFY) | Vantrel::eventBit(Vantrel::EVENT_NETWORK)),
      Guest(this),
      Member(this) {
    Vantrel::Network::instance();
    if (Packet* keepAlive = makePacket(KEEP_ALIVE_GROUP, KEEP_ALIVE_TYPE)) {
        Vantrel::Network::setKeepAlive(keepAlive, KEEP_ALIVE_SECONDS);
    }
}

// The pointer is kept but never deleted here, so the handler must outlive its use or be replaced
// with null first. The same holds for setSessionControl.
void NetHandler::setWorldHandler(WorldPacketHandler* handler) {
    world_ = handler;
}

void NetHandler::setSessionControl(SessionControl* control) {
    control_ = control;
}

bool NetHandler::inGame() const {
    return localPlayerLink().exists();
}

Packet* NetHandler::makePacket(uint16_t group, uint16_t type) {
    Packet* packet = new Packet;
    if (packet == nullptr) {
        Tovask::logWrite("net", Tovask::LOG_ERROR, "no packet block left for a request", -1);
        return nullptr;
    }
    packet->setGroup(group);
    packet->setType(type);
    return packet;
}

// Accepts null so that a sender can pass makePacket's result straight in.
bool NetHandler::send(Packet* packet) {
    if (packet == nullptr) return false;
    if (sink_) return sink_(packet);
    return Vantrel::Network::send(packet);
}

void NetHandler::clearCharacters() {
    std::memset(&characters_, 0, sizeof characters_);
}

void NetHandler::suspendKeepAlive() {
    Vantrel::Network::instance().setKeepAliveSuspended(true);
}

void NetHandler::resumeKeepAlive() {
    Vantrel::Network::instance().setKeepAliveSuspended(false);
    send(makePacket(KEEP_ALIVE_GROUP, KEEP_ALIVE_TYPE));
}

bool NetHandler::handleEvent(Vantrel::Event* event) {
    if (event->type != Vantrel::EVENT_NETWORK) return false;
    switch (event->args[0]) {
        case Vantrel::NET_CONNECTED:
            sendLogin();
            suspendKeepAlive();
            return true;
        case Vantrel::NET_DISCONNECTED:
            onDisconnected();
            return true;
        case Vantrel::NET_PACKET: {
            Packet* packet = event->pointerArg<Packet>(1);
            // The event's packet is owned here and deleted right after dispatch, so a handler must
            // copy whatever it needs later.
            if (packet != nullptr) {
                dispatch(*packet);
                delete packet;
            }
            return true;
        }
        default:
            return false;
    }
}

// Splits on whether the login screen is up. There, a stored 202 or 203 is cleared and nothing else
// happens; reason 0 reports 201 to the login window and ends the screen after 5 seconds; another
// reason skips that report and waits 10. Elsewhere the screen ends after 5 seconds in each case.
void NetHandler::onDisconnected() {
    GameState& gs = GameState::instance();
    SessionControl& c = control();
    if (gs.state() == STATE_LOAD) {
        // The login screen runs: 202 and 203 were stored by the login step that closed the link.
        if (gs.reason() == 202 || gs.reason() == 203) {
            gs.setReason(0);
            return;
        }
        if (gs.reason() == 0) {
            if (loginWindow_ != nullptr) loginWindow_->onLoginReply(201);
            c.queueCommand(5000, Vantrel::CMD_END_SCREEN);
        } else {
            c.queueCommand(10000, Vantrel::CMD_END_SCREEN);
        }
        gs.setState(STATE_ERROR);
        gs.setError(ERR_LOGIN);
        return;
    }
    // A reason stored earlier is kept; only an unset one becomes the lost connection.
    if (gs.reason() == 0) gs.setReason(EXIT_REASON_CONNECTION_LOST);
    if (gs.state() == STATE_SELECT || gs.state() == STATE_GAME) {
        if (ChatLogLink* chat = hudLinks().chat) {
            // Static, so the text is converted once, on the first disconnect that finds a chat
            // log.
            static const std::string line = Platform::utf8ToCp949("서버와 접속이 끊어졌습니다.");
            chat->addLine(line.c_str(), 9, 0xFFFF0000u);
        }
    }
    c.queueCommand(5000, Vantrel::CMD_END_SCREEN);
    // A session already quitting keeps its state and error, though its end command has been queued
    // above.
    if (gs.state() == STATE_QUIT) return;
    gs.setState(STATE_ERROR);
    gs.setError(ERR_UNKNOWN);
}

// Group-3 types without a case are dropped silently. Only groups other than 3, 4 and 5 reach the
// trace at the end.
void NetHandler::dispatch(Packet& packet) {
    const uint16_t group = packet.group();
    const uint16_t type = packet.type();
    // What the handlers log about this packet names it in the error log.
    const ReplyDropLog::InHand inHand(group, type);
    if (group == 3) {
        switch (type) {
            case 1:
                onCharacterList(packet);
                break;
            case 4:
                onLoginResult(packet);
                break;
            case 6:
                onCreateCharacterResult(packet);
                break;
            case 7:
                onCharacterCommandResult(packet);
                break;
            case 100:
                onServerDisconnect(packet);
                break;
            case 50000:
                onNotice(packet);
                break;
            default:
                break;
        }
        return;
    }
    if (group == 4 || group == 5) {
        dispatchWorld(packet);
        return;
    }
    Tovask::debugTrace("net error %d %d\n", group, type);
}

// Sorts a type three ways: listed goes to the world handler, ignored is dropped silently, the rest
// is traced and dropped. So 4/12 is handled, 4/6 vanishes and 4/7 leaves a trace. A new packet
// type must be added to the list above before a world handler can see it.
void NetHandler::dispatchWorld(Packet& packet) {
    const uint16_t group = packet.group();
    const uint16_t type = packet.type();
    const bool listed =
        group == 4 ? listedType(WORLD_GROUP4_TYPES, type) : listedType(WORLD_GROUP5_TYPES, type);
    if (listed) {
        (world_ ? *world_ : defaultWorld_).handleWorldPacket(group, type, packet);
        return;
    }
    const bool ignored =
        group == 4 ? listedType(IGNORED_GROUP4_TYPES, type) : listedType(IGNORED_GROUP5_TYPES, type);
    if (ignored) return;
    if (group == 4) {
        Tovask::debugTrace("net group 4 error %d\n", type);
    } else {
        Tovask::debugTrace("net group 5 error %d", type);
    }
}
