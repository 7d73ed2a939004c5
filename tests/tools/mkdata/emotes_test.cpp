// The demo's emote window as the client lays it out from the emote table: nine chat shortcut rows on
// the first page and an emote for every icon of the emote atlas on the second, none over another and
// all inside the page above the close button. The table had five rows stacked at one height, three
// pixels apart across, and four emotes: the first page showed one crumpled row and nothing else.
#include <gtest/gtest.h>

#include <vector>

#include "imbrel/data/smalltables.h"
#include "imbrel/screen/emoticonpanel.h"
#include "loaded.h"

namespace {

struct Box {
    int x, y, w, h;
    bool overlaps(const Box& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
};

// The page: 318 wide from y 127 of the window; the close button takes the window's corner from
// (259, 655).
constexpr int PAGE_W = 318, PAGE_TOP = 127, CLOSE_X = 259, CLOSE_Y = 655;

void expectApartAndInside(const std::vector<Box>& boxes) {
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Box& b = boxes[i];
        SCOPED_TRACE(i);
        EXPECT_GE(b.x, 0);
        EXPECT_GE(b.y, 0);
        EXPECT_LE(b.x + b.w, PAGE_W);
        EXPECT_FALSE(b.overlaps({CLOSE_X, CLOSE_Y - PAGE_TOP, PAGE_W - CLOSE_X, 1000}))
            << "under the close button";
        for (size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(b.overlaps(boxes[j])) << "over entry " << j;
    }
}

TEST(DemoEmotes, NineShortcutRowsAndNineEmotesEachInAPlaceOfItsOwn) {
    demoset::loaded();
    const EmoteLayout layout = layoutEmoticonTable();
    EXPECT_TRUE(layout.skipped.empty());
    std::vector<Box> rows;
    for (const EmoticonAssist* r : layout.rows) {
        ASSERT_NE(r, nullptr);
        // The send button above its line of text.
        rows.push_back({r->x(), r->y(), 297, 28 + 23});
    }
    expectApartAndInside(rows);
    ASSERT_EQ(layout.emotes.size(), 9u);
    std::vector<Box> emotes;
    std::vector<int32_t> keys;
    for (const EmoticonAssist* e : layout.emotes) {
        emotes.push_back({e->x(), e->y(), 146, 49});
        keys.push_back(e->linkKey());
        EXPECT_GE(e->button(), 10) << "not a row's button";
    }
    expectApartAndInside(emotes);
    // The atlas's icons in order: greeting, bow, clapping, laughing, crying, anger, surprise, dance, sitting.
    EXPECT_EQ(keys, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

}  // namespace
