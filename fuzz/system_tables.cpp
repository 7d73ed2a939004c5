// The help and emote tables as the help and emote windows read them, over arbitrary bytes: the first
// two bytes give the help table's length, the rest is the emote table. Every shown help line is
// within its 64 bytes and holds no "#"; every shortcut row sits at its own button id, once.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "imbrel/data/smalltables.h"
#include "imbrel/data/tablecore.h"
#include "imbrel/screen/emoticonpanel.h"
#include "imbrel/screen/helppanel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 2) return 0;
    size_t helpSize = static_cast<size_t>(input[0] | input[1] << 8);
    if (helpSize > size - 2) helpSize = size - 2;
    const std::vector<uint8_t> help(input + 2, input + 2 + helpSize);
    const std::vector<uint8_t> emotes(input + 2 + helpSize, input + size);
    setTableFileSource([&](const std::string& path, std::vector<uint8_t>& bytes) {
        bytes = path == "help" ? help : emotes;
        return true;
    });
    loadHelpTable("help");
    loadEmoticonTable("emotes");

    for (size_t at = 0; at + HelpData::RECORD_SIZE <= help.size(); at += HelpData::RECORD_SIZE) {
        const HelpData record(help.data() + at);
        for (const HelpPageLine& line : helpPageLines(record)) {
            if (!line.shown) continue;
            if (line.text.empty() || line.text.size() > HelpData::LINE_SIZE) std::abort();
            if (line.text.find('#') != std::string::npos) std::abort();
        }
    }
    if (helpIndex().size() > HelpData::INDEX_MAX) std::abort();
    if (countListedTopics() < static_cast<int>(helpIndex().size())) std::abort();

    const EmoteLayout layout = layoutEmoticonTable();
    for (size_t row = 0; row < layout.rows.size(); ++row) {
        const EmoticonAssist* e = layout.rows[row];
        if (e && (e->category() != 0 || e->button() != static_cast<int32_t>(row))) std::abort();
    }
    for (const EmoticonAssist* e : layout.skipped) {
        if (e->category() != 0) std::abort();
        const int32_t button = e->button();
        if (button >= 0 && button < EmoticonPanel::ROWS &&
            layout.rows[static_cast<size_t>(button)] == nullptr)
            std::abort();
    }
    for (const EmoticonAssist* e : layout.emotes)
        if (e->category() != 1) std::abort();

    clearHelpTable();
    clearEmoticonTable();
    setTableFileSource(nullptr);
    return 0;
}
