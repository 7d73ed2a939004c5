// The login server's answers over arbitrary bytes: the server list, the address text and the ip.txt
// word. A list is whole or refused, and no text outgrows its limit.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "imbrel/screen/loginexchange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<ServerListEntry> entries;
    const int count = parseServerListAnswer(data, size, entries);
    if (count == SERVER_LIST_FAILED && !entries.empty()) std::abort();
    if (count != SERVER_LIST_FAILED) {
        if (count < 0 || count > SERVER_LIST_MAX || entries.size() != static_cast<size_t>(count))
            std::abort();
        if (2 + entries.size() * SERVER_ENTRY_SIZE > size) std::abort();
        for (const ServerListEntry& e : entries) serverStatusText(e);
    }
    if (parseServerAddress(data, size).size() > SERVER_ADDRESS_SIZE) std::abort();
    if (ipFileAddress(std::string(reinterpret_cast<const char*>(data), size)).size() > IP_FILE_WORD_MAX)
        std::abort();
    return 0;
}
