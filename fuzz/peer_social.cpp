// The test peer's social and progress rules under any order of requests of any length from three
// players (and from nobody known), kills worth any experience, falls, and players leaving and coming
// back: nothing may read past a request, every frame's length field must match its bytes, every
// answer must go to a known player, and no party may hold more than eight members.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "peer_fuzz.h"
#include "tools/testserver/peersocial.h"

namespace {

void checkPeerSocialFrames(const TestServer::PeerSocial& social,
                           const std::vector<TestServer::SocialDelivery>& out) {
    for (const TestServer::SocialDelivery& d : out) {
        checkPeerFrameLength(d.frame);
        if (social.player(d.to) == nullptr) std::abort();
    }
    for (int32_t id = 1; id <= 3; ++id) {
        const TestServer::SocialParty* party = social.partyOf(id);
        if (party && (party->members.empty() || party->members.size() > 8)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    using namespace TestServer;
    PeerSocial social;
    social.setSkillCost(4444, 2);
    social.setLevelSkill(2, 4444);
    const char* names[] = {"Ara", "Bom", "Chan"};
    for (int32_t id = 1; id <= 3; ++id) social.enter(id, names[id - 1], 1, 0);
    // The operation byte: 0-63 a request of that type; the player byte: 0 is nobody known.
    PeerFuzzSteps steps(input, size, true);
    PeerFuzzStep step;
    while (steps.next(step)) {
        const uint8_t op = step.op;
        const int32_t from = step.from % 4;
        const Bytes& payload = step.payload;
        int32_t value = 0;
        if (payload.size() >= 4) std::memcpy(&value, payload.data(), 4);
        std::vector<SocialDelivery> out;
        if (op < 64) {
            out = social.onRequest(from, op, payload);
        } else if (op < 128) {
            out = social.onKill(from, value);
        } else if (op < 192) {
            out = social.onDefeat(from);
        } else if (op < 224) {
            out = social.leaveWorld(from);
        } else if (from != 0) {
            social.enter(from, names[from - 1], static_cast<uint8_t>(value),
                         static_cast<int16_t>(value >> 8));
        }
        checkPeerSocialFrames(social, out);
    }
    return 0;
}
