// The session half of the protocol: group-1 requests and the group-3 replies.
#include <cstring>
#include <string>

#include "imbrel/session/gamestate.h"
#include "imbrel/session/hudlinks.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/screenlinks.h"
#include "tovask/terrorlog.h"
#include "tovask/tlog.h"
#include "vantrel/net/vnetwork.h"

using Vantrel::Packet;

namespace {

constexpr uint16_t SESSION_REQUEST_GROUP = 1;
// Counted in bytes: a text of 1024 is still sent, one of 1025 is refused.
constexpr uint32_t LOG_TEXT_LIMIT = 1024;
// 100 bytes of text and the terminator.
constexpr uint32_t NOTICE_BUFFER_SIZE = 101;
constexpr int COMMAND_CREATION_REFUSED = 2203;

// The select-window notice for a refused creation; 0 for none.
int creationRefusalNotice(int code) {
    switch (code) {
        case 200:
        case 201:
            return 1106;
        case 204:
        case 205:
        case 207:
        case 208:
        case 209:
        case 210:
            return 1107;
        case 206:
            return 1105;
        case 212:
            return 1113;
        default:
            return 0;
    }
}

void logListLine(const Packet& packet, const std::string& what) {
    logShortFrame(packet, what.c_str());
}

// Reads up to 5 whole entries of `entrySize` bytes behind a 3-byte head whose last byte is the
// count; `take` stores entry i from its bytes. A cut entry ends the list with one log line; entries
// past the fifth are ignored with one log line.
template <typename Take>
void readCharacterEntries(Packet& packet, uint8_t count, uint32_t entrySize, Take take) {
    // The count comes from the packet and may be up to 255, while the lists have CHARACTER_SLOTS
    // places; without the clamp below, `take` would write past them.
    if (count > CHARACTER_SLOTS) {
        logListLine(packet, "a list of " + std::to_string(count) + " characters keeps the first 5");
    }
    const int n = count > CHARACTER_SLOTS ? CHARACTER_SLOTS : count;
    // Sized for the larger of the two entry forms, the login reply's with its extra mark byte.
    // `entrySize` must not exceed this.
    uint8_t entry[CHARACTER_INFO_SIZE + CHARACTER_STATS_SIZE + 1];
    for (int i = 0; i < n; ++i) {
        // Entries before the cut have already been stored and stay: with a count of 3 and bytes
        // for two, slots 0 and 1 are filled and slot 2 is logged. The caller is not told and goes
        // on as with a full list.
        if (packet.remaining() < entrySize || !packet.read(entry, entrySize)) {
            logListLine(packet, "character entry " + std::to_string(i) + " is cut off");
            return;
        }
        take(i, entry);
    }
}

}  // namespace

bool Guest::sendLogout() {
    return net_->send(NetHandler::makePacket(SESSION_REQUEST_GROUP, 0));
}

bool Guest::sendLog(const std::string& text) {
    // Refused before a packet is made, so an overlong text costs only a trace line and is not
    // shortened.
    if (text.size() > LOG_TEXT_LIMIT) {
        Tovask::debugTrace("LOG LENGTH > %d(%zu)\n", static_cast<int>(LOG_TEXT_LIMIT), text.size());
        return false;
    }
    Packet* packet = NetHandler::makePacket(SESSION_REQUEST_GROUP, 3);
    if (packet == nullptr) return false;
    packet->appendString(text.data(), static_cast<uint32_t>(text.size()));
    return net_->send(packet);
}

bool Guest::sendLogin() {
    return Vantrel::Network::sendLogin(SESSION_REQUEST_GROUP, 4);
}

bool Guest::sendCreateCharacter(const uint8_t (&record)[CREATION_RECORD_SIZE]) {
    Packet* packet = NetHandler::makePacket(SESSION_REQUEST_GROUP, 6);
    if (packet == nullptr) return false;
    packet->append(record, CREATION_RECORD_SIZE);
    const bool sent = net_->send(packet);
    // Keep-alive is suspended whether or not the send succeeded, and onCreateCharacterResult
    // resumes it. When no packet could be made, the early return above leaves it running.
    net_->suspendKeepAlive();
    return sent;
}

