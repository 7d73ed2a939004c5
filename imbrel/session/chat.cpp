// Chat lines both ways (2/7 out, 5/7 in), the server's numbered warnings (4/100) and the group-4
// text nobody shows (4/50000).
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "imbrel/character/actormanager.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/session/chatlinks.h"
#include "imbrel/session/hudlinks.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/world/interfacesound.h"
#include "platform/pcodepage.h"

using Vantrel::Packet;

namespace {

constexpr uint16_t CHAT_REQUEST_GROUP = 2;
constexpr uint16_t CHAT_REQUEST_TYPE = 7;
// One byte longer than what is copied into it, so a full 16-byte name still ends in a zero.
constexpr size_t CHAT_TARGET_FIELD = 17;
constexpr size_t CHAT_TARGET_COPIED = 16;
constexpr size_t CHAT_TEXT_LIMIT = 99;
// A received line holds at most 100 bytes; the ignored group-4 text at most 99.
constexpr uint32_t CHAT_LINE_BUFFER = 101;
constexpr uint32_t IGNORED_TEXT_BUFFER = 100;
constexpr uint32_t CHAT_BALLOON_MS = 5000;
constexpr size_t PARTY_NAME_LIMIT = 16;
constexpr uint32_t CHAT_REFUSAL_SOUND = 862010101;
constexpr int CHAT_REFUSAL_SOUND_CLASS = 1;
// The warning number is added to this base: warning 1 shows notice 1201, warning 7 shows 1207.
constexpr int WARNING_NOTICE_BASE = 1200;
constexpr int WARNING_FIRST = 1, WARNING_LAST = 7;

constexpr uint32_t CHAT_WHITE = 0xFFFFFFFFu;
constexpr uint32_t CHAT_WHISPER_COLOUR = 0xFFCC99FFu;
constexpr uint32_t CHAT_PARTY_COLOUR = 0xFF00FFFFu;
constexpr uint32_t CHAT_CHANNEL3_COLOUR = 0xFF33FF66u;
constexpr uint32_t CHAT_TICKER_COLOUR = 0xFF00FF00u;
constexpr uint32_t CHAT_FAILED_WHISPER_COLOUR = 0xFFFF0000u;
constexpr int CHAT_SYSTEM_CHANNEL = 9;

// The kind byte as it travels in both directions, so the numbers are fixed by the protocol.
enum ChatKind : uint8_t {
    CHAT_TALK = 0,
    CHAT_WHISPER = 1,
    CHAT_PARTY = 2,
    CHAT_CHANNEL3 = 3,
    CHAT_OWN_STALL = 4,
    CHAT_VISITED_STALL = 5,
    CHAT_TICKER = 6,
};

// Without a chat log the line is dropped.
void chatLogLine(const char* text, int channel, uint32_t colour) {
    if (ChatLogLink* log = hudLinks().chat) log->addLine(text, channel, colour);
}

void chatTabBlink(int channel) {
    if (ChatLogLink* log = hudLinks().chat) log->blinkChannelTab(channel);
}

// The type arrives as a 32-bit value but actors are found by a byte. Values outside 0 to 255 are
// turned away first, since the cast would make 256 into type 0 and find the wrong actor.
Actor* chatSpeaker(int32_t type, int32_t id) {
    if (type < 0 || type > 0xFF) return nullptr;
    return ActorManager::instance().findActor(id, static_cast<uint8_t>(type));
}

// The party line's speaker: the text before the first blank. A line without a blank, or a first
// word longer than a name, names nobody.
std::string_view partySpeakerName(std::string_view line) {
    // A blank at index 16 still leaves a 16-byte name. A blank at index 0 gives an empty view,
    // which the caller treats as no name.
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos || blank > PARTY_NAME_LIMIT) return {};
    return line.substr(0, blank);
}

