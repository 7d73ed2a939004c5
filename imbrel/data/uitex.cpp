/*
 * Parses a brace-structured word list into a map from id to texture entry, and edits that map at
 * run time. parse and add both build entries through insert and loadTexture, while remove hands
 * textures back to the cache. The cache is whatever setUiTextureCache stored last, so it has to be
 * set before load or add, or the entries keep null textures.
 */
#include "imbrel/data/uitex.h"

#include <atomic>
#include <cctype>
#include <string_view>
#include <vector>

#include "imbrel/data/tablecore.h"
#include "tovask/terrorlog.h"
#include "tovask/tstring.h"

namespace {

std::atomic<UiTextureCache*> textureCache{nullptr};

// Hands out the words of the file; a word starting with "#" and the rest of its line are passed over.
class WordReader {
public:
    WordReader(const char* text, size_t size) : text_(text), size_(size) {}
    // The view points into the caller's text, which must outlive it. "#" counts only as a word's
    // first character: a#b is one ordinary word. Quotes do not group words, so a path must hold no
    // white space.
    bool next(std::string_view& word) {
        for (;;) {
            while (pos_ < size_ && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
            if (pos_ >= size_) return false;
            size_t start = pos_;
            while (pos_ < size_ && !std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
            if (text_[start] == '#') {
                while (pos_ < size_ && text_[pos_] != '\n') ++pos_;
                continue;
            }
            word = std::string_view(text_ + start, pos_ - start);
            return true;
        }
    }

private:
    const char* text_;
    size_t size_;
    size_t pos_ = 0;
};

// The second test checks for empty again because a lone quote is already used up by the first.
std::string unquote(std::string_view word) {
    if (!word.empty() && word.front() == '"') word.remove_prefix(1);
    if (!word.empty() && word.back() == '"') word.remove_suffix(1);
    return std::string(word);
}

}  // namespace

void setUiTextureCache(UiTextureCache* cache) {
    textureCache.store(cache);
}

UITexCollector& UITexCollector::instance() {
    static UITexCollector collector;
    return collector;
}

bool UITexCollector::load(const std::string& fileName) {
    std::vector<uint8_t> bytes;
    if (!readTableFile(fileName, bytes)) return false;
    return parse(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Null means the id was already present: emplace keeps the old entry and the new one is destroyed.
// The map is made on first use, so lookUp can tell an unloaded table by its null pointer.
UiTexEntry* UITexCollector::insert(int32_t id, int32_t count) {
    if (!table_) table_ = std::make_unique<std::map<int32_t, std::unique_ptr<UiTexEntry>>>();
    auto entry = std::make_unique<UiTexEntry>();
    entry->id = id;
    entry->count = count;
    auto [it, inserted] = table_->emplace(id, std::move(entry));
    return inserted ? it->second.get() : nullptr;
}

UiTexture* UITexCollector::loadTexture(const std::string& path, uint32_t format) {
    UiTextureCache* cache = textureCache.load();
    return cache ? cache->add(path, format) : nullptr;
}

bool UITexCollector::parse(const char* text, size_t size) {
    // TOP waits for UI_TEXTURE, BLOCK for DDS or MSK, and LIST reads pairs of id and path until
    // its brace closes. Unknown words in TOP and BLOCK are skipped; text that ends early keeps the
    // entries read so far.
    enum class State { TOP, BLOCK, LIST };
    WordReader words(text, size);
    State state = State::TOP;
    uint32_t format = UI_FORMAT_A4R4G4B4;
    bool mask = false;
    int32_t running = 0;
    std::string_view word;
    while (words.next(word)) {
        if (state == State::TOP) {
            if (word != "UI_TEXTURE") continue;
            if (!words.next(word)) break;
            if (word == "{") state = State::BLOCK;
            if (word == "}") break;
        } else if (state == State::BLOCK) {
            if (word == "}") {
                state = State::TOP;
            } else if (word == "DDS" || word == "MSK") {
                bool isMask = word == "MSK";
                if (!words.next(word)) break;
                if (word == "{") {
                    state = State::LIST;
                    mask = isMask;
                    format = isMask ? UI_FORMAT_DXT2 : UI_FORMAT_A4R4G4B4;
                }
            }
        } else {
            if (word == "}") {
                state = State::BLOCK;
                continue;
            }
            int32_t id = Tovask::StringBuffer(std::string(word)).toInt();
            if (!words.next(word)) break;
            std::string path = unquote(word);
            if (id < 0) continue;
            // running grows for a repeated id but not for a negative one: the ids 5, 5, -1, 7 give
            // 7 the count 3.
            UiTexEntry* entry = insert(id, ++running);
            if (mask) Tovask::debugTrace("%d and %s\n", id, path.c_str());
            UiTexture* texture = loadTexture(path, format);
            if (entry) entry->texture = texture;
            if (!texture && !mask) Tovask::debugTrace("[%s] load error", path.c_str());
        }
    }
    return true;
}

const UiTexEntry* UITexCollector::lookUp(int32_t id) const {
    if (!table_) {
        Tovask::debugTrace("LOOK UP ERROR AT UITEXCOLLECTOR [%d]\n", id);
        return nullptr;
    }
    auto it = table_->find(id);
    if (it != table_->end() && it->second) return it->second.get();
    it = table_->find(1);
    return it != table_->end() ? it->second.get() : nullptr;
}

bool UITexCollector::add(int32_t id, const std::string& path) {
    Tovask::debugTrace("%d and %s\n", id, path.c_str());
    // The 0 becomes 1 below, so a single remove drops the entry. A failed load leaves the entry in
    // place with a null texture.
    UiTexEntry* entry = insert(id, 0);
    UiTexture* texture = loadTexture(path, UI_FORMAT_A8R8G8B8);
    if (entry) {
        entry->count = 1;
        entry->texture = texture;
    }
    if (!texture) {
        Tovask::debugTrace("텍스처를 추가로 로드하는데 실패했다 으쯜래?..[%s]\n", path.c_str());
        return false;
    }
    Tovask::debugTrace("추가 텍스트 로딩 성공!!  %s\n", path.c_str());
    return true;
}

bool UITexCollector::remove(int32_t id) {
    if (!table_) return false;
    auto it = table_->find(id);
    if (it == table_->end()) return false;
    Tovask::debugTrace("1-1 [%d] \n", id);
    UiTexEntry& entry = *it->second;
    // A count of 3 takes three calls: the first two return true and leave 2 and 1, the third goes
    // on to erase.
    if (--entry.count > 0) return true;
    Tovask::debugTrace("1-1 [%d] [%d]\n", id, 0);
    // Copied out first because erase destroys the entry; erasing before the search keeps the entry
    // from finding itself.
    UiTexture* texture = entry.texture;
    table_->erase(it);
    if (texture) {
        // The cache may hand the same texture to two entries; only the last one lets it go.
        bool stillDrawn = false;
        for (auto& [otherId, other] : *table_)
            if (other->texture == texture) stillDrawn = true;
        UiTextureCache* cache = textureCache.load();
        if (!stillDrawn && cache) cache->remove(texture);
    }
    return true;
}

void UITexCollector::clear() {
    table_.reset();
}
