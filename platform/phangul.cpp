/*
 * Composes Korean syllables from letter keys with libhangul and looks up Hanja for a given text.
 * process() feeds the input context and gathers what each key completed in a buffer that
 * takeCommit() empties, while preedit() shows the part still open and flush() ends it. The context
 * returns UCS-4 text, which passes through UTF-8 into CP949 before a caller sees it. Without a
 * context nothing is composed and the composition reads as empty.
 */
#include "platform/phangul.h"

#include <SDL.h>
#include <hangul.h>

#include <mutex>

#include "platform/pcodepage.h"

namespace Platform {

namespace {

// Encodes one code point: U+AC00 becomes EA B0 80. Values from 0x110000 up add nothing.
void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Reads up to the terminating zero; a null pointer gives an empty text.
std::string toCp949(const ucschar* s) {
    std::string utf8;
    for (; s && *s; ++s) appendUtf8(utf8, *s);
    return utf8ToCp949(utf8);
}

}  // namespace

struct HangulComposer::Impl {
    HangulInputContext* context = nullptr;
    std::string commit;
};

HangulComposer::HangulComposer() : impl_(new Impl) {
    impl_->context = hangul_ic_new("2");
}

HangulComposer::~HangulComposer() {
    if (impl_->context) hangul_ic_delete(impl_->context);
    delete impl_;
}

bool HangulComposer::isJamoKey(int ascii) {
    return (ascii >= 'a' && ascii <= 'z') || (ascii >= 'A' && ascii <= 'Z');
}

bool HangulComposer::process(int ascii) {
    if (!impl_->context || !isJamoKey(ascii)) return false;
    hangul_ic_process(impl_->context, ascii);
    // Appended because the context's commit string covers only the latest key; several keys may be
    // fed before takeCommit() without losing text.
    impl_->commit += toCp949(hangul_ic_get_commit_string(impl_->context));
    return true;
}

std::string HangulComposer::takeCommit() {
    std::string out;
    out.swap(impl_->commit);
    return out;
}

std::string HangulComposer::preedit() const {
    if (!impl_->context) return std::string();
    return toCp949(hangul_ic_get_preedit_string(impl_->context));
}

std::string HangulComposer::flush() {
    if (!impl_->context) return std::string();
    // Text still waiting in `commit` is not part of this result, so takeCommit() has to come first
    // to keep the typed order.
    return toCp949(hangul_ic_flush(impl_->context));
}

bool HangulComposer::backspace() {
    return impl_->context && hangul_ic_backspace(impl_->context);
}

bool HangulComposer::isEmpty() const {
    return !impl_->context || hangul_ic_is_empty(impl_->context);
}

void HangulComposer::reset() {
    if (impl_->context) hangul_ic_reset(impl_->context);
    impl_->commit.clear();
}

std::vector<std::string> HangulComposer::hanjaCandidates(const std::string& cp949, size_t maximum) {
    std::vector<std::string> out;
    // The dictionary is large: loaded once, on the first request.
    static HanjaTable* table = hanja_table_load(nullptr);
    if (!table || cp949.empty() || maximum == 0) return out;
    std::string key = cp949ToUtf8(cp949);
    HanjaList* list = hanja_table_match_exact(table, key.c_str());
    if (!list) return out;
    int n = hanja_list_get_size(list);
    // The limit counts accepted candidates, so entries skipped below do not use it up.
    for (int i = 0; i < n && out.size() < maximum; ++i) {
        const char* value = hanja_list_get_nth_value(list, static_cast<unsigned>(i));
        if (!value) continue;
        std::string c = utf8ToCp949(value);
        // A reading that CP949 lacks converts to nothing (or to a part): left out.
        if (c.empty() || cp949ToUtf8(c) != value) continue;
        bool seen = false;
        // Repeated candidates are dropped, and the first keeps its place.
        for (const auto& s : out) seen = seen || s == c;
        if (!seen) out.push_back(c);
    }
    // `value` points into the list's entries, so the list is freed only after the loop.
    hanja_list_delete(list);
    return out;
}

void stopSystemTextInput() {
    SDL_StopTextInput();
}

}  // namespace Platform