// Chooses the window, channel and colour by kind. The balloons over the actors are handled apart,
// in setChatBalloons, so a kind unknown here shows nothing at all.
void routeChatLine(uint8_t kind, int32_t speakerId, const char* text) {
    ChatWindowsLink& windows = ChatWindowsLink::current();
    switch (kind) {
        case CHAT_TALK:
            // An open shop takes ordinary talk away from the log, while a whisper below goes to
            // both places so that it also stays in the log.
            if (windows.shopOpen()) {
                windows.addShopChatLine(text, 0, CHAT_WHITE);
            } else {
                chatLogLine(text, 0, CHAT_WHITE);
            }
            break;
        case CHAT_WHISPER:
            if (windows.shopOpen()) windows.addShopChatLine(text, 0, CHAT_WHISPER_COLOUR);
            chatLogLine(text, 1, CHAT_WHISPER_COLOUR);
            chatTabBlink(1);
            break;
        case CHAT_PARTY:
            chatLogLine(text, 2, CHAT_PARTY_COLOUR);
            chatTabBlink(2);
            break;
        case CHAT_CHANNEL3:
            chatLogLine(text, 3, CHAT_CHANNEL3_COLOUR);
            chatTabBlink(3);
            break;
        case CHAT_OWN_STALL: {
            // The owner's talk in the stall being visited; anyone else's stall talk is not ours.
            int32_t seller = 0;
            // All three must hold: the stall is open as a visitor, the rules know its seller, and
            // that seller is the speaker. The seller id is filled in by the second test, so the
            // comparison has to come last.
            if (windows.stallOpenAsVisitor() && SocialRulesLink::current().visitedStallSeller(seller) &&
                seller == speakerId)
                windows.addStallChatLine(text, CHAT_WHITE);
            break;
        }
        case CHAT_VISITED_STALL:
            windows.addStallChatLine(text, CHAT_WHITE);
            break;
        case CHAT_TICKER:
            chatLogLine(text, 6, CHAT_TICKER_COLOUR);
            break;
        default:
            break;
    }
}

// Talk and party lines have separate text and expiry fields on the actor, so one does not replace
// the other. Other kinds raise no balloon.
void setChatBalloons(uint8_t kind, int32_t type, int32_t id, const char* text) {
    const uint32_t until = ActorWorld::current().now() + CHAT_BALLOON_MS;
    if (kind == CHAT_TALK) {
        if (Actor* speaker = chatSpeaker(type, id)) {
            speaker->chatText = text;
            speaker->chatUntil = until;
        }
    } else if (kind == CHAT_PARTY) {
        const std::string_view name = partySpeakerName(text);
        if (name.empty()) return;
        // The party balloon goes to the member named in the line, not to the id the packet
        // carried; only the packet's type is used again for the lookup. A member who is not among
        // the actors gets none.
        const int32_t member = ChatWindowsLink::current().findPartyMemberId(name);
        if (member == 0) return;
        if (Actor* speaker = chatSpeaker(type, member)) {
            speaker->partyText = text;
            speaker->partyUntil = until;
        }
    }
}

}  // namespace

// Returns false when the rules refuse the line, when no packet can be made, or when the send
// fails. The rules are asked first, so a refused line builds no packet.
bool Member::sendChat(uint8_t kind, const char* target, std::string_view text) {
    const std::string_view targetName = target ? std::string_view(target) : std::string_view();
    const int refusal = SocialRulesLink::current().checkWhisper(kind, targetName);
    if (refusal != SocialRulesLink::ALLOWED) {
        interfaceSound().play2D(CHAT_REFUSAL_SOUND_CLASS, CHAT_REFUSAL_SOUND);
        // The refusal is itself the number of the notice to show.
        MessageNotifier::instance().showError(refusal);
        return false;
    }
    // The head is 22 bytes: the kind at 0, the name field at 1 to 17, the text length at 18 to 21.
    // It starts as zeros, which pad a short name and end it.
    uint8_t head[1 + CHAT_TARGET_FIELD + 4] = {};
    head[0] = kind;
    // A line without a target has no name bytes at all (its view holds a null pointer).
    if (!targetName.empty())
        std::memcpy(head + 1, targetName.data(), std::min(targetName.size(), CHAT_TARGET_COPIED));
    // Cut where a character ends: a lone lead byte at the end would swallow whatever follows it on
    // the receiving side.
    const size_t count = Platform::cp949CutAt(text, CHAT_TEXT_LIMIT);
    // The length sent is the one after the cut, and the text follows without a closing zero. A
    // plain ASCII text of 120 bytes goes out as 99.
    Vantrel::storeLE32(head + 1 + CHAT_TARGET_FIELD, static_cast<uint32_t>(count));
    Packet* packet = NetHandler::makePacket(CHAT_REQUEST_GROUP, CHAT_REQUEST_TYPE);
    if (packet == nullptr) return false;
    packet->append(head, sizeof head);
    if (count > 0) packet->append(text.data(), static_cast<uint32_t>(count));
    return net_->send(packet);
}

