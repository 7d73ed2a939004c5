/*
 * Feeds UI texture lists to the process-wide UITexCollector and checks which entries, textures and
 * cache calls come out. FakeCache installs itself as the texture cache on construction and records
 * each request and release; the textures it makes stay in its own list, so their pointers can
 * still be compared after a release. It therefore has to be declared before the parse, load or add
 * whose textures a test checks. The fixture empties the collector before and after each test, as
 * entries would otherwise outlive the test and the textures they point at.
 */
#include <map>

#include "imbrel/data/uitex.h"
#include "tablefixture.h"

namespace {

class FakeTexture : public UiTexture {
public:
    FakeTexture(std::string p, uint32_t f) : path(std::move(p)), format(f) {}
    std::string path;
    uint32_t format;
};

// Makes a texture for every path except those containing "missing"; with `shared`, one texture per path.
class FakeCache : public UiTextureCache {
public:
    // The cache is a local of the test body, so its destructor runs before the fixture's TearDown:
    // the collector is then cleared with a null cache installed.
    explicit FakeCache(bool shareByPath = false) : shared(shareByPath) { setUiTextureCache(this); }
    ~FakeCache() override { setUiTextureCache(nullptr); }
    UiTexture* add(const std::string& path, uint32_t format) override {
        requests.push_back({path, format});
        // The request is recorded first, so a path that fails still shows up in requests.
        if (path.find("missing") != std::string::npos) return nullptr;
        if (shared && byPath.count(path)) return byPath[path];
        made.push_back(std::make_unique<FakeTexture>(path, format));
        // Filled in both modes but read only when shared is set. Without sharing, a repeated path
        // gets a second texture and the map keeps the newer one.
        byPath[path] = made.back().get();
        return made.back().get();
    }
    void remove(UiTexture* texture) override { removed.push_back(texture); }

    bool shared;
    std::vector<std::pair<std::string, uint32_t>> requests;
    std::vector<std::unique_ptr<FakeTexture>> made;
    std::map<std::string, UiTexture*> byPath;
    std::vector<UiTexture*> removed;
};

// The downcast holds because FakeCache is the only cache installed here and makes nothing but
// FakeTexture. Null comes back both for a null entry and for an entry without a texture.
const FakeTexture* tex(const UiTexEntry* e) {
    return e ? static_cast<const FakeTexture*>(e->texture) : nullptr;
}

class UiTexTest : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        UITexCollector::instance().clear();
    }
    void TearDown() override {
        UITexCollector::instance().clear();
        TableTest::TearDown();
    }
    bool parse(std::string_view text) { return UITexCollector::instance().parse(text.data(), text.size()); }
    UITexCollector& ui() { return UITexCollector::instance(); }
};

