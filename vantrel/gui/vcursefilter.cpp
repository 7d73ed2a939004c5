/*
 * Holds a word list as one fixed text buffer and checks or rewrites text against it. Loading drops
 * comment lines and lines without a word, so the buffer is a plain run of entries, one a line.
 * contains and filter walk that buffer from the start on each call and search a copy of the text
 * from which strip has taken the punctuation. Nothing here locks the shared buffer, so a load must
 * not overlap a search.
 */
#include "vantrel/gui/vcursefilter.h"

#include <cstring>
#include <vector>

#include "platform/pcodepage.h"
#include "tovask/tlog.h"
#include "tovask/tstring.h"
#include "vantrel/io/vvfs.h"

namespace Vantrel {

namespace {}  // namespace

CurseFilter& CurseFilter::instance() {
    static CurseFilter filter;
    return filter;
}

CurseFilter::CurseFilter() {
    clear();
}

void CurseFilter::clear() {
    std::memset(buffer_, 0, sizeof buffer_);
    used_ = 0;
}

bool CurseFilter::load() {
    uint32_t size = 0;
    ArchiveBytes bytes = CVFSManager::instance().readOwned(FILE_NAME, &size);
    if (!bytes) {
        clear();
        return true;
    }
    return loadFromMemory(reinterpret_cast<const char*>(bytes.get()), size);
}

bool CurseFilter::loadFromMemory(const char* bytes, size_t size) {
    clear();
    size_t pos = 0;
    while (pos < size) {
        size_t end = pos;
        while (end < size && bytes[end] != '\n') ++end;
        size_t length = end - pos;
        // Without this a file with CRLF line ends would carry the CR into its replacements.
        if (length > 0 && bytes[pos + length - 1] == '\r') --length;
        if (length > LINE_LIMIT)
            length = Platform::cp949CutAt(std::string_view(bytes + pos, length), LINE_LIMIT);
        std::string_view line(bytes + pos, length);
        pos = end + 1;
        if (line.empty() || line[0] == '$' || line[0] == ';') continue;
        // A line with nothing before its tab would be a word that every text contains.
        char word[LINE_LIMIT + 1];
        // nextToken needs terminated text, and line is only a view into the loaded bytes.
        std::string copy(line);
        nextToken(copy.c_str(), "\t", word, sizeof word);
        if (word[0] == '\0') {
            Tovask::logWrite("CurseFilter", Tovask::LOG_WARNING,
                             "CurseFilter::load() skipped a line without a word\n", -1);
            continue;
        }
        if (used_ + 1 >= BUFFER_SIZE) break;
        append(line.data(), line.size());
        // append sets used_ to the last byte once an entry reaches the end; the entries after it
        // are dropped and the load still returns true.
        if (used_ + 1 >= BUFFER_SIZE) break;
    }
    return true;
}

void CurseFilter::append(const char* line, size_t length) {
    // The line and its LF while they fit; the line that reaches the end is cut so that the last
    // byte of the buffer stays its terminator.
    size_t room = BUFFER_SIZE - 1 - used_;
    // With used_ at 32760 the room is 7: a 6-byte line and its LF fit exactly, a 7-byte line takes
    // the other branch and loses its LF.
    if (length + 1 <= room) {
        std::memcpy(buffer_ + used_, line, length);
        used_ += length;
        buffer_[used_++] = '\n';
    } else {
        size_t cut = Platform::cp949CutAt(std::string_view(line, length), room);
        std::memcpy(buffer_ + used_, line, cut);
        used_ += cut;
        used_ = BUFFER_SIZE - 1;
    }
    buffer_[used_] = '\0';
}

std::string CurseFilter::strip(const char* source, const char* set) {
    std::string out;
    if (!source) return out;
    std::string_view text(source);
    size_t i = 0;
    while (i < text.size()) {
        size_t n = Platform::cp949CharLength(text, i);
        if (n == 2 || std::strchr(set, text[i]) == nullptr) out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

const char* CurseFilter::nextToken(const char* position, const char* delimiters, char* destination,
                                   size_t capacity) {
    while (*position && std::strchr(delimiters, *position)) ++position;
    size_t n = 0;
    while (*position && !std::strchr(delimiters, *position)) {
        // The token is walked to its end even when destination is full, so the next call does not
        // resume inside it.
        if (n + 1 < capacity) destination[n++] = *position;
        ++position;
    }
    if (capacity > 0) destination[n] = '\0';
    return position;
}

size_t CurseFilter::findWord(const std::string& text, const std::string& word, size_t from) {
    if (word.empty()) return std::string::npos;
    size_t i = from;
    // A match starts only where at least two bytes are left, and never on a trail byte.
    while (i + 2 <= text.size()) {
        if (text.size() - i >= word.size() && text.compare(i, word.size(), word) == 0) return i;
        i += Platform::cp949CharLength(text, i);
    }
    return std::string::npos;
}

bool CurseFilter::contains(const char* text) const {
    if (!text) return false;
    // Only the text is stripped, not the list, so an entry such as "a_b" cannot match.
    std::string work = strip(text, PUNCTUATION);
    const char* line = buffer_;
    char entry[LINE_LIMIT + 1];
    char word[LINE_LIMIT + 1];
    while (*line) {
        line = nextToken(line, "\n", entry, sizeof entry);
        nextToken(entry, "\t", word, sizeof word);
        // The walk stops on the last entry's LF, so one more round runs with an empty word before
        // the NUL ends the loop.
        if (word[0] == '\0') continue;
        if (findWord(work, word, 0) != std::string::npos) return true;
    }
    return false;
}

char* CurseFilter::filter(char* text, size_t limit) const {
    // Text without a listed word comes back as it was, punctuation included.
    if (!text || limit == 0 || limit >= BUFFER_SIZE || !contains(text)) return text;
    std::string work = strip(text, PUNCTUATION);
    const char* line = buffer_;
    char entry[LINE_LIMIT + 1];
    char word[LINE_LIMIT + 1];
    char replacement[LINE_LIMIT + 1];
    while (*line) {
        line = nextToken(line, "\n", entry, sizeof entry);
        const char* rest = nextToken(entry, "\t", word, sizeof word);
        nextToken(rest, "\t", replacement, sizeof replacement);
        if (word[0] == '\0') continue;
        std::string w(word), r(replacement);
        size_t from = 0;
        for (size_t n; (n = findWord(work, w, from)) != std::string::npos;) {
            if (r.empty()) {
                text[0] = '\0';
                return text;
            }
            size_t after = work.size() - n - w.size();
            // With limit 10, an 8-byte text and a 3-byte word, a 5-byte replacement would make 10
            // bytes where 9 fit, so the word is erased instead.
            if (n + after + r.size() <= limit - 1) {
                work.replace(n, w.size(), r);
                // Past the replacement, so one that holds its own word cannot loop.
                from = n + r.size();
            } else {
                work.erase(n, w.size());
                // Searching on from the gap finds a word that the erasing has joined together, if
                // it starts there.
                from = n;
            }
        }
    }
    size_t keep = Platform::cp949CutAt(work, limit - 1);
    std::memcpy(text, work.data(), keep);
    text[keep] = '\0';
    return text;
}

}  // namespace Vantrel
