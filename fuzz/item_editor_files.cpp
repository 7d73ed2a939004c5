// The item graphics editor's readers over arbitrary bytes: the file records, and the keyed-record and
// quoted-string readers taking turns over the same text, as a script of both would be read.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "imbrel/tools/itemrecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    const std::vector<ItemDisplayRecord> records = readItemDisplayRecords(input, size, 64);
    if (records.size() > size / ItemDisplayRecord::FILE_SIZE || records.size() > 64) std::abort();
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].index != static_cast<int32_t>(i)) std::abort();

    ItemTextCursor in{std::string_view(reinterpret_cast<const char*>(input), size)};
    // A small buffer with a guard byte behind it: the reader must stop before the guard.
    char buffer[9];
    while (in.position < in.text.size()) {
        const size_t before = in.position;
        ItemDisplayRecord record;
        const bool keyed = readKeyedRecord(in, record);
        buffer[8] = 0x5A;
        const bool quoted = readQuotedString(in, buffer, 8);
        if (buffer[8] != 0x5A || in.position > in.text.size()) std::abort();
        if (quoted && std::char_traits<char>::length(buffer) > 7) std::abort();
        // An "N" before a quote is left in place: step over it as a caller reading words would.
        if (in.position == before) {
            if (keyed) std::abort();  // nine pairs always take text
            ++in.position;
        }
    }
    return 0;
}