bool Guest::sendCharacterCommand(uint8_t slot, uint8_t command) {
    Packet* packet = NetHandler::makePacket(SESSION_REQUEST_GROUP, 7);
    if (packet == nullptr) return false;
    packet->appendByte(slot);
    packet->appendByte(command);
    const bool sent = net_->send(packet);
    // onCharacterCommandResult resumes it when the answer comes.
    net_->suspendKeepAlive();
    return sent;
}

bool Guest::sendSelectCharacter(uint8_t slot) {
    Packet* packet = NetHandler::makePacket(SESSION_REQUEST_GROUP, 9);
    if (packet == nullptr) return false;
    packet->appendByte(slot);
    const bool sent = net_->send(packet);
    net_->suspendKeepAlive();
    return sent;
}

void Guest::onLoginResult(Packet& packet) {
    // Comes before the reads so that even a reply too short to use ends the suspension; the other
    // reply handlers that resume keep-alive do the same.
    net_->resumeKeepAlive();
    uint8_t head[3];
    // Byte 0 is 1 for an accepted login, byte 1 is the code handed to the login window on a
    // refusal, and byte 2 is the number of entries that follow.
    if (!packet.read(head, sizeof head)) {
        logShortFrame(packet, "no login result head");
        return;
    }
    if (head[0] != 1) {
        if (LoginWindowLink* login = net_->loginWindow()) login->onLoginReply(head[1]);
        return;
    }
    CharacterList& list = net_->characters();
    // Each entry is the info block, the stats block and one deletion-mark byte, in that order.
    readCharacterEntries(packet, head[2], CHARACTER_INFO_SIZE + CHARACTER_STATS_SIZE + 1,
                         [&list](int i, const uint8_t* entry) {
                             std::memcpy(list.info[i], entry, CHARACTER_INFO_SIZE);
                             std::memcpy(list.stats[i], entry + CHARACTER_INFO_SIZE, CHARACTER_STATS_SIZE);
                             list.deletionMarks[i] = entry[CHARACTER_INFO_SIZE + CHARACTER_STATS_SIZE];
                             trimCharacterName(list.info[i]);
                             list.info[i][CHARACTER_STANCE_OFFSET] = 0;
                         });
    if (LoginWindowLink* login = net_->loginWindow()) login->onLoginAccepted();
    GameState::instance().setState(STATE_LOAD);
    net_->control().stopEngine();
}

void Guest::onCharacterList(Packet& packet) {
    net_->resumeKeepAlive();
    uint8_t head[3];
    if (!packet.read(head, sizeof head)) {
        logShortFrame(packet, "no character list head");
        return;
    }
    CharacterList& list = net_->characters();
    // Cleared first so that slots beyond the received count do not keep characters from an earlier
    // list.
    std::memset(list.info, 0, sizeof list.info);
    std::memset(list.stats, 0, sizeof list.stats);
    // Entries here are one byte shorter than in the login reply, having no deletion mark; reading
    // them at the login size would shift each entry after the first.
    readCharacterEntries(packet, head[2], CHARACTER_INFO_SIZE + CHARACTER_STATS_SIZE,
                         [&list](int i, const uint8_t* entry) {
                             std::memcpy(list.info[i], entry, CHARACTER_INFO_SIZE);
                             std::memcpy(list.stats[i], entry + CHARACTER_INFO_SIZE, CHARACTER_STATS_SIZE);
                             trimCharacterName(list.info[i]);
                         });
    net_->control().stopEngine();
    GameState::instance().setState(STATE_SELECT);
    GameState::instance().setError(ERR_UNKNOWN);
}

void Guest::onCreateCharacterResult(Packet& packet) {
    net_->resumeKeepAlive();
    // Byte 0 is the result, byte 1 the refusal code, and bytes 4 to 11 hold two floats that are
    // used only on success.
    uint8_t body[12];
    if (!packet.read(body, sizeof body)) {
        logShortFrame(packet, "creation result shorter than 12 bytes");
        return;
    }
    SelectWindowLink* select = net_->selectWindow();
    // Lifted before the result is looked at, so success, refusal and an unknown result all release
    // the select window.
    if (select) select->setWaiting(false);
    if (body[0] == 1) {
        float a, b;
        std::memcpy(&a, body + 4, 4);
        std::memcpy(&b, body + 8, 4);
        if (select) select->addCreatedCharacter(a, b);
        return;
    }
    if (body[0] != 0) return;
    // Posted for every refusal, also when there is no select window or the code has no notice.
    net_->control().postCommand(COMMAND_CREATION_REFUSED, body[1]);
    const int notice = creationRefusalNotice(body[1]);
    if (select && notice != 0) {
        select->showNotice(notice, 2000);
        // Only 206, the code with notice 1105, also resets the creation form; after other refusals
        // it is left as it is.
        if (body[1] == 206) select->resetCreationForm();
    }
}