TEST_F(UiTexTest, GrammarRows) {
    FakeCache cache;
    TraceCapture trace;
    ASSERT_TRUE(
        parse("ignored words UI_TEXTURE {\n"
              "  stray DDS {\n"
              "    1 \"data/ui/one.dds\"\n"
              "    2 data/ui/two.dds\n"
              "    -5 \"data/ui/skipped.dds\" 3 \"data/ui/three.dds\"\n"
              "    # 4 \"data/ui/hidden.dds\"\n"
              "    5 \"data/ui/five.dds\" #6 \"data/ui/six.dds\"\n"
              "    2 \"data/ui/second-two.dds\"\n"
              "    7 \"data/ui/missing.dds\"\n"
              "  }\n"
              "  MSK { 20 \"data/ui/mask.dds\" }\n"
              "  DDS { 30 \"data/ui/later.dds\" }\n"
              "  MSK x 40 \"data/ui/notalist.dds\"\n"
              "}\n"
              "UI_TEXTURE }\n"
              "UI_TEXTURE { DDS { 50 \"data/ui/after-end.dds\" } }\n"));
    struct Row {
        int32_t id;
        const char* path;  // null: no texture
        int32_t count;
        uint32_t format;
    };
    // The count runs on through the whole list, not per block. The skipped -5 and the
    // commented-out 4 and 6 take no number, but the second 2 takes 5, so 7 gets 6 and the later
    // blocks go on with 7 and 8.
    const Row rows[] = {
        {1, "data/ui/one.dds", 1, UI_FORMAT_A4R4G4B4},
        {2, "data/ui/two.dds", 2, UI_FORMAT_A4R4G4B4},
        {3, "data/ui/three.dds", 3, UI_FORMAT_A4R4G4B4},
        {5, "data/ui/five.dds", 4, UI_FORMAT_A4R4G4B4},
        {7, nullptr, 6, 0},
        {20, "data/ui/mask.dds", 7, UI_FORMAT_DXT2},
        {30, "data/ui/later.dds", 8, UI_FORMAT_A4R4G4B4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        const UiTexEntry* e = ui().lookUp(r.id);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->id, r.id);
        EXPECT_EQ(e->count, r.count);
        if (r.path) {
            ASSERT_NE(tex(e), nullptr);
            EXPECT_EQ(tex(e)->path, r.path);
            EXPECT_EQ(tex(e)->format, r.format);
        } else {
            EXPECT_EQ(e->texture, nullptr);
        }
    }
    EXPECT_EQ(ui().size(), std::size(rows));
    // -5, the hidden 4 and 6, 40 (MSK not followed by "{") and 50 (after the end) are not entries.
    for (int32_t absent : {-5, 4, 6, 40, 50}) EXPECT_EQ(ui().lookUp(absent), ui().lookUp(1)) << absent;
    // The duplicate 2 keeps the first entry, but its texture was still asked for.
    bool askedForSecondTwo = false;
    for (auto& [path, format] : cache.requests) askedForSecondTwo |= path == "data/ui/second-two.dds";
    EXPECT_TRUE(askedForSecondTwo);
    EXPECT_TRUE(trace.traced("[data/ui/missing.dds] load error"));
    EXPECT_TRUE(trace.traced("20 and data/ui/mask.dds"));
}

TEST_F(UiTexTest, LookUpFallsBackToIdOneAndAnswersNullWithoutATable) {
    TraceCapture trace;
    EXPECT_EQ(ui().lookUp(1), nullptr);
    EXPECT_TRUE(trace.traced("LOOK UP ERROR AT UITEXCOLLECTOR [1]"));
    FakeCache cache;
    ASSERT_TRUE(parse("UI_TEXTURE { DDS { 2 \"b.dds\" } }"));
    EXPECT_EQ(ui().lookUp(99), nullptr);  // no id 1 either
    EXPECT_NE(ui().lookUp(2), nullptr);
    ASSERT_TRUE(parse("UI_TEXTURE { DDS { 1 \"a.dds\" } }"));
    EXPECT_EQ(ui().lookUp(99), ui().lookUp(1));
    EXPECT_EQ(tex(ui().lookUp(99))->path, "a.dds");
}

TEST_F(UiTexTest, LoadFromAFileAndAMissingFile) {
    FakeCache cache;
    EXPECT_FALSE(ui().load("data/ui/UiTex.txt"));
    EXPECT_EQ(ui().lookUp(1), nullptr);
    // Carriage returns have to count as white space, or the braces at the line ends would not be
    // recognised.
    files.setText("data/ui/UiTex.txt", "UI_TEXTURE {\r\n DDS {\r\n 1 \"a.dds\"\r\n }\r\n}\r\n");
    EXPECT_TRUE(ui().load("data/ui/UiTex.txt"));
    EXPECT_EQ(tex(ui().lookUp(1))->path, "a.dds");
}

