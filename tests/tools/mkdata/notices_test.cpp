// Every notice number the client raises, by the family of windows that raises it, has a text of its
// own in the demo set: no number falls back to the hidden label, and no text is a numbered stand-in.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "demoset.h"
#include "imbrel/screen/noticetables.h"
#include "platform/pcodepage.h"

namespace {

struct Family {
    const char* name;
    std::vector<int> ids;
};

// Written from the client's call sites: the rules' refusal codes, the windows' own notices, the
// reply handlers' reason tables and the login, select and leave screens.
const Family FAMILIES[] = {
    {"chat commands and friends", {1, 2, 3, 4, 5, 6, 7, 9}},
    {"equip and use rules", {100, 101, 102, 103, 104, 105, 106, 118, 119, 120, 124, 125, 126,
                             127, 128, 129, 130, 131, 132, 133, 134, 150, 151, 157, 300, 303}},
    {"skill books and learning", {122, 135, 147, 148, 149, 506, 508, 512}},
    {"teachers", {116, 117, 502, 503, 504}},
    {"stall", {136, 137, 138, 139, 140, 722, 726, 727, 728, 730}},
    {"help, npc and quests", {141, 142, 143, 144, 145, 409}},
    {"inventory, upgrade and quick slots", {146, 153, 155, 200, 201, 202, 203, 400, 401, 402, 403, 404,
                                            405, 406, 407, 408, 600, 601, 717, 729, 812, 854, 855}},
    {"player trade and storage",
     {602, 701, 704, 705, 706, 707, 710, 713, 714, 715, 716, 718, 719, 720, 721, 723, 724, 725}},
    {"party", {800, 801, 802, 804, 806, 807, 808, 809, 811, 828, 829, 838, 839, 843, 845, 847}},
    {"duel", {820, 822, 824, 825, 830, 831, 832, 833, 834, 836, 840, 841, 842, 844, 846}},
    {"production and gathering", {850, 851, 853}},
    {"login", {1000, 1001, 1002, 1003, 1004, 1005, 1006}},
    {"character select and leaving",
     {1102, 1103, 1105, 1106, 1107, 1109, 1110, 1111, 1112, 1113, 1201, 1202, 1203, 1204, 1205, 1206, 1207}},
};

TEST(DemoNotices, EveryNumberTheClientRaisesHasATextOfItsOwn) {
    const std::string& bytes = demoset::entry("data/script/errorinfo.zerath");
    std::vector<NoticeRecord> records;
    ASSERT_TRUE(parseErrorInfo(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), records));
    std::map<int, std::string> texts;
    for (const NoticeRecord& r : records) texts.emplace(r.id, r.text);
    for (const Family& f : FAMILIES) {
        for (int id : f.ids) {
            SCOPED_TRACE(std::string(f.name) + ", notice " + std::to_string(id));
            auto it = texts.find(id);
            ASSERT_NE(it, texts.end());
            EXPECT_FALSE(it->second.empty());
            // The stand-in shape "알림 N번입니다" says nothing about what happened.
            const std::string standIn = Platform::utf8ToCp949("알림 " + std::to_string(id) + "번");
            EXPECT_EQ(it->second.find(standIn), std::string::npos) << Platform::cp949ToUtf8(it->second);
        }
    }
}

}  // namespace

// A dialog line that joins a number to its particle takes the one the number is read with in Korean:
// 가 after a last sound without a final consonant (2 이, 4 사, 5 오, 9 구), 이 after the others
// (1 일, 3 삼, 6 육, 7 칠, 8 팔, and 0, 10, 20 ... read 영 or ending in 십).
TEST(DemoNotices, DialogNumbersTakeTheParticleTheyAreReadWith) {
    const std::string& bytes = demoset::entry("data/script/msginfo.zerath");
    std::vector<DialogRecord> records;
    parseMsgInfo(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), records);
    ASSERT_FALSE(records.empty());
    const std::string subject = Platform::utf8ToCp949("이"), vowelSubject = Platform::utf8ToCp949("가");
    size_t checked = 0;
    for (const DialogRecord& r : records) {
        for (const std::string& line : {r.line1, r.line2}) {
            for (size_t at = 0; at < line.size(); ++at) {
                if (!std::isdigit(static_cast<unsigned char>(line[at]))) continue;
                size_t end = at;
                while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
                const int last = line[end - 1] - '0';
                const std::string& want =
                    (last == 2 || last == 4 || last == 5 || last == 9) ? vowelSubject : subject;
                const std::string& other = &want == &subject ? vowelSubject : subject;
                if (line.compare(end, other.size(), other) == 0) {
                    ADD_FAILURE() << "dialog " << r.id << ": " << Platform::cp949ToUtf8(line);
                } else if (line.compare(end, want.size(), want) == 0) {
                    ++checked;
                }
                at = end;
            }
        }
    }
    EXPECT_GE(checked, 5u);
}