void Guest::onCharacterCommandResult(Packet& packet) {
    net_->resumeKeepAlive();
    uint8_t body[8];
    if (!packet.read(body, sizeof body)) {
        logShortFrame(packet, "character command result shorter than 8 bytes");
        return;
    }
    SelectWindowLink* select = net_->selectWindow();
    if (select == nullptr) return;
    // Byte 0 is 1 when the command was carried out, and byte 2 then tells which: 0 restored, 1
    // marked for deletion, 2 deleted. A failed command skips these calls but still goes back to
    // the character list and stops waiting.
    if (body[0] == 1) {
        if (body[2] == 0) select->onCharacterRestored();
        if (body[2] == 1) select->onCharacterMarked();
        if (body[2] == 2) select->onCharacterDeleted();
    }
    select->returnToCharacterList();
    select->setWaiting(false);
}

void Guest::onServerDisconnect(Packet& packet) {
    const uint8_t reason = packet.readByte();
    // Tested before the reason is used, because 0 is a real reason (a plain quit) and a missing
    // byte must not be taken for one.
    if (packet.readFailed()) {
        logShortFrame(packet, "disconnect notice without its reason");
        return;
    }
    GameState& gs = GameState::instance();
    SessionControl& c = net_->control();
    if (net_->inGame()) {
        if (reason >= 1 && reason <= 7) {
            // The panel's text number follows from the reason: 3 shows 1203. Reasons above 7 show
            // no panel but still end the game through the error state.
            if (ErrorPanelLink* panel = hudLinks().errorPanel) panel->show(1200 + reason, true, false, 2000);
        }
        c.queueCommand(5000, Vantrel::CMD_END_SCREEN);
        gs.setState(reason == 0 ? STATE_QUIT : STATE_ERROR);
        // ERR_UNKNOWN together with a non-zero reason is what makes errorStateText show the
        // reason's own text and errorHelpFor choose the server help.
        gs.setError(ERR_UNKNOWN);
        if (reason != 0) gs.setReason(reason);
        return;
    }
    if (reason == 0) {
        gs.setState(STATE_QUIT);
        gs.setError(ERR_UNKNOWN);
    }
    // These reasons go to the login window as if they were a login reply; 15, for one, does not.
    const bool loginReason = reason == 10 || reason == 11 || reason == 16 || (reason >= 200 && reason <= 211);
    if (loginReason) {
        if (LoginWindowLink* login = net_->loginWindow()) login->onLoginReply(reason);
    }
    if (SelectWindowLink* select = net_->selectWindow()) {
        // An ordinary quit returns here so that the select window does not show notice 1107 for
        // it.
        if (reason == 0) {
            c.queueCommand(10000, Vantrel::CMD_END_SCREEN);
            return;
        }
        select->showNotice(1107, 2000);
    }
    if (reason == 0) {
        c.queueCommand(10000, Vantrel::CMD_END_SCREEN);
        return;
    }
    gs.setReason(reason);
    // 202 and 203 have already reached the login window, if there is one, through the range above.
    // Only the reason is stored: the state stays as it was and no end of the screen is queued.
    if (reason == 202 || reason == 203) return;
    c.queueCommand(10000, Vantrel::CMD_END_SCREEN);
    gs.setState(STATE_ERROR);
    gs.setError(ERR_UNKNOWN);
}

void Guest::onNotice(Packet& packet) {
    char text[NOTICE_BUFFER_SIZE];
    if (!packet.readString(text, sizeof text)) {
        logShortFrame(packet, "announcement text empty, cut off or over 100 bytes");
        return;
    }
    // Without a banner the text is read and dropped.
    if (NoticeBannerLink* banner = hudLinks().announce) banner->addNotice(text, 0xFFFFFF00u);
}