TEST_F(UiTexTest, RemoveCountsFromTheFileAndFromAdd) {
    FakeCache cache;
    ASSERT_TRUE(parse("UI_TEXTURE { DDS { 1 \"a.dds\" 2 \"b.dds\" 3 \"c.dds\" } }"));
    ASSERT_TRUE(ui().add(100, "data/ui/skillicon/icons.dds"));
    // Fetched before the remove: afterwards a look-up of 100 falls back to the entry of id 1.
    const UiTexture* added = ui().lookUp(100)->texture;
    EXPECT_EQ(static_cast<const FakeTexture*>(added)->format, UI_FORMAT_A8R8G8B8);
    // A run-time entry starts at 1 although three entries are already there; numbered like the
    // list it would have 4.
    EXPECT_EQ(ui().lookUp(100)->count, 1);

    // A run-time entry goes with one remove.
    EXPECT_TRUE(ui().remove(100));
    EXPECT_EQ(ui().lookUp(100), ui().lookUp(1));
    ASSERT_EQ(cache.removed.size(), 1u);
    EXPECT_EQ(cache.removed[0], added);

    // The third entry of the file needs three.
    const UiTexture* third = ui().lookUp(3)->texture;
    // Each call takes one off the count, 3 to 2 to 1 to 0. The first two also answer true, but
    // leave the entry in place and release nothing.
    EXPECT_TRUE(ui().remove(3));
    EXPECT_TRUE(ui().remove(3));
    EXPECT_EQ(ui().lookUp(3)->id, 3);
    EXPECT_EQ(cache.removed.size(), 1u);
    EXPECT_TRUE(ui().remove(3));
    EXPECT_EQ(ui().lookUp(3)->id, 1);
    ASSERT_EQ(cache.removed.size(), 2u);
    EXPECT_EQ(cache.removed[1], third);  // that entry's own texture, not the one numbered 3

    size_t before = ui().size();
    // Unlike lookUp, remove does not fall back to id 1; if it did, an unknown id would eat into
    // the default entry's count.
    EXPECT_FALSE(ui().remove(3));
    EXPECT_FALSE(ui().remove(77));
    EXPECT_EQ(ui().size(), before);
    ui().clear();
    EXPECT_FALSE(ui().remove(1));
}

TEST_F(UiTexTest, RemovingNeverReleasesATextureAnotherEntryDraws) {
    FakeCache cache(true);  // one texture per path
    ASSERT_TRUE(parse("UI_TEXTURE { DDS { 1 \"shared.dds\" } }"));
    ASSERT_TRUE(ui().add(200, "shared.dds"));
    EXPECT_EQ(ui().lookUp(200)->texture, ui().lookUp(1)->texture);
    EXPECT_TRUE(ui().remove(200));
    EXPECT_TRUE(cache.removed.empty());
    EXPECT_NE(ui().lookUp(1)->texture, nullptr);
}

TEST_F(UiTexTest, AddReportsAFailedLoadAndKeepsAnEarlierEntry) {
    FakeCache cache;
    TraceCapture trace;
    // A failed load answers false yet still leaves an entry with a null texture. With no id 1 in
    // the table, the look-up below can only be finding 300 itself.
    EXPECT_FALSE(ui().add(300, "missing.dds"));
    ASSERT_NE(ui().lookUp(300), nullptr);
    EXPECT_EQ(ui().lookUp(300)->id, 300);
    EXPECT_EQ(ui().lookUp(300)->texture, nullptr);
    EXPECT_TRUE(trace.traced("[missing.dds]"));
    ASSERT_TRUE(ui().add(301, "first.dds"));
    // An id already present counts as success, and the new path does not replace the old texture.
    EXPECT_TRUE(ui().add(301, "second.dds"));
    EXPECT_EQ(tex(ui().lookUp(301))->path, "first.dds");
}

TEST_F(UiTexTest, NoCacheLeavesTexturesNull) {
    // Parsing succeeds on the grammar alone, while add answers for the texture and so fails
    // without a cache.
    ASSERT_TRUE(parse("UI_TEXTURE { DDS { 1 \"a.dds\" } }"));
    ASSERT_NE(ui().lookUp(1), nullptr);
    EXPECT_EQ(ui().lookUp(1)->texture, nullptr);
    EXPECT_FALSE(ui().add(2, "b.dds"));
}

}  // namespace
