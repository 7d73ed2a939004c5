// The word filter over an arbitrary list file and an arbitrary chat line: the input is split at its
// first NUL into the list and the text; the first byte also picks the filter's limit.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vantrel/gui/vcursefilter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 1) return 0;
    const char* bytes = reinterpret_cast<const char*>(input);
    const void* nul = std::memchr(bytes, 0, size);
    const size_t listSize = nul ? static_cast<size_t>(static_cast<const char*>(nul) - bytes) : size;
    std::string text =
        listSize < size ? std::string(bytes + listSize + 1, size - listSize - 1) : std::string();
    text = text.c_str();  // up to its own NUL

    Vantrel::CurseFilter& filter = Vantrel::CurseFilter::instance();
    filter.loadFromMemory(bytes, listSize);
    if (filter.listSize() >= Vantrel::CurseFilter::BUFFER_SIZE) std::abort();
    if (std::strlen(filter.list()) != filter.listSize()) std::abort();
    filter.contains(text.c_str());

    const size_t limit = 1 + static_cast<uint8_t>(input[0]) % 128;
    std::vector<char> buffer(std::max(limit, text.size() + 1));
    std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
    filter.filter(buffer.data(), limit);
    const size_t out = std::strlen(buffer.data());
    if (out >= std::max(limit, text.size() + 1)) std::abort();
    return 0;
}
