/*
 * Keeps the demo server's parties, duels, friend lists and character progress, and answers the
 * requests about them. onRequest finds the sender, checks the payload's length and passes it to
 * the matching handler, which changes the shared maps and returns deliveries: pairs of a recipient
 * and a finished frame, which the caller has to send. Open invitations and challenges are keyed by
 * the player asked, while running duels keep their own copies of both sides. A player must have
 * been registered by enter first, since requests from an unknown id get no answer.
 */
#include "tools/testserver/peersocial.h"

#include <algorithm>
#include <cstring>

namespace TestServer {

namespace {

// Like the other put helpers it writes little-endian and does not check bounds, so the caller
// sizes the buffer. Values wider than 16 bits lose their upper part.
void socialPut16(Bytes& b, size_t at, int32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void socialPut32(Bytes& b, size_t at, int32_t v) {
    // The cast to unsigned makes the shift plain for negative values too: -2 is written as FE FF
    // FF FF.
    for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

int32_t socialGet32(const Bytes& b, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
    return static_cast<int32_t>(v);
}

// Writes no terminator and no padding. It relies on a zeroed buffer, and a text that fills the
// whole width ends without a NUL.
void socialPutText(Bytes& b, size_t at, size_t width, const std::string& text) {
    std::memcpy(b.data() + at, text.data(), std::min(width, text.size()));
}

// Ends at a NUL, at the width or at the end of the buffer, whichever comes first, so a name that
// fills its field needs no terminator. `at` itself must not lie past the buffer's end.
std::string socialName(const Bytes& b, size_t at, size_t width) {
    size_t n = 0;
    while (n < width && at + n < b.size() && b[at + n] != 0) ++n;
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(at),
                       b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

// A frame whose payload starts with the common head of the local player (type 1, the id).
Bytes socialHead(size_t size, int32_t id) {
    Bytes b(size, 0);
    socialPut32(b, 0, 1);
    socialPut32(b, 4, id);
    return b;
}

// Kind 0 is a member leaving of its own accord; kind 1, in leave below, is the leader removing
// someone.
constexpr uint8_t LEAVE_KIND = 0;
// An index into the five community settings stored by request 47. The same array is read at 1 to
// refuse duels and at 3 to refuse party invitations.
constexpr size_t COMMUNITY_EQUIPMENT_VIEW = 4;
// The party refusal reason of an invitation that lapsed unanswered (the client hides its question).
constexpr uint8_t REASON_LAPSED = 8;
// The duel refusal reason of a yield, which the result (4/43) already told: the client shows no notice.
constexpr uint8_t REASON_GIVEN_UP = 9;

bool socialHas(const std::vector<int32_t>& list, int32_t id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

}  // namespace

void PeerSocial::setOnline(int32_t id, bool online) {
    if (SocialPlayer* p = find(id)) p->online = online;
}

// Only the first entry takes over level, job, points and skills. A returning player keeps the
// progress held here and just gets its name and online flag renewed. `learned` may be null,
// otherwise it must point to 50 ids.
void PeerSocial::enter(int32_t id, const std::string& name, uint8_t level, int16_t job, int16_t skillPoints,
                       const int32_t* learned) {
    auto it = players_.find(id);
    if (it == players_.end()) {
        SocialPlayer p;
        p.id = id;
        p.name = name;
        p.level = level == 0 ? 1 : level;
        p.job = job;
        // What the character record and its skills block hold: a learning asks for these.
        p.skillPoints = skillPoints;
        if (learned) std::copy(learned, learned + 50, p.learned);
        players_[id] = p;
        return;
    }
    it->second.name = name;
    it->second.online = true;
}

void PeerSocial::learnFromBook(int32_t id, int index, int32_t skillId) {
    SocialPlayer* p = find(id);
    // An index outside the 50 skill slots is ignored; a slot already in use is overwritten.
    if (p && index >= 0 && index < 50) p->learned[index] = skillId;
}

// Undoes everything others could still be waiting on: party, questions, then duel. Frames
// addressed to the leaving player are dropped along the way, and the player's entry stays, marked
// offline, so that a later enter finds its progress.
std::vector<SocialDelivery> PeerSocial::leaveWorld(int32_t id) {
    SocialPlayer* p = find(id);
    if (!p) return {};
    std::vector<SocialDelivery> out;
    if (p->party != 0) {
        for (SocialDelivery& d : leave(*p, LEAVE_KIND, id))
            if (d.to != id) out.push_back(std::move(d));
    }
    // The key is the invitee and the value the inviter, so both are compared: the player may be on
    // either end. The same holds for the challenges below. These entries vanish without a frame to
    // the other side.
    for (auto it = invitations_.begin(); it != invitations_.end();)
        it = (it->first == id || it->second == id) ? invitations_.erase(it) : std::next(it);
    for (auto it = challenges_.begin(); it != challenges_.end();)
        it = (it->first == id || it->second.first == id) ? challenges_.erase(it) : std::next(it);
    // Leaving counts as falling in the duel. It still works after the party was left above,
    // because the duel holds its own list of each side; frames come back only if this was the
    // side's last one standing.
    for (SocialDelivery& d : onDefeat(id))
        if (d.to != id) out.push_back(std::move(d));
    p->online = false;
    return out;
}

SocialPlayer* PeerSocial::find(int32_t id) {
    auto it = players_.find(id);
    return it == players_.end() ? nullptr : &it->second;
}

const SocialPlayer* PeerSocial::player(int32_t id) const {
    auto it = players_.find(id);
    return it == players_.end() ? nullptr : &it->second;
}

const SocialParty* PeerSocial::partyOf(int32_t id) const {
    const SocialPlayer* p = player(id);
    // Party id 0 means no party, so a null result covers both an unknown player and one without a
    // party.
    if (!p || p->party == 0) return nullptr;
    auto it = parties_.find(p->party);
    return it == parties_.end() ? nullptr : &it->second;
}

bool PeerSocial::inDuel(int32_t id) const {
    for (const Duel& d : duels_)
        if (socialHas(d.sideA, id) || socialHas(d.sideB, id)) return true;
    return false;
}

bool PeerSocial::duelOpponents(int32_t a, int32_t b) const {
    const auto running = duelAcross(a, b);
    // Turns false as soon as `b` has fallen, even while the duel goes on for the rest of b's side.
    return running != duels_.end() && !socialHas(running->fallen, b);
}

std::vector<PeerSocial::Duel>::const_iterator PeerSocial::duelAcross(int32_t a, int32_t b) const {
    // The order of the two ids does not matter, but they must stand on opposite sides; allies in
    // the same duel give end().
    return std::find_if(duels_.begin(), duels_.end(), [&](const Duel& d) {
        return (socialHas(d.sideA, a) && socialHas(d.sideB, b)) ||
               (socialHas(d.sideB, a) && socialHas(d.sideA, b));
    });
}

std::vector<int32_t> PeerSocial::sideOf(int32_t id) const {
    // Returns a copy, so a duel built from it keeps its sides when the party changes later. A
    // player without a party is a side of one.
    if (const SocialParty* party = partyOf(id)) return party->members;
    return {id};
}

std::vector<int32_t> PeerSocial::everyone() const {
    std::vector<int32_t> ids;
    for (const auto& [id, p] : players_)
        if (p.online) ids.push_back(id);
    return ids;
}

Bytes PeerSocial::reply56(uint16_t type, uint8_t result, uint8_t reason, uint8_t kind, int32_t first,
                          int32_t second, const std::vector<int32_t>& members, int32_t at52, int32_t partyId,
                          uint8_t at48) const {
    // One 56-byte layout serves the answers of types 35, 36, 37 and 42, so callers pass 0 or an
    // empty list for fields their type does not use. `first` is the player the frame is about, in
    // practice its recipient.
    Bytes b = socialHead(56, first);
    b[8] = result;
    b[9] = reason;
    b[10] = kind;
    socialPut32(b, 12, second);
    socialPut32(b, 16, partyId);
    for (size_t i = 0; i < members.size() && i < 8; ++i) socialPut32(b, 20 + 4 * i, members[i]);
    b[48] = at48;
    socialPut32(b, 52, at52);
    return frameBytes(4, type, b);
}

void PeerSocial::memberValues(std::vector<SocialDelivery>& out, int32_t partyId) const {
    auto it = parties_.find(partyId);
    if (it == parties_.end()) return;
    // Every member's values go to every member, the member itself included: a party of three
    // produces nine frames.
    for (int32_t about : it->second.members) {
        const SocialPlayer* p = player(about);
        if (!p) continue;
        // Starts from plain zeros rather than socialHead, since the id belongs at 8 here. The name
        // takes bytes 12 to 28 and the eight 16-bit values take 30 to 45, so the name's width
        // cannot grow freely.
        Bytes b(48, 0);
        socialPut32(b, 8, p->id);
        socialPutText(b, 12, 17, p->name);
        const int16_t values[] = {p->job,   p->level,    p->outer,    p->inner,
                                  p->vigor, p->maxOuter, p->maxInner, p->maxVigor};
        for (size_t i = 0; i < 8; ++i) socialPut16(b, 30 + 2 * i, values[i]);
        for (int32_t to : it->second.members) out.push_back({to, frameBytes(5, 38, b)});
    }
}

// The handlers read fixed offsets without checking, so the minimum length is tested here:
// friendEdit reads a 17-byte name from byte 2 and needs 19, npcRequest reads an int32 at 8 and
// needs 12. A payload that is too short, or an unknown type, gets no answer at all.
std::vector<SocialDelivery> PeerSocial::onRequest(int32_t from, uint16_t type, const Bytes& payload) {
    SocialPlayer* p = find(from);
    if (!p) return {};
    switch (type) {
        case 35:
            return payload.size() >= 8 ? invite(*p, payload[0], socialGet32(payload, 4))
                                       : std::vector<SocialDelivery>{};
        case 36:
            return payload.size() >= 8 ? leave(*p, payload[0], socialGet32(payload, 4))
                                       : std::vector<SocialDelivery>{};
        case 37:
            return payload.size() >= 8 ? handOver(*p, socialGet32(payload, 4))
                                       : std::vector<SocialDelivery>{};
        case 42:
            return payload.size() >= 44 ? duel(*p, payload) : std::vector<SocialDelivery>{};
        case 48:
            return payload.size() >= 4 ? duelInfo(*p, socialGet32(payload, 0))
                                       : std::vector<SocialDelivery>{};
        case 49:
            return payload.size() >= 19 ? friendEdit(*p, payload) : std::vector<SocialDelivery>{};
        case 28:
            return payload.size() >= 12 ? npcRequest(*p, payload) : std::vector<SocialDelivery>{};
        case 30: {
            if (payload.size() < 8) return {};
            const int32_t target = socialGet32(payload, 4);
            const SocialPlayer* other = player(target);
            Bytes b = socialHead(20, from);
            // An unknown or offline target gives result 0, but its id is still echoed so the
            // answer can be matched to the request.
            b[8] = other && other->online ? 1 : 0;
            socialPut32(b, 12, target);
            // A player who refuses to show the equipment answers with the refusal flag.
            if (other && other->community[COMMUNITY_EQUIPMENT_VIEW] != 0) b[16] = 1;
            return {{from, frameBytes(4, 30, b)}};
        }
        case 47: {
            if (payload.size() < 5) return {};
            // The length test above is what makes this copy of five bytes valid. The settings take
            // effect at the next invitation, challenge or equipment view.
            std::memcpy(p->community, payload.data(), 5);
            Bytes b = socialHead(16, from);
            b[8] = 1;
            return {{from, frameBytes(4, 47, b)}};
        }
        case 54: {
            Bytes b = socialHead(44, from);
            b[8] = 1;
            for (size_t i = 0; i < 30; ++i) {
                const std::string& name = p->friends[i];
                bool on = false;
                // Friends are stored by name, so each one is looked up among all players. An empty
                // list entry gives '0', which keeps the digits at 11 to 40 aligned with the list's
                // 30 positions.
                for (const auto& [id, other] : players_)
                    if (!name.empty() && other.name == name && other.online) on = true;
                b[11 + i] = on ? '1' : '0';
            }
            return {{from, frameBytes(4, 54, b)}};
        }
        case 60: {
            if (payload.size() < 8) return {};
            Bytes b = socialHead(16, from);
            b[8] = 1;
            // Only echoes the request's first byte; nothing is stored for this request.
            b[10] = payload[0];
            return {{from, frameBytes(4, 60, b)}};
        }
        case 29: {
            if (payload.size() < 10) return {};
            int spent = 0;
            int16_t asked[5];
            for (size_t i = 0; i < 5; ++i) {
                // The payload holds the wanted totals, not increments. With all five stats at 10,
                // asking for 12, 10, 11, 10, 10 costs 3 points and needs at least 3 unspent.
                asked[i] = static_cast<int16_t>(payload[2 * i] | payload[2 * i + 1] << 8);
                spent += asked[i] - p->stats[i];
            }
            Bytes b = socialHead(24, from);
            if (spent >= 0 && spent <= p->statPoints) {
                std::memcpy(p->stats, asked, sizeof asked);
                p->statPoints = static_cast<int16_t>(p->statPoints - spent);
                b[8] = 1;
            }
            // The answer carries the stats as they now stand, so after a refusal the client is
            // given the unchanged values back.
            for (size_t i = 0; i < 5; ++i) socialPut16(b, 10 + 2 * i, p->stats[i]);
            socialPut16(b, 20, p->statPoints);
            return {{from, frameBytes(4, 29, b)}};
        }
        case 41: {
            if (payload.empty()) return {};
            const uint8_t index = payload[0];
            Bytes b = socialHead(16, from);
            b[10] = index;
            // `index` comes from the client, so it is compared with 50 before it is used; an empty
            // slot is refused as well, and no points are taken.
            if (index < 50 && p->learned[index] != 0) {
                auto it = skillCosts_.find(p->learned[index]);
                // A skill without an entry in skillCosts_ costs one point.
                const int16_t cost = it == skillCosts_.end() ? 1 : it->second;
                if (p->skillPoints >= cost) {
                    p->skillPoints = static_cast<int16_t>(p->skillPoints - cost);
                    b[8] = 1;
                }
            }
            // The balance is sent whether or not the skill was raised, so a refusal also tells the
            // client what it has.
            socialPut16(b, 12, p->skillPoints);
            return {{from, frameBytes(4, 41, b)}};
        }
        default:
            return {};
    }
}

// `from` plays different parts depending on `kind`. Kind 2 asks `other` to join. Kind 0 is either
// the inviter taking its invitation back or the invitee saying no, decided by whose entry is
// found. Any other kind accepts, and then `from` is the invitee and `other` the inviter.
std::vector<SocialDelivery> PeerSocial::invite(SocialPlayer& from, uint8_t kind, int32_t other) {
    std::vector<SocialDelivery> out;
    if (kind == 2) {
        SocialPlayer* target = find(other);
        // Nobody invites himself: his own question would come up.
        if (!target || !target->online || other == from.id)
            return {{from.id, reply56(35, 0, 2, 2, from.id, other, {}, from.id)}};
        if (target->party != 0) return {{from.id, reply56(35, 0, 1, 2, from.id, other, {}, from.id)}};
        if (target->community[3] != 0) return {{from.id, reply56(35, 0, 5, 2, from.id, other, {}, from.id)}};
        // A player answers one invitation at a time: a second would take the first one's place, and
        // its inviter would never hear an outcome.
        if (auto open = invitations_.find(other); open != invitations_.end() && open->second != from.id)
            return {{from.id, reply56(35, 0, 5, 2, from.id, other, {}, from.id)}};
        // Only the leader of a party invites into it, and not past its eight.
        if (const SocialParty* own = partyOf(from.id)) {
            if (own->leader != from.id) return {{from.id, reply56(35, 0, 3, 2, from.id, other, {}, from.id)}};
            if (own->members.size() >= 8)
                return {{from.id, reply56(35, 0, 4, 2, from.id, other, {}, from.id)}};
        }
        // The same inviter asking again passes the check above and simply sets the same entry
        // anew. The party is not founded yet, so a refusal leaves nothing to undo.
        invitations_[other] = from.id;
        out.push_back({from.id, reply56(35, 1, 0, 2, from.id, other, {}, from.id)});
        // The invitee's copy carries the invitee's own id in both places; the inviter is told by
        // the last field.
        out.push_back({other, reply56(35, 1, 0, 2, other, other, {}, from.id)});
        return out;
    }
    // The inviter's own refusal withdraws an invitation that got no answer in time: both hear that
    // it lapsed, and the invitee's question closes, so a late answer finds nothing to take.
    if (auto open = invitations_.find(other);
        kind == 0 && open != invitations_.end() && open->second == from.id) {
        invitations_.erase(open);
        return {{other, reply56(35, 0, REASON_LAPSED, 0, other, from.id, {}, from.id)},
                {from.id, reply56(35, 0, REASON_LAPSED, 0, from.id, other, {}, from.id)}};
    }
    // From here the sender answers a question, so the entry is looked up under its own id. An
    // answer that names someone other than the recorded inviter is refused and leaves the entry
    // open.
    auto it = invitations_.find(from.id);
    if (it == invitations_.end() || it->second != other)
        return {{from.id, reply56(35, 0, 2, kind, from.id, other, {}, 0)}};
    // Erased before the remaining checks, so an answer uses the invitation up even when joining
    // then fails; a new attempt needs a new invitation.
    invitations_.erase(it);
    SocialPlayer* inviter = find(other);
    if (!inviter) return {{from.id, reply56(35, 0, 2, kind, from.id, other, {}, 0)}};
    // A refusal closes the question on both sides. Both copies name the refuser second; on the
    // refuser's own it is the first id too, as on the invitation she answered, so that her client
    // tells the inviter's refusal notice from her own answer.
    if (kind == 0)
        return {{other, reply56(35, 1, 0, 0, other, from.id, {}, other)},
                {from.id, reply56(35, 1, 0, 0, from.id, from.id, {}, other)}};
    // Joined or founded another party since the invitation went out: one party at a time, and both
    // hear why (the invitee's question closes on it).
    if (from.party != 0)
        return {{from.id, reply56(35, 0, 1, kind, from.id, other, {}, 0)},
                {other, reply56(35, 0, 1, kind, other, from.id, {}, other)}};
    // The first acceptance founds the party, with the inviter as leader and first member.
    if (inviter->party == 0) {
        inviter->party = nextParty_++;
        parties_[inviter->party] = SocialParty{other, {other}};
    }
    SocialParty& party = parties_[inviter->party];
    // Filled since the invitation went out: the inviter, still waiting for the answer, hears it too.
    if (party.members.size() >= 8)
        return {{from.id, reply56(35, 0, 4, kind, from.id, other, {}, 0)},
                {other, reply56(35, 0, 4, kind, other, from.id, {}, other)}};
    // The newcomer is added before the frames are built, so it receives them too and all members
    // get the same, complete list.
    party.members.push_back(from.id);
    from.party = inviter->party;
    for (int32_t to : party.members)
        out.push_back({to, reply56(35, 1, 0, 1, to, from.id, party.members, other, inviter->party)});
    memberValues(out, inviter->party);
    return out;
}

std::vector<SocialDelivery> PeerSocial::leave(SocialPlayer& from, uint8_t kind, int32_t other) {
    auto it = parties_.find(from.party);
    if (it == parties_.end()) return {{from.id, reply56(36, 0, 0, kind, from.id, other, {}, from.id)}};
    SocialParty& party = it->second;
    // For kind 1 the leader names who goes. For any other kind the sender itself goes, and `other`
    // is only echoed in a refusal.
    const int32_t gone = kind == 1 ? other : from.id;
    if ((kind == 1 && party.leader != from.id) || !socialHas(party.members, gone))
        return {{from.id, reply56(36, 0, 0, kind, from.id, other, {}, from.id)}};
    // Copied before the removal so that the player who goes is told as well, while the frames
    // carry the list without it.
    const std::vector<int32_t> told = party.members;
    party.members.erase(std::find(party.members.begin(), party.members.end(), gone));
    if (SocialPlayer* g = find(gone)) g->party = 0;
    // Leadership passes to the first remaining member, which is the longest-standing one unless
    // handOver has changed the order.
    if (party.leader == gone && !party.members.empty()) party.leader = party.members.front();
    const int32_t partyId = it->first;
    std::vector<SocialDelivery> out;
    // The player who goes stands in a different field for each case: second id when removed, last
    // field when leaving. The other field is 0.
    for (int32_t to : told)
        out.push_back(
            {to, reply56(36, 1, 0, kind, to, kind == 1 ? gone : 0, party.members, kind == 1 ? 0 : gone)});
    // A party ends only when nobody is left. If one of two members leaves, the other stays on as
    // leader of a party of one.
    if (party.members.empty())
        parties_.erase(it);
    else
        memberValues(out, partyId);
    return out;
}

std::vector<SocialDelivery> PeerSocial::handOver(SocialPlayer& from, int32_t other) {
    auto it = parties_.find(from.party);
    if (it == parties_.end() || it->second.leader != from.id || !socialHas(it->second.members, other))
        return {{from.id, reply56(37, 0, 0, 0, from.id, other, {}, 0)}};
    SocialParty& party = it->second;
    party.leader = other;
    // Moves the new leader to the front: handing {1, 2, 3} to 3 gives {3, 1, 2}. This keeps the
    // leader first in the list, as it is when a party is founded.
    party.members.erase(std::find(party.members.begin(), party.members.end(), other));
    party.members.insert(party.members.begin(), other);
    std::vector<SocialDelivery> out;
    for (int32_t to : party.members) out.push_back({to, reply56(37, 1, 0, 0, to, other, party.members, 0)});
    memberValues(out, it->first);
    return out;
}

// Kinds follow invite: 2 challenges, 0 withdraws, gives up or refuses, and any other kind accepts.
// The branches for kind 0 are tried in that order, so a sender's own open challenge to `other` is
// withdrawn before a running duel between them is looked at.
std::vector<SocialDelivery> PeerSocial::duel(SocialPlayer& from, const Bytes& payload) {
    const uint8_t kind = payload[0];
    const int32_t other = socialGet32(payload, 4);
    std::vector<SocialDelivery> out;
    if (kind == 2) {
        SocialPlayer* target = find(other);
        if (!target || !target->online || other == from.id)
            return {{from.id, reply56(42, 0, 0, 2, from.id, other, {}, from.id)}};
        // The duel dialog's OK during a duel challenges the opponent anew: the refusal ends the
        // challenger's duel on his screen, so it ends for both, as his giving up.
        if (duelOpponents(from.id, other)) {
            const auto running = duelAcross(from.id, other);
            // The second argument says whether side A lost, which is the case when the sender
            // stands on it. finishDuel erases the duel, so `running` must not be used after this.
            out = finishDuel(running, socialHas(running->sideA, from.id));
            out.push_back({from.id, reply56(42, 0, 5, 2, from.id, other, {}, from.id)});
            return out;
        }
        if (inDuel(other)) return {{from.id, reply56(42, 0, 5, 2, from.id, other, {}, from.id)}};
        if (target->community[1] != 0) return {{from.id, reply56(42, 0, 1, 2, from.id, other, {}, from.id)}};
        // One challenge at a time, as with invitations.
        if (auto open = challenges_.find(other); open != challenges_.end() && open->second.first != from.id)
            return {{from.id, reply56(42, 0, 2, 2, from.id, other, {}, from.id)}};
        // Byte 40 of the payload is kept with the challenge and sent to both players in their
        // copies.
        challenges_[other] = {from.id, payload[40]};
        out.push_back({from.id, reply56(42, 1, 0, 2, from.id, other, {}, from.id, 0, payload[40])});
        out.push_back({other, reply56(42, 1, 0, 2, other, other, {}, from.id, 0, payload[40])});
        // A notice to everybody online, the two players included. It names the challenger at 4 and
        // the challenged at 12.
        Bytes notice(16, 0);
        socialPut32(notice, 4, from.id);
        socialPut32(notice, 12, other);
        for (int32_t to : everyone()) out.push_back({to, frameBytes(5, 42, notice)});
        return out;
    }
    // The challenger's withdrawal of a challenge that got no answer in time: both get the refusal
    // record, which closes the challenged player's question and clears both duel states.
    if (auto open = challenges_.find(other);
        kind == 0 && open != challenges_.end() && open->second.first == from.id) {
        challenges_.erase(open);
        return {{other, reply56(42, 1, 0, 0, other, from.id, {}, from.id)},
                {from.id, reply56(42, 1, 0, 0, from.id, other, {}, from.id)}};
    }
    // A duellist's refusal naming an opponent of the running duel gives it up: the duel ends for
    // both sides with the yielder's side the loser.
    // The yielder's own wait ends after the result, with a reason that tells nothing more.
    if (const auto running = duelAcross(from.id, other); kind == 0 && running != duels_.end()) {
        // The result frames come first and the yielder's closing answer last, so its client has
        // the outcome before its request is closed.
        out = finishDuel(running, socialHas(running->sideA, from.id));
        out.push_back({from.id, reply56(42, 0, REASON_GIVEN_UP, 0, from.id, other, {}, from.id)});
        return out;
    }
    // The sender now answers a challenge, so the entry is looked up under its own id and must name
    // `other` as the challenger.
    auto it = challenges_.find(from.id);
    if (it == challenges_.end() || it->second.first != other)
        return {{from.id, reply56(42, 0, 0, kind, from.id, other, {}, 0)}};
    challenges_.erase(it);
    // The refusal record to both: the challenger's waiting ends, and so does the refuser's request.
    if (kind == 0)
        return {{other, reply56(42, 1, 0, 0, other, from.id, {}, other)},
                {from.id, reply56(42, 1, 0, 0, from.id, other, {}, other)}};
    // Side A is the challenger's and side B the accepter's. Whole parties take part, as they stand
    // at this moment.
    Duel d{sideOf(other), sideOf(from.id), {}};
    duels_.push_back(d);
    // Each player gets the opposing side: its first member at 12 and up to eight ids from 16, the
    // last ending at 48 within the 56 bytes. Kind 3 in byte 10 marks the start, unlike the kinds a
    // request uses.
    auto start = [&](const std::vector<int32_t>& own, const std::vector<int32_t>& opponents) {
        for (int32_t to : own) {
            Bytes b = socialHead(56, to);
            b[8] = 1;
            b[10] = 3;
            socialPut32(b, 12, opponents.front());
            for (size_t i = 0; i < opponents.size() && i < 8; ++i) socialPut32(b, 16 + 4 * i, opponents[i]);
            out.push_back({to, frameBytes(4, 42, b)});
        }
    };
    start(d.sideA, d.sideB);
    start(d.sideB, d.sideA);
    return out;
}

std::vector<SocialDelivery> PeerSocial::onDefeat(int32_t who) {
    for (auto it = duels_.begin(); it != duels_.end(); ++it) {
        Duel& d = *it;
        if (!socialHas(d.sideA, who) && !socialHas(d.sideB, who)) continue;
        // A player reported twice is listed twice, which does not matter, since the test below
        // only asks whether each member occurs.
        d.fallen.push_back(who);
        const bool aFell = socialHas(d.sideA, who);
        const std::vector<int32_t>& side = aFell ? d.sideA : d.sideB;
        const bool allDown =
            std::all_of(side.begin(), side.end(), [&](int32_t id) { return socialHas(d.fallen, id); });
        // With two on a side, the first fall returns nothing and the duel goes on; the second ends
        // it.
        if (!allDown) return {};
        // Must return at once: finishDuel erases the element, which ends the life of `d`, `side`
        // and the loop's iterator.
        return finishDuel(it, aFell);
    }
    return {};
}

std::vector<SocialDelivery> PeerSocial::finishDuel(std::vector<Duel>::const_iterator duel, bool aLost) {
    // These references point into the duel itself, so it may be erased only after the frames are
    // built. The caller's iterator is invalid afterwards.
    const std::vector<int32_t>& losers = aLost ? duel->sideA : duel->sideB;
    const std::vector<int32_t>& winners = aLost ? duel->sideB : duel->sideA;
    Bytes b(60, 0);
    b[8] = 0;
    // Each side is represented by its first member. If that player is unknown, its id is still
    // sent and the name stays blank.
    const SocialPlayer* w = player(winners.front());
    const SocialPlayer* l = player(losers.front());
    socialPut32(b, 12, winners.front());
    if (w) socialPutText(b, 16, 20, w->name);
    socialPut32(b, 36, losers.front());
    if (l) socialPutText(b, 40, 20, l->name);
    std::vector<SocialDelivery> out;
    // Both sides receive the same bytes; winner and loser are told apart by the ids at 12 and 36.
    for (int32_t to : duel->sideA) out.push_back({to, frameBytes(4, 43, b)});
    for (int32_t to : duel->sideB) out.push_back({to, frameBytes(4, 43, b)});
    duels_.erase(duel);
    return out;
}

std::vector<SocialDelivery> PeerSocial::duelInfo(SocialPlayer& from, int32_t other) {
    // 236 bytes are the 12-byte head and eight records of 28. A ninth member would not fit, so the
    // loop stops at eight.
    Bytes b = socialHead(236, from.id);
    const SocialPlayer* target = player(other);
    if (!target) {
        b[9] = 0;
        return {{from.id, frameBytes(4, 48, b)}};
    }
    b[8] = 1;
    const std::vector<int32_t> side = sideOf(other);
    for (size_t i = 0; i < side.size() && i < 8; ++i) {
        const SocialPlayer* m = player(side[i]);
        // A member without a player entry leaves its 28 bytes zero, and those after it keep their
        // positions.
        if (!m) continue;
        const size_t at = 12 + 28 * i;
        socialPut32(b, at, m->id);
        socialPut16(b, at + 4, m->level);
        socialPut16(b, at + 6, m->job);
        socialPutText(b, at + 8, 20, m->name);
    }
    return {{from.id, frameBytes(4, 48, b)}};
}

std::vector<SocialDelivery> PeerSocial::friendEdit(SocialPlayer& from, const Bytes& payload) {
    const uint8_t kind = payload[0];
    const std::string name = socialName(payload, 2, 17);
    // The low bit picks the list and the next one the action: 0 adds a friend, 1 adds a block, 2
    // removes a friend, 3 removes a block. Higher kinds change nothing and get result 0.
    std::vector<std::string>& list = (kind & 1) ? from.blocks : from.friends;
    Bytes b = socialHead(32, from.id);
    b[10] = kind;
    socialPutText(b, 12, 17, name);
    if (kind <= 1) {
        // An empty string marks a free position. A name that is empty or already listed, or a list
        // without a free position, leaves the result at 0.
        auto free = std::find(list.begin(), list.end(), std::string());
        if (!name.empty() && free != list.end() && std::find(list.begin(), list.end(), name) == list.end()) {
            *free = name;
            b[8] = 1;
            b[11] = static_cast<uint8_t>(free - list.begin());
        }
    } else if (kind <= 3) {
        auto at = std::find(list.begin(), list.end(), name);
        if (!name.empty() && at != list.end()) {
            // Cleared in place rather than erased, so the other names keep the positions the
            // client was told in byte 11.
            at->clear();
            b[8] = 1;
            b[11] = static_cast<uint8_t>(at - list.begin());
        }
    }
    return {{from.id, frameBytes(4, 49, b)}};
}

std::vector<SocialDelivery> PeerSocial::editLists(int32_t id,
                                                  const std::vector<std::pair<uint8_t, std::string>>& edits) {
    SocialPlayer* p = find(id);
    if (!p) return {};
    std::vector<SocialDelivery> out;
    for (const auto& [kind, name] : edits) {
        // Builds the same 19-byte payload a client would send, so both ways share friendEdit's
        // checks. Names are cut to 17 bytes here as well.
        Bytes request(19, 0);
        request[0] = kind;
        socialPutText(request, 2, 17, name);
        for (SocialDelivery& d : friendEdit(*p, request)) out.push_back(std::move(d));
    }
    return out;
}

std::vector<SocialDelivery> PeerSocial::npcRequest(SocialPlayer& from, const Bytes& payload) {
    const uint8_t kind = payload[0];
    const int32_t value = socialGet32(payload, 4);
    if (kind <= 1) {
        Bytes b = socialHead(20, from.id);
        b[8] = 1;
        b[10] = kind;
        socialPut32(b, 12, value);
        // A job makes the rank 1, a faction 2 with it.
        if (kind == 0) {
            from.job = static_cast<int16_t>(value);
            // The maximum keeps a rank of 2 from falling back to 1 when the job is set again.
            from.jobRank = std::max<uint8_t>(from.jobRank, 1);
        }
        if (kind == 1) {
            from.faction = static_cast<uint8_t>(value);
            from.jobRank = 2;
        }
        // A job's quest record follows the answer, which gives the class its title needs. A faction's
        // comes first: the answer sets the faction, and the record tells the faction joined only to a
        // player still without one.
        std::vector<SocialDelivery> out{{from.id, frameBytes(4, 28, b)}};
        // Called after job, rank and faction are set, since it works on the player as changed.
        // Only the order of the frames differs between the two kinds, not the order of the work.
        std::vector<SocialDelivery> record = joinUpdate(from);
        out.insert(kind == 1 ? out.begin() : out.end(), record.begin(), record.end());
        return out;
    }
    // The remaining kinds concern quests, and only they use the second number at byte 8.
    return questRequest(from, kind, value, socialGet32(payload, 8));
}

// A monster of 0 gives the experience without counting towards any quest.
std::vector<SocialDelivery> PeerSocial::onKill(int32_t id, int32_t experience, int32_t monster) {
    SocialPlayer* p = find(id);
    if (!p) return {};
    std::vector<SocialDelivery> out = gainExperience(*p, experience);
    // The quest records carry the player's experience: counted after the gain, they tell the client
    // the experience the kill left, not the one before it.
    if (monster != 0)
        for (SocialDelivery& d : countTargets(*p, false, monster, 1)) out.push_back(std::move(d));
    return out;
}

std::vector<SocialDelivery> PeerSocial::gainExperience(SocialPlayer& player, int32_t experience) {
    SocialPlayer* p = &player;
    const int32_t id = p->id;
    std::vector<SocialDelivery> out;
    Bytes gain = socialHead(12, id);
    socialPut32(gain, 8, experience);
    out.push_back({id, frameBytes(5, 11, gain)});
    // A sum past either end of int32 stays at that end rather than wrapping.
    const int64_t sum = static_cast<int64_t>(p->experience) + experience;
    // The lower bound is 0, so a loss greater than what the player has leaves 0, not a negative
    // amount. The sum is taken in 64 bits so that it cannot overflow before it is clamped.
    p->experience = static_cast<int32_t>(std::clamp<int64_t>(sum, 0, INT32_MAX));
    if (p->experience < STAGE_EXPERIENCE) return out;
    // What exceeds the threshold is dropped, and one call moves the player by at most one stage or
    // level, however large the gain.
    p->experience = 0;
    // The stage counts from 0 up to and including STAGES_PER_LEVEL, and the level rises on the
    // fill after that. From stage 0 a level therefore takes STAGES_PER_LEVEL + 1 fills.
    if (p->stage < STAGES_PER_LEVEL) {
        ++p->stage;
        return out;
    }
    // The highest level keeps its full stage counter.
    if (p->level == UINT8_MAX) {
        // The level is a single byte, so raising 255 would wrap to 0; returning here prevents
        // that.
        p->stage = STAGES_PER_LEVEL;
        return out;
    }
    p->stage = 0;
    ++p->level;
    p->statPoints = static_cast<int16_t>(p->statPoints + STAT_POINTS_PER_LEVEL);
    p->skillPoints = static_cast<int16_t>(p->skillPoints + SKILL_POINTS_PER_LEVEL);
    // A new level fills both pools; the game peer's rules keep what this frame says.
    p->outer = p->maxOuter;
    p->inner = p->maxInner;
    Bytes up = socialHead(20, id);
    up[8] = p->level;
    socialPut16(up, 10, p->statPoints);
    socialPut16(up, 12, p->skillPoints);
    socialPut16(up, 14, p->outer);
    socialPut16(up, 16, p->inner);
    // Everybody online gets the level-up, whereas the gain above and the new skill below go to the
    // player alone.
    for (int32_t to : everyone()) out.push_back({to, frameBytes(5, 32, up)});
    auto skill = levelSkills_.find(p->level);
    if (skill != levelSkills_.end()) {
        // The level's skill takes the first free slot. If all 50 are in use, it is not learned and
        // no frame is sent.
        for (uint8_t i = 0; i < 50; ++i) {
            if (p->learned[i] != 0) continue;
            p->learned[i] = skill->second;
            Bytes entry = socialHead(20, id);
            entry[8] = i;
            socialPut32(entry, 12, skill->second);
            out.push_back({id, frameBytes(5, 33, entry)});
            break;
        }
    }
    return out;
}

}  // namespace TestServer
