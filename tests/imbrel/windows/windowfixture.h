#pragma once
// What the item window tests share: the heads-up stage (recording device, UI textures, recording
// screen and heads-up services) with the item, skill, display and text-command tables of one test
// served from memory, and literal records to fill them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../screen/hudfixture.h"
#include "../session/items/itemfixture.h"
#include "imbrel/data/extraitem.h"
#include "imbrel/data/item.h"
#include "imbrel/data/product.h"
#include "imbrel/data/skill.h"
#include "imbrel/data/smalltables.h"
#include "imbrel/data/textcommands.h"
#include "imbrel/session/nethandler.h"

namespace windowtest {

using itemtest::Bytes;
using itemtest::put16;
using itemtest::put32;
using itemtest::put8;

// An item of `width` x `height` cells worn on `part` (14: none), of kind `kind`, usable by any
// job, droppable; `stackable` shows a count.
inline Bytes item(int32_t id, uint8_t part = 14, uint8_t width = 1, uint8_t height = 1, int16_t kind = 0,
                  bool stackable = false) {
    Bytes b = itemtest::itemRecord(id);
    put8(b, 806, part);
    put8(b, 807, width);
    put8(b, 808, height);
    put16(b, 784, kind);
    put8(b, 804, stackable ? 1 : 0);
    return b;
}

// The record with its name written at its start.
inline Bytes named(Bytes record, const char* name) {
    std::memcpy(record.data(), name, std::strlen(name));
    return record;
}

// Every frame the client sends, as "group/type" and its payload bytes after the header.
inline void recordSentFrames(std::vector<std::string>& sent) {
    NetHandler::instance().setPacketSink([&sent](Vantrel::Packet* p) {
        const uint8_t* f = p->frame();
        std::string line = std::to_string(p->group()) + "/" + std::to_string(p->type());
        for (uint32_t i = 8; i < p->length(); ++i) line += " " + std::to_string(f[i]);
        sent.push_back(line);
        delete p;
        return true;
    });
}

// A display record: offsets, per-axis scale and angles in degrees.
inline Bytes extra(int32_t id, int32_t offsetX = 0, int32_t offsetY = 0, int32_t scale = 10) {
    Bytes b(ExtraItemData::RECORD_SIZE, 0);
    put32(b, 0, id);
    put32(b, 12, offsetX);
    put32(b, 16, offsetY);
    for (size_t at : {20, 24, 28}) put32(b, at, scale);
    return b;
}

class ItemWindowTest : public hudtest::HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        loadUiTable({1, 2, 3, 4, 8, 9, 14, 26, 27, 69, 70, 71, 72});
    }
    void TearDown() override {
        clearItemTable();
        clearSkillTable();
        clearExtraItemTable();
        clearTextCommandTable();
        clearUpgradeTable();
        clearProductTable();
        HudTest::TearDown();
    }
    // The item, skill and display tables of the test, loaded through the table file source.
    void loadTables(const std::vector<Bytes>& items, const std::vector<Bytes>& skills = {},
                    const std::vector<Bytes>& extras = {}) {
        auto joined = [](const std::vector<Bytes>& records) {
            Bytes all;
            for (const Bytes& r : records) all.insert(all.end(), r.begin(), r.end());
            return all;
        };
        addEntry("test/items", joined(items));
        clearItemTable();
        ASSERT_TRUE(loadItemTable("test/items"));
        clearSkillTable();
        if (!skills.empty()) {
            addEntry("test/skills", joined(skills));
            ASSERT_TRUE(loadSkillTable("test/skills"));
        }
        clearExtraItemTable();
        if (!extras.empty()) {
            addEntry("test/extras", joined(extras));
            ASSERT_TRUE(loadExtraItemTable("test/extras"));
        }
    }
};

}  // namespace windowtest
