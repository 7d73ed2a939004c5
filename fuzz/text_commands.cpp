// The text-command table over arbitrary bytes: only whole records come in, one per number, every
// word within its field, and each word finds a record with that word and no higher number.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "imbrel/data/smalltables.h"
#include "imbrel/data/tablehooks.h"
#include "imbrel/data/textcommands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    fillTextCommandTable(input, size);
    if (textCommandCount() > size / TextCommandData::RECORD_SIZE) std::abort();
    const TextCommandRecords* installed = textCommandRecords();
    if (!installed) std::abort();
    size_t visited = 0;
    int64_t previous = INT64_MIN;
    installed->forEachInIdOrder([&](const uint8_t* raw) {
        TextCommandData record(raw);
        if (record.number() <= previous) std::abort();
        previous = record.number();
        if (record.word().size() > TextCommandData::WORD_SIZE) std::abort();
        const TextCommandData* found = findTextCommand(record.word());
        if (!found || found->word() != record.word() || found->number() > record.number()) std::abort();
        if (findTextCommandByNumber(record.number())->raw() != raw) std::abort();
        ++visited;
        return true;
    });
    if (visited != textCommandCount()) std::abort();
    for (int32_t key : {0, 1, 44, 255, 300, -1}) {
        const uint8_t* hit = findTextCommandByLinkKey(key);
        if (hit && TextCommandData(hit).linkKey() != static_cast<uint8_t>(key)) std::abort();
    }
    clearTextCommandTable();
    return 0;
}
