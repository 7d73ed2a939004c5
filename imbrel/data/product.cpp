/*
 * Turns recipe text into products whose materials and result are item ids. parseProductTable reads
 * a block line by line into name buffers, looks the names up in the item table and fills the
 * product that productFor finds or creates. Names are resolved during parsing and not kept, so
 * items loaded later do not complete a recipe already parsed. Lookups and walks go through the id
 * index, which points into the record store.
 */
#include "imbrel/data/product.h"

#include <cstring>
#include <map>
#include <vector>

#include "imbrel/data/item.h"
#include "imbrel/data/tablecore.h"
#include "tovask/terrorlog.h"
#include "vantrel/io/vscript.h"

namespace {

struct ProductTable {
    LazyMap<int32_t, Product> byId;
    RecordStore<Product> records;
};

ProductTable& productTable() {
    static ProductTable t;
    return t;
}

constexpr int NAME_SLOT = 255;

// Reusing the object for a known id keeps pointers already handed out valid and productCount
// unchanged when a block repeats an id.
Product* productFor(int32_t id) {
    ProductTable& t = productTable();
    if (Product* p = t.byId.find(id)) return p;
    Product* p = t.records.add();
    p->id = id;
    t.byId.insert(id, p);
    return p;
}

}  // namespace

int parseProductTable(const void* bytes, size_t size) {
    // openMemory takes a 32-bit size, so a larger buffer is refused before the cast could shorten
    // it.
    if (size > UINT32_MAX) return 0;
    Vantrel::ConfigScriptFile file;
    if (!file.openMemory(bytes, static_cast<uint32_t>(size))) return 0;
    int blocks = 0;
    char stuff[Product::MAX_MATERIALS * NAME_SLOT];
    char produced[NAME_SLOT];
    // This read takes the block's free first line; the loop ends when there is none left.
    while (file.readLine(nullptr, Vantrel::ScriptFile::LINE_BUFFER)) {
        ++blocks;
        int32_t id = 0;
        bool hasId = file.readInt("ID", &id, sizeof id);
        // Cleared for each block so that names from the block before cannot carry over.
        std::memset(stuff, 0, sizeof stuff);
        std::memset(produced, 0, sizeof produced);
        file.readStrings("STUFF", stuff, NAME_SLOT, Product::MAX_MATERIALS, '"');
        file.readStrings("PRODUCT", produced, NAME_SLOT, 1, '"');
        // The closing line is consumed before the ID check, so a skipped block still leaves the
        // reader at the start of the next one.
        file.readLine(nullptr, Vantrel::ScriptFile::LINE_BUFFER);
        if (!hasId) {
            tableLog("product block %d has no ID line; skipped", blocks);
            continue;
        }
        Tovask::debugTrace("id %d \n", id);
        Product* p = productFor(id);
        p->materialCount = 0;
        p->materials.fill(0);
        // Stops at the first empty slot or unknown name, so the ids stay packed at the front: a
        // known name, an unknown one and another known one give materialCount 1.
        for (size_t i = 0; i < Product::MAX_MATERIALS; ++i) {
            const char* name = stuff + i * NAME_SLOT;
            if (!name[0]) break;
            const ItemData* item = findItemByName(name);
            if (!item) {
                Tovask::debugTrace("[!] Product::stuff, '%s' 아이템 찾기 실패!!!\n", name);
                break;
            }
            Tovask::debugTrace("%s 추가\n", name);
            p->materials[p->materialCount++] = item->id();
        }
        if (const ItemData* item = findItemByName(produced)) {
            Tovask::debugTrace("%s 생성\n", produced);
            Tovask::debugTrace("product_id_ %d \n", item->id());
            p->produced = item->id();
        } else {
            Tovask::debugTrace("[!] grProduct::stuff, '%s' 아이템 찾기 실패!!!\n", produced);
        }
    }
    productTable().byId.settle();
    return blocks;
}

// The result tells only whether the file was read; a file without a single block still gives true.
bool loadProductTable(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!readTableFile(path, bytes)) return false;
    parseProductTable(bytes.data(), bytes.size());
    return true;
}

const Product* findProduct(int32_t id) {
    return productTable().byId.find(id);
}
size_t productCount() {
    return productTable().byId.size();
}

void forEachProduct(const std::function<bool(const Product&)>& visit) {
    productTable().byId.forEach([&](const Product* p) { return visit(*p); });
}

void clearProductTable() {
    productTable().byId.reset();
    productTable().records.clear();
}
