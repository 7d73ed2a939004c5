// The client's own message box breaking any text (an archive's complaint, a server's reason) into
// lines: never more lines than asked for, and no line wider than the box unless it is one character
// or the cut's dots alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/messagewindow.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int maxWidth = data[0] * 4;
    const size_t maxLines = data[1] % 40;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    // Widths of 0 to 24 pixels by the character, as a face's advances vary.
    const auto advance = [](char32_t c) { return static_cast<int>((c * 7u) % 25u); };
    const std::vector<std::u32string> lines = Platform::wrapBoxText(text, maxWidth, maxLines, advance);
    if (lines.size() > maxLines) std::abort();
    for (const std::u32string& line : lines) {
        int width = 0;
        for (char32_t c : line) width += advance(c);
        if (width > maxWidth && line.size() > 1 && line != U"...") std::abort();
    }
    return 0;
}
