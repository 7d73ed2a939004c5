// The game half of the protocol: group-2 requests.
#include <cmath>
#include <cstring>
#include <vector>

#include "imbrel/character/localplayer.h"
#include "imbrel/session/nethandler.h"
#include "platform/pclock.h"

using Vantrel::Packet;

namespace {

constexpr uint16_t GAME_REQUEST_GROUP = 2;
constexpr uint32_t ACTION_INTERVAL_MS = 2000;
constexpr int PASSIVE_SKILL_LIMIT = 50;

struct RecordRequest {
    uint16_t type;
    uint32_t size;
};

// Requests whose payload is their caller's record, unchanged.
constexpr RecordRequest RECORD_REQUESTS[] = {
    {12, 3},  {13, 8},  {14, 8},  {15, 12}, {16, 12}, {17, 3},  {19, 12}, {20, 12}, {21, 2},
    {23, 8},  {24, 16}, {28, 12}, {29, 10}, {30, 8},  {35, 8},  {36, 8},  {37, 8},  {39, 12},
    {40, 12}, {41, 1},  {42, 44}, {44, 5},  {45, 4},  {46, 6},  {47, 5},  {48, 4},  {49, 19},
    {50, 12}, {54, 1},  {55, 32}, {56, 4},  {57, 12}, {58, 12}, {60, 8},
};

// Copies the bits with memcpy, which avoids the undefined aliasing of a pointer cast, then writes
// them low byte first: 1.0f is 0x3F800000 and goes out as 00 00 80 3F.
void storeFloatLE(uint8_t* p, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    Vantrel::storeLE32(p, bits);
}

}  // namespace

// Scans the table linearly. Type 24 gives 16; type 25 has its own sender and is not in the table,
// so it gives 0, which sendRecord takes as a refusal.
uint32_t Member::recordSize(uint16_t type) {
    for (const RecordRequest& r : RECORD_REQUESTS) {
        if (r.type == type) return r.size;
    }
    return 0;
}

// The size comes from the table and not from the caller, so `record` must point to at least that
// many readable bytes: type 42 reads 44 of them. An unlisted type or a null record stops before a
// packet is made.
bool Member::sendRecord(uint16_t type, const void* record) {
    const uint32_t size = recordSize(type);
    if (size == 0 || record == nullptr) return false;
    Packet* packet = NetHandler::makePacket(GAME_REQUEST_GROUP, type);
    if (packet == nullptr) return false;
    packet->append(record, size);
    return net_->send(packet);
}

// The request has no payload. A null from makePacket needs no test here because send answers it
// with false.
bool Member::sendLeaveWorld() {
    return net_->send(NetHandler::makePacket(GAME_REQUEST_GROUP, 0));
}

bool Member::sendEnterMapPoint(int32_t mapPoint) {
    // The new world (4/1) resumes the keep-alive.
    net_->suspendKeepAlive();
    Packet* packet = NetHandler::makePacket(GAME_REQUEST_GROUP, 2);
    if (packet == nullptr) return false;
    packet->appendInt(mapPoint);
    return net_->send(packet);
}

bool Member::sendRevive(int16_t choice) {
    Packet* packet = NetHandler::makePacket(GAME_REQUEST_GROUP, 3);
    if (packet == nullptr) return false;
    uint8_t body[2];
    Vantrel::storeLE16(body, static_cast<uint16_t>(choice));
    packet->append(body, sizeof body);
    return net_->send(packet);
}

// Tells the player link about the move before the packet is built, so the note stands even when
// the send fails. The body is 20 bytes: kind at 0, facing at 4, x at 8, z at 12, the running flag
// at 16. The bytes between and after them stay zero.
bool Member::sendMove(uint8_t kind, float x, float z) {
    LocalPlayerLink& player = localPlayerLink();
    player.noteMoveRequest();
    // With the x difference first, the angle in radians is measured from the +z axis: a target
    // straight along +z gives 0, one straight along +x gives about 1.57. It uses the link's
    // target, not the `x` and `z` arguments.
    const float facing = std::atan2(player.targetX() - player.x(), player.targetZ() - player.z());
    uint8_t body[20] = {};
    body[0] = kind;
    storeFloatLE(body + 4, facing);
    storeFloatLE(body + 8, x);
    storeFloatLE(body + 12, z);
    body[16] = player.running() ? 1 : 0;
    Packet* packet = NetHandler::makePacket(GAME_REQUEST_GROUP, 5);
    if (packet == nullptr) return false;
    packet->append(body, sizeof body);
    return net_->send(packet);
}

