// Runs every script and text reader over arbitrary bytes until the text is used up. The first byte
// picks buffer sizes and keys, so the fuzzer also reaches the short-buffer and key-mismatch paths.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vantrel/io/vfile.h"
#include "vantrel/io/vscript.h"

// Reads the same text in three passes: a keyed config reader, a line reader and a disk file opened
// on memory. In the first pass the picking byte and the round number choose key, reader and sizes,
// so an input replays the same calls each time. The keyed and the disk pass abort once their
// rounds exceed the text's length by more than two, which turns a reader that stops advancing into
// a crash instead of a hang.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 1) return 0;
    uint8_t pick = input[0];
    const uint8_t* text = input + 1;
    uint32_t length = static_cast<uint32_t>(size - 1);
    static const char* const KEYS[] = {nullptr, "key", "a", "#", ""};

    Vantrel::ConfigScriptFile config;
    if (!config.openMemory(text, length)) std::abort();
    for (uint32_t round = 0; !config.atEnd(); ++round) {
        if (round > length + 2) std::abort();  // every reader consumes a line or reaches the end
        // Key and reader both step by one each round, and 5 and 6 share no factor, so 30 rounds
        // meet every pairing. A pick of 7 starts with key "a" (7 % 5 = 2) and readFloat (7 / 5 =
        // 1).
        const char* key = KEYS[(pick + round) % 5];
        int ints[4] = {};
        float floats[3] = {};
        char slots[3][7];
        switch ((pick / 5 + round) % 6) {
            case 0:
                config.readInt(key, ints, 1 + round % 6);
                break;
            case 1:
                config.readFloat(key, floats, 4);
                break;
            case 2:
                config.readInts(key, ints, 1 + round % 4, 4);
                break;
            case 3:
                config.readFloats(key, floats, 4, 3);
                break;
            case 4:
                config.readStrings(key, &slots[0][0], 7, 3, round % 2 ? '"' : ',');
                break;
            default: {
                char line[16];
                // Capacity runs from 1 to 16 and so fits the array. Pick 3 in round 5 gives 9,
                // room for 8 characters and the terminator.
                uint32_t capacity = 1 + (pick + round) % 16;
                if (config.readLine(line, capacity) && std::strlen(line) >= capacity) std::abort();
                break;
            }
        }
    }

    Vantrel::ScriptFile lines;
    lines.openMemory(text, length);
    if (length > 0) {
        // The input has no terminator, so the string supplies one for the C-string calls.
        std::string probe(reinterpret_cast<const char*>(text), length < 8 ? length : 8);
        lines.countLines(probe.c_str());
        config.findText(probe.c_str());
    }
    char buffer[512];
    while (lines.readLine(buffer, sizeof buffer)) {
        if (std::strlen(buffer) >= sizeof buffer) std::abort();
    }

    // The file layer's text readers over the same bytes.
    Vantrel::DiskFile file;
    file.openMemory(text, length, (pick & 1) ? Vantrel::FILE_READ | Vantrel::FILE_TEXT : Vantrel::FILE_READ);
    Tovask::StringBuffer s;
    char small[8];
    for (uint32_t round = 0; !file.eof(); ++round) {
        if (round > length + 2) std::abort();
        int32_t v;
        float f;
        switch (round % 4) {
            case 0:
                file.readInt(v);
                break;
            case 1:
                file.readFloat(f);
                break;
            case 2:
                file.readString(s);
                break;
            default:
                file.readString(small, sizeof small);
                break;
        }
    }
    return 0;
}
