// Every entry the client reads by a fixed name is in the demo set under its lower-case name, with
// the size its format fixes: a fixed size, a whole number of records, or a count header followed by
// that many records. The numbers are the formats' own, written here apart from the builder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "demoset.h"
#include "imbrel/data/recordbytes.h"

namespace {

using demoset::entry;

// The shape picks the check that the size test runs. FIXED compares the length exactly, RECORDS
// wants a non-empty multiple of the size, COUNTED reads a four-byte count first, TRAILING walks
// records of differing length, and PRESENT asks only that the entry exists.
enum class Shape { FIXED, RECORDS, COUNTED, TRAILING, PRESENT };

struct ManifestRow {
    const char* name;
    Shape shape;
    // COUNTED sizes leave out the four-byte header, TRAILING sizes give only the fixed part in
    // front of the 8-byte entries, and PRESENT rows put 0 because nothing reads it. RECORDS rows
    // need a non-zero size, since the test divides by it.
    size_t size;         // fixed size, or record size
    size_t countAt = 0;  // TRAILING: the byte holding the record's count of 8-byte entries
};

// In a TRAILING row countAt has to stay below size, as 1013 does below 1016, because the walk
// reads that byte inside the fixed part. Rows of the other shapes leave it at its default.
const ManifestRow MANIFEST[] = {
    {"data/script/items.scr", Shape::TRAILING, 1016, 1013},
    {"data/script/skills.scr", Shape::TRAILING, 1492, 1488},
    {"data/script/musajung.zerath", Shape::RECORDS, 104},
    {"data/script/npcmusajung.zerath", Shape::COUNTED, 32},
    {"data/script/product.txt", Shape::PRESENT, 0},
    {"data/script/helps.scr", Shape::RECORDS, 1624},
    {"data/script/npc.scr", Shape::RECORDS, 396},
    {"data/script/npcs.scr", Shape::RECORDS, 852},
    {"data/item/items_extra.zerath", Shape::RECORDS, 44},
    {"data/script/mobs.scr", Shape::RECORDS, 1564},
    {"data/script/upgradeitems.scr", Shape::RECORDS, 44},
    {"data/script/quests.scr", Shape::RECORDS, 4548},
    {"data/script/emoticon.zerath", Shape::RECORDS, 40},
    {"data/script/chivalry.scr", Shape::RECORDS, 52},
    {"data/ui/uitex.txt", Shape::PRESENT, 0},
    {"data/cursor/stand.dds", Shape::PRESENT, 0},
    {"data/cursor/battle.dds", Shape::PRESENT, 0},
    {"data/cursor/rotate.dds", Shape::PRESENT, 0},
    {"data/ui/gage.dds", Shape::PRESENT, 0},
    {"data/ui/five.tga", Shape::PRESENT, 0},
    {"data/ui/counter.dds", Shape::PRESENT, 0},
    {"data/effect/tex/chat.tga", Shape::PRESENT, 0},
    {"data/effect/tex/shadow.dds", Shape::PRESENT, 0},
    {"data/effect/tex/att-font.dds", Shape::PRESENT, 0},
    {"data/effect/tex/cri-font.dds", Shape::PRESENT, 0},
    {"data/effect/tex/miss.tga", Shape::PRESENT, 0},
    {"data/effect/bmplist.lst", Shape::COUNTED, 30},
    {"data/effect/xeffect.lst", Shape::COUNTED, 30},
    {"data/effect/xobj.lst", Shape::COUNTED, 34},
    {"data/char/bindlist.txt", Shape::PRESENT, 0},
    {"data/char/skinlist.txt", Shape::PRESENT, 0},
    {"data/char/motlist.txt", Shape::PRESENT, 0},
    {"data/char/tex10241024list.txt", Shape::PRESENT, 0},
    {"data/char/tex512512list.txt", Shape::PRESENT, 0},
    {"data/char/tex256512list.txt", Shape::PRESENT, 0},
    {"data/char/tex256256list.txt", Shape::PRESENT, 0},
    {"data/item/texturelist.txt", Shape::PRESENT, 0},
    {"data/char/emoticon.txt", Shape::PRESENT, 0},
    {"data/char/skin.txt", Shape::PRESENT, 0},
    {"data/char/actormotion.txt", Shape::PRESENT, 0},
    {"data/char/userjoint.txt", Shape::PRESENT, 0},
    {"data/map000/dat/d000.lst", Shape::COUNTED, 4},
    {"data/map000/texture/bgtexture.lst", Shape::COUNTED, 48},
    {"data/map000/map000.bin", Shape::FIXED, 328},
    {"data/map000/regiontable000.bin", Shape::FIXED, 1536},
    {"data/map000/npc000.arr", Shape::RECORDS, 16},
    {"data/map000/soundtable000.wlk", Shape::FIXED, 12288},
    {"data/map000/soundtable000.run", Shape::FIXED, 12288},
    {"data/map000/soundtable000.bgm", Shape::FIXED, 12288},
    {"data/map000/soundtable000.bge", Shape::FIXED, 12288},
    {"data/map000/soundtable000.eff", Shape::FIXED, 12288},
    {"data/sky/map/material0.bin", Shape::FIXED, 9792},
    {"data/sky/map/light0.bin", Shape::FIXED, 5280},
    {"data/sky/map/weather0.txt", Shape::PRESENT, 0},
    {"data/sky/map/stardome0.txt", Shape::PRESENT, 0},
    {"data/sky/map/clouddome0.txt", Shape::PRESENT, 0},
    {"data/sky/map/cloudpattern0_16.txt", Shape::PRESENT, 0},
    {"data/sky/map/cloudpattern0_48.txt", Shape::PRESENT, 0},
    {"data/sky/map/light_map0.txt", Shape::PRESENT, 0},
    {"data/sky/map/fog0.txt", Shape::PRESENT, 0},
    {"data/sky/map/wind0.txt", Shape::PRESENT, 0},
    {"data/sky/lensflare.txt", Shape::PRESENT, 0},
    {"data/sky/texture/sun.dds", Shape::PRESENT, 0},
    {"data/sky/texture/star.dds", Shape::PRESENT, 0},
    {"data/sky/texture/rains.dds", Shape::PRESENT, 0},
    {"data/sky/texture/snow.dds", Shape::PRESENT, 0},
    {"data/sky/texture/rain_drop.dds", Shape::PRESENT, 0},
    {"data/test_local.txt", Shape::PRESENT, 0},
    {"data/script/users.scr", Shape::FIXED, 11400},
    {"data/script/errorinfo.zerath", Shape::COUNTED, 58},
    {"data/script/msginfo.zerath", Shape::RECORDS, 136},
    {"data/script/discript.sc", Shape::COUNTED, 68},
    {"data/script/textcommand.zerath", Shape::RECORDS, 52},
    {"data/ui/skillicon/skillicon.txt", Shape::PRESENT, 0},
    {"data/script/musajung.zerath", Shape::RECORDS, 104},
    {"data/script/musasa.zerath", Shape::RECORDS, 104},
    {"data/script/musama.zerath", Shape::RECORDS, 104},
    {"data/script/assasinjung.zerath", Shape::RECORDS, 104},
    {"data/script/assasinsa.zerath", Shape::RECORDS, 104},
    {"data/script/assasinma.zerath", Shape::RECORDS, 104},
    {"data/script/wizardjung.zerath", Shape::RECORDS, 104},
    {"data/script/wizardsa.zerath", Shape::RECORDS, 104},
    {"data/script/wizardma.zerath", Shape::RECORDS, 104},
    {"data/script/monkjung.zerath", Shape::RECORDS, 104},
    {"data/script/monksa.zerath", Shape::RECORDS, 104},
    {"data/script/monkma.zerath", Shape::RECORDS, 104},
};

TEST(DemoManifest, EveryNamedEntryHasItsFormatsSize) {
    ASSERT_EQ(demoset::demo().error, "");
    for (const ManifestRow& row : MANIFEST) {
        SCOPED_TRACE(row.name);
        // A missing entry ends the whole test here, so the rows after it go unchecked in that run;
        // the scoped trace tells which name it was.
        ASSERT_TRUE(demoset::has(row.name));
        const std::string& bytes = entry(row.name);
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
        switch (row.shape) {
            case Shape::FIXED:
                EXPECT_EQ(bytes.size(), row.size);
                break;
            case Shape::RECORDS:
                // Zero bytes would also leave no remainder, so an empty entry needs a check of its
                // own.
                EXPECT_GT(bytes.size(), 0u);
                EXPECT_EQ(bytes.size() % row.size, 0u);
                break;
            case Shape::COUNTED: {
                // The count takes the first four bytes, so a shorter entry has to stop the test
                // before u32 reads past its end.
                ASSERT_GE(bytes.size(), 4u);
                const uint32_t count = RecordBytes::u32(p, 0);
                EXPECT_GT(count, 0u);
                // For d000.lst a count of 25 with 4-byte records gives 4 + 25 * 4 = 104 bytes. A
                // record too many or too few, or stray bytes at the end, breaks the equality.
                EXPECT_EQ(bytes.size(), 4 + count * row.size);
                break;
            }
            case Shape::TRAILING: {
                size_t at = 0, records = 0;
                // Going on only while a whole fixed part remains keeps the read of the count byte
                // in bounds.
                while (at + row.size <= bytes.size()) {
                    // An items.scr record with a count byte of 3 takes 1016 + 8 * 3 = 1040 bytes,
                    // and one with 0 takes just 1016.
                    at += row.size + 8u * p[at + row.countAt];
                    ++records;
                }
                EXPECT_GT(records, 0u);
                // Leftover bytes too few for a record leave at short of the end, and a last count
                // that claims more entries than there are bytes for carries it beyond; both fail
                // here.
                EXPECT_EQ(at, bytes.size());
                break;
            }
            // The lookup before the switch was the whole check for these rows.
            case Shape::PRESENT:
                break;
        }
    }
}

TEST(DemoManifest, MapZeroHasItsFiveByFiveBlocksAndEveryMoonPhase) {
    // The 5 x 5 blocks around the select block (10000, 9990), each with its script, ground and areas.
    const std::string& list = entry("data/map000/dat/d000.lst");
    ASSERT_EQ(list.size(), 4u + 25 * 4);
    for (int bx = 9998; bx <= 10002; ++bx) {
        for (int bz = 9988; bz <= 9992; ++bz) {
            // The first pass gives data/map000/dat/d000x9998z9988, and the three files of a block
            // differ only in the suffix added to it.
            const std::string base = "data/map000/dat/d000x" + std::to_string(bx) + "z" + std::to_string(bz);
            SCOPED_TRACE(base);
            // The script is only searched for its keyword, while the other two files are held to
            // an exact length.
            EXPECT_NE(entry(base + ".map").find("TERRAIN"), std::string::npos);
            EXPECT_EQ(entry(base + ".ted").size(), 46987u);
            EXPECT_EQ(entry(base + ".mud").size(), 32768u);
        }
    }
    // Each block's minimap tile: a 128 x 128 BMP (width and height at 18 and 22 of its header).
    for (int bx = 9998; bx <= 10002; ++bx) {
        for (int bz = 9988; bz <= 9992; ++bz) {
            const std::string& bmp =
                entry("data/effect/map/d000x" + std::to_string(bx) + "z" + std::to_string(bz) + ".bmp");
            // The height is a four-byte field at 22, so 26 bytes is the least that keeps both
            // header reads inside the file.
            ASSERT_GE(bmp.size(), 26u) << bx << " " << bz;
            const auto* p = reinterpret_cast<const uint8_t*>(bmp.data());
            EXPECT_EQ(bmp.substr(0, 2), "BM");
            EXPECT_EQ(RecordBytes::i32(p, 18), 128);
            // A BMP stores a negative height when its rows run from top to bottom, so either row
            // order passes.
            EXPECT_EQ(std::abs(RecordBytes::i32(p, 22)), 128);
        }
    }
    // Both ends count, which makes fifteen textures, and the number is not padded: moon0.dds up to
    // moon14.dds.
    for (int phase = 0; phase <= 14; ++phase)
        EXPECT_TRUE(demoset::has("data/sky/texture/moon" + std::to_string(phase) + ".dds")) << phase;
}

// The animations' numbered frames: the battle-mode icons 01-18, the upgrade box 01-28, the hand cursor
// 01-04.
TEST(DemoManifest, EveryAnimationFrameIsThere) {
    // The longest name built here has 31 characters and fits with its terminator. A name too long
    // for the buffer would be cut by snprintf, and the lookup would then ask for the wrong entry.
    char name[64];
    for (const char* kind : {"peacemode", "attackmode"}) {
        for (int f = 1; f <= 18; ++f) {
            // The frame number is padded to two digits, so frame 1 asks for
            // data/ui/mode/peacemode-01.tga.
            std::snprintf(name, sizeof name, "data/ui/mode/%s-%02d.tga", kind, f);
            EXPECT_TRUE(demoset::has(name)) << name;
        }
    }
    for (int f = 1; f <= 28; ++f) {
        std::snprintf(name, sizeof name, "data/ui/upgrade/weap_made%02d.dds", f);
        EXPECT_TRUE(demoset::has(name)) << name;
    }
    for (int f = 1; f <= 4; ++f) {
        std::snprintf(name, sizeof name, "data/cursor/hand-jap-%02d.dds", f);
        EXPECT_TRUE(demoset::has(name)) << name;
    }
}

TEST(DemoManifest, EveryStoredNameIsLowerCaseAsciiUnder100Bytes) {
    // This walks what the set really holds and not MANIFEST, so entries that no row names are held
    // to the rule as well.
    for (const auto& [name, bytes] : demoset::demo().entries) {
        EXPECT_LT(name.size(), 100u) << name;
        for (char c : name) {
            EXPECT_FALSE(c >= 'A' && c <= 'Z') << name;
            // Plain char may be signed, and a byte such as 0xB0 would then be negative and pass
            // the comparison; the cast makes it 176, which fails. Refusing the backslash keeps
            // Windows-style separators out of the names.
            EXPECT_TRUE(static_cast<unsigned char>(c) < 0x80 && c != '\\' && c != ' ') << name;
        }
    }
}

// The level table after the five class records: experience per step (int32) and steps (byte) for
// each of the 144 levels. A zero in either stalls a level's gauge and its level-up help.
TEST(DemoManifest, EveryLevelNeedsExperienceForEachOfItsSteps) {
    const std::string& users = entry("data/script/users.scr");
    // The exact size bounds the reads below. The last level, 143, has its int32 at 10680 + 572 =
    // 11252, ending at 11256 where the byte table starts, and its byte at 11399, the last one of
    // the entry.
    ASSERT_EQ(users.size(), 11400u);
    const auto* p = reinterpret_cast<const uint8_t*>(users.data());
    for (size_t level = 0; level < 144; ++level) {
        // The value is read as signed, so a negative amount fails along with zero.
        EXPECT_GT(RecordBytes::i32(p, 10680 + 4 * level), 0) << level;
        EXPECT_GT(p[11256 + level], 0) << level;
    }
}

}  // namespace
