// The test peer's fighting rules under skill requests of any length and count, from two players
// whose rules share the monsters, with revivals and respawns between them: nothing may read past a
// request, every frame's length field must match its bytes, a target list holds the entries its count byte
// says, 30 at most, and no pool or monster's energy goes below zero.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "peer_fuzz.h"
#include "tools/testserver/peercombat.h"

namespace {

void checkPeerCombatSteps(const std::vector<TestServer::Step>& steps) {
    for (const TestServer::Step& s : steps) {
        if (s.kind != TestServer::Step::SEND) continue;
        checkPeerFrameLength(s.bytes);
        const bool action = s.bytes[4] == 5 && s.bytes[5] == 0 && s.bytes[6] == 52 && s.bytes[7] == 0;
        if (action && (s.bytes.size() != 8 + 20 + 20u * s.bytes[8 + 19] || s.bytes[8 + 19] > 30))
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    using namespace TestServer;
    PeerCombat first;
    PeerSkill buff;
    buff.id = 900;
    buff.costOuter = 7;
    buff.buffState = 3;
    buff.damage = 40;
    first.addSkill(buff);
    for (int32_t id = 1; id <= 3; ++id) {
        PeerFighter& m = first.monster(id);
        m.outer = m.maxOuter = static_cast<int16_t>(30 * id);
        m.castEvery = id - 1;
        m.strikeDamage = 35;
        m.tameable = id == 2;
    }
    PeerCombat second = first;
    first.setPlayer(1000, 100, 50, 0.0f, 0.0f);
    second.setPlayer(1010, 60, 20, 5.0f, 5.0f);
    Bytes skills(400, 0);
    std::memcpy(skills.data(), &buff.id, 4);
    first.setLearnedSkills(skills);
    second.setLearnedSkills(Bytes(input, input + (size < 400 ? size : 400)));
    auto now = PeerCombat::Clock::now();
    // Steps without a sender: the operation's lowest bit picks the player.
    PeerFuzzSteps steps(input, size, false);
    PeerFuzzStep step;
    while (steps.next(step)) {
        const uint8_t op = step.op;
        const Bytes& payload = step.payload;
        PeerCombat& rules = op & 1 ? second : first;
        std::vector<Step> seen;
        switch ((op >> 1) % 4) {
            case 0:
            case 1:
                checkPeerCombatSteps(rules.onUseSkill(payload, &seen));
                checkPeerCombatSteps(seen);
                break;
            case 2:
                checkPeerCombatSteps(rules.onRevive());
                break;
            default:
                now += std::chrono::milliseconds(PeerCombat::RESPAWN_MS / 2);
                rules.respawnDue(now);
                break;
        }
        if (rules.player().outer < 0 || rules.player().inner < 0) std::abort();
        for (const auto& [id, m] : rules.monsters())
            if (m.outer < 0) std::abort();
    }
    return 0;
}