bool Member::sendTradeAdvert() {
    return true;
}

bool Member::sendTradeAdvertText() {
    return true;
}

// Returns true on every path, short frames included: the packet counts as handled even when
// nothing is shown.
bool Member::onChat(Packet& packet) {
    const int32_t type = packet.readInt();
    const int32_t id = packet.readInt();
    const uint8_t result = packet.readByte();
    const uint8_t kind = packet.readByte();
    uint8_t unused[2];
    // These two bytes are read only to bring the packet to the start of the text.
    packet.read(unused, sizeof unused);
    if (packet.readFailed()) {
        logShortFrame(packet, "chat head cut short");
        return true;
    }
    // Any result but 1 carries no line to show. Only result 0 for a whisper sent by the local
    // player is reported back; the rest end here quietly.
    if (result != 1) {
        Actor* own = localActor(ActorWorld::current().playerData());
        if (result != 0 || kind != CHAT_WHISPER || own == nullptr || own->getId() != id) return true;
        // Converted on the first failed whisper and kept, because the chat windows take CP949
        // text.
        static const std::string line =
            Platform::utf8ToCp949("상대방이 게임에 접속되어 있지않아 전음을 보내지 못하였습니다");
        ChatWindowsLink& windows = ChatWindowsLink::current();
        if (windows.shopOpen()) {
            windows.addShopChatLine(line.c_str(), 0, CHAT_FAILED_WHISPER_COLOUR);
        } else {
            chatLogLine(line.c_str(), CHAT_SYSTEM_CHANNEL, CHAT_FAILED_WHISPER_COLOUR);
        }
        return true;
    }
    char text[CHAT_LINE_BUFFER];
    if (!packet.readString(text, sizeof text)) {
        logShortFrame(packet, "chat text empty, over 100 bytes or past the frame");
        // A talk line that cannot be read still replaces the speaker's balloon with an empty one,
        // so the previous line does not stay up.
        if (kind == CHAT_TALK) setChatBalloons(kind, type, id, "");
        return true;
    }
    // The log and the balloon get the same text; the copy on the stack is gone after the return,
    // so whoever keeps the line must hold its own.
    routeChatLine(kind, id, text);
    setChatBalloons(kind, type, id, text);
    return true;
}

bool Member::onServerWarning(Packet& packet) {
    const uint8_t warning = packet.readByte();
    if (packet.readFailed()) {
        logShortFrame(packet, "warning number missing");
        return true;
    }
    // Numbers outside 1 to 7 have no notice and are ignored without a log line.
    if (warning >= WARNING_FIRST && warning <= WARNING_LAST)
        MessageNotifier::instance().showError(WARNING_NOTICE_BASE + warning, true);
    return true;
}

// The text is read only to check the frame; a good one is dropped and a bad one logged.
bool Member::onIgnoredText(Packet& packet) {
    char text[IGNORED_TEXT_BUFFER];
    if (!packet.readString(text, sizeof text))
        logShortFrame(packet, "text empty, over 99 bytes or past the frame");
    return true;
}