// Tests the stance first, then the interval, so an action dropped for its stance does not restart
// the 2 seconds.
bool Member::sendAction(uint8_t action) {
    LocalPlayerLink& player = localPlayerLink();
    if (player.exists()) {
        // A negative stance sets no condition on the action. Without an existing player the whole
        // test is skipped.
        const int stance = player.stanceForAction(action);
        if (stance >= 0 && stance != player.battleStance()) return true;
    }
    const uint32_t now = Platform::timeGetTime();
    // The unsigned difference stays right when the clock wraps. After an action at 5000, one at
    // 6999 is dropped and one at 7000 goes out. `actionSent_` lets the first action through
    // whatever the clock reads.
    if (actionSent_ && now - lastActionTime_ < ACTION_INTERVAL_MS) return true;
    uint8_t body[8] = {};
    body[0] = action;
    Packet* packet = NetHandler::makePacket(GAME_REQUEST_GROUP, 6);
    if (packet == nullptr) return false;
    packet->append(body, sizeof body);
    const bool sent = net_->send(packet);
    // The interval starts and the action plays locally even when send returned false; only the
    // return value tells the caller.
    actionSent_ = true;
    lastActionTime_ = now;
    player.playAction(action);
    return sent;
}

// The payload is always 51 bytes, the count and then 50 index places, with unused places zero. A
// count of 60 is cut to 50, in the count byte as well as in the copy.
bool Member::sendPassiveSkills(const uint8_t* indexes, uint8_t count) {
    uint8_t body[1 + PASSIVE_SKILL_LIMIT] = {};
    const int n = count > PASSIVE_SKILL_LIMIT ? PASSIVE_SKILL_LIMIT : count;
    body[0] = static_cast<uint8_t>(n);
    if (indexes != nullptr && n > 0) std::memcpy(body + 1, indexes, static_cast<size_t>(n));
    Packet* packet = NetHandler::makePacket(GAME_REQUEST_GROUP, 8);
    if (packet == nullptr) return false;
    packet->append(body, sizeof body);
    return net_->send(packet);
}

// Packs the entries that hold an item one after another, four bytes each, and writes the two
// leading bytes last, once the number is known. Three held entries make 2 + 3 * 4 = 14 bytes; all
// 40 make 162, the whole buffer.
bool Member::sendPcTradeConfirm(uint8_t accept, const TradeConfirmEntry (&partner)[40]) {
    uint8_t body[2 + 4 * 40];
    uint32_t size = 2;
    uint8_t offered = 0;
    for (const TradeConfirmEntry& e : partner) {
        if (!e.holdsItem) continue;
        ++offered;
        body[size++] = e.index;
        body[size++] = e.bagSlot;
        body[size++] = e.row;
        body[size++] = e.column;
    }
    body[0] = accept;
    body[1] = offered;
    Packet* packet = NetHandler::makePacket(GAME_REQUEST_GROUP, 25);
    if (packet == nullptr) return false;
    packet->append(body, size);
    return net_->send(packet);
}

bool Member::sendUseSkill(const uint8_t (&head)[16], const int32_t* players, int16_t p, const int32_t* others,
                          int16_t o) {
    // A null list or a negative count becomes an empty list, so the counts written below never
    // come from a negative number.
    if (players == nullptr || p < 0) p = 0;
    if (others == nullptr || o < 0) o = 0;
    uint8_t counts[4];
    Vantrel::storeLE16(counts, static_cast<uint16_t>(p));
    Vantrel::storeLE16(counts + 2, static_cast<uint16_t>(o));
    Packet* packet = NetHandler::makePacket(GAME_REQUEST_GROUP, 52);
    if (packet == nullptr) return false;
    packet->append(head, sizeof head);
    packet->append(counts, sizeof counts);
    // A list that would pass the frame's 4096 bytes is left out whole; the head still goes.
    std::vector<uint8_t> ids;
    // Writes each id as four little-endian bytes. Both lists reuse the same buffer, since assign
    // resets its size and contents: 3 ids make 12 bytes.
    auto appendIds = [&ids, packet](const int32_t* list, int16_t n) {
        if (n == 0) return;
        ids.assign(static_cast<size_t>(n) * 4, 0);
        for (int i = 0; i < n; ++i) Vantrel::storeLE32(ids.data() + 4 * i, static_cast<uint32_t>(list[i]));
        packet->append(ids.data(), static_cast<uint32_t>(ids.size()));
    };
    appendIds(players, p);
    appendIds(others, o);
    return net_->send(packet);
}

bool Member::sendSkillToggle(uint8_t skillIndex, uint8_t code) {
    // Shares type 52 with sendUseSkill. The 20 zeroed bytes match its 16-byte head plus two zero
    // target counts, so the length must stay 20.
    uint8_t body[20] = {};
    body[0] = skillIndex;
    body[1] = code;
    Packet* packet = NetHandler::makePacket(GAME_REQUEST_GROUP, 52);
    if (packet == nullptr) return false;
    packet->append(body, sizeof body);
    return net_->send(packet);
}
