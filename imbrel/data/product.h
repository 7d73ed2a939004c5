#pragma once
// The production recipes ("data/script/product.txt", text): per product id up to six material items
// and the produced item, named by item name and turned into ids through the item table, so the item
// table must be loaded first.
//
// One block of five lines per product:
//   <any line>
//   ID 12
//   STUFF "material one" "material two"
//   PRODUCT "produced item"
//   <any line>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct Product {
    static constexpr size_t MAX_MATERIALS = 6;
    int32_t id = 0;
    int32_t materialCount = 0;
    std::array<int32_t, MAX_MATERIALS> materials{};
    int32_t produced = 0;
};

// Parses the text and registers its products (a block naming an id already present rewrites that
// product). Returns the number of blocks read.
int parseProductTable(const void* bytes, size_t size);
bool loadProductTable(const std::string& path);
const Product* findProduct(int32_t id);
size_t productCount();
// Walks the products in ascending id order until the visitor returns false.
void forEachProduct(const std::function<bool(const Product&)>& visit);
void clearProductTable();
