// The test peer's item check and answer over world-entry blocks and requests as they may arrive:
// blocks of any length, the content's item and NPC tables as any bytes, any request type and payload, a trade
// partner of its own (which stalls are visited at too), answers with their indexes past their arrays. Nothing
// may read outside a block or a payload, every fault must be the one the check returned, a legal request is
// applied and answered, and news goes only to the one partner there is.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/testserver/peeritems.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    using namespace TestServer;
    if (size < 4) return 0;
    // Byte 0 and 1: the lengths of the bag and storage blocks (x 8); the rest is blocks, then requests
    // of a type byte, a length byte and the payload.
    size_t at = 2;
    auto take = [&](size_t n) {
        n = n < size - at ? n : size - at;
        Bytes out(input + at, input + at + n);
        at += n;
        return out;
    };
    DemoCharacter character;
    character.info = take(CHAR_INFO_BYTES / 8);
    character.worldBlocks = {
        {"bag", take(input[0] * 8u)}, {"stored", take(input[1] * 8u)}, {"money", take(4)}};
    // The whole input as the content's item and NPC tables, too.
    PeerItems tables;
    const Bytes whole(input, input + size);
    std::string tableError;
    if (!loadPeerItemTables(tables, whole, whole, &tableError) && tableError.empty()) std::abort();
    // And as the product text over that item table: a refusal always says why.
    tableError.clear();
    if (!loadPeerProducts(tables, whole, whole, &tableError) && tableError.empty()) std::abort();
    // The NPC rows' function kinds: at most one for each whole 852-byte record.
    if (peerNpcKinds(whole).size() > size / 852) std::abort();
    PeerItems peer;
    for (int32_t id = 0; id < 8; ++id)
        peer.setItem(id, {uint8_t(id % 4), uint8_t(id / 2), id % 2 == 0, id != 3, uint8_t(id + 6), true, id});
    peer.load(character);
    PeerItems partner;
    partner.load(character);
    peer.setTradePartner(&partner, 5);
    peer.setUpgrade(0, 1, static_cast<uint8_t>(input[1] % 3));
    peer.setProduct(input[0] % 4, input[1] % 8);
    while (at + 2 <= size) {
        Request request;
        request.group = 2;
        // The top bit asks for the answer with its indexes past their arrays.
        request.type = input[at] & 0x7F;
        if (input[at] & 0x80) peer.outOfRangeNext(request.type);
        request.name = "request";
        const size_t length = input[at + 1];
        at += 2;
        request.payload = take(length);
        const size_t before = peer.faults().size();
        const std::string fault = peer.check(request);
        if (fault.empty() != (peer.faults().size() == before)) std::abort();
        for (const Bytes& frame : peer.answer(request, !fault.empty()))
            if (frame.size() < 8) std::abort();
        const PeerItemNews news = peer.takeNews();
        for (const auto& [to, frame] : news.toPlayers)
            if ((to != 5 && to != 0) || frame.size() < 8) std::abort();
        peer.partnerOffer(request.type % 41, request.payload.empty() ? 0 : request.payload[0], 1, 0, 0);
    }
    return 0;
}
