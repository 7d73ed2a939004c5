// The demo's help pages as the help window shows them: every page but the list's own says what its
// window does and how it is reached in lines of its own, not the one-line stand-in "<topic> 도움말.";
// each topic that names its hot key tells it, and the keys a player cannot guess are written where
// that player looks for them. The pages read from the packed archive, record by record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demoset.h"
#include "imbrel/data/smalltables.h"
#include "platform/pcodepage.h"

namespace {

std::vector<HelpData> demoHelpPages() {
    const std::string& bytes = demoset::entry("data/script/helps.scr");
    std::vector<HelpData> pages;
    for (size_t at = 0; at + HelpData::RECORD_SIZE <= bytes.size(); at += HelpData::RECORD_SIZE)
        pages.emplace_back(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
    EXPECT_EQ(bytes.size() % HelpData::RECORD_SIZE, 0u);
    return pages;
}

std::string pageText(const HelpData& page) {
    std::string text;
    for (size_t i = 0; i < HelpData::LINE_COUNT; ++i) text += std::string(page.line(i)) + "\n";
    return Platform::cp949ToUtf8(text);
}

TEST(DemoHelp, NoPageIsAOneLineStandIn) {
    const std::vector<HelpData> pages = demoHelpPages();
    ASSERT_GE(pages.size(), 10u);
    for (const HelpData& page : pages) {
        if (page.id() == HelpData::INDEX_TOPIC) continue;  // the list, drawn from the titles
        const std::string title = Platform::cp949ToUtf8(std::string(page.title()));
        SCOPED_TRACE(testing::Message() << "page " << page.id() << " " << title);
        size_t lines = 0;
        for (size_t i = 0; i < HelpData::LINE_COUNT; ++i) lines += !page.line(i).empty();
        EXPECT_GE(lines, 4u) << pageText(page);
        const std::string text = pageText(page);
        EXPECT_EQ(text.find(" 도움말."), std::string::npos) << text;
        // A topic named after its hot key tells the key.
        const size_t key = title.find("(단축키 ");
        if (key != std::string::npos) {
            const std::string letter = title.substr(key + std::string("(단축키 ").size(), 1);
            EXPECT_NE(text.find(letter + " 키"), std::string::npos) << text;
        }
    }
}

TEST(DemoHelp, TheKeysAPlayerCannotGuessAreOnThePagesThatNeedThem) {
    const struct {
        const char* title;
        const char* words;
    } cases[] = {
        {"지도 (단축키 M)", "R 키로 걷기와 달리기"},
        {"거래하기 & 행낭 (단축키 I)", "Ctrl+클릭으로 쌓인 물건"},
        {"거래하기 & 행낭 (단축키 I)", "오른쪽 클릭으로 물건을 쓴다"},
        {"거래하기 & 행낭 (단축키 I)", "Ctrl 을 누른 채 다른 사람을 클릭"},
        {"채팅", "Shift+Space 또는 한/영 키"},
        {"채팅", "Ctrl 을 누른 채 사람을 클릭"},
        {"채팅", "/help"},
        {"무공 (단축키 S)", "숫자 1~7 키"},
        {"행동아이콘 (단축키 K)", "Shift+F1~F9"},
    };
    const std::vector<HelpData> pages = demoHelpPages();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.title << ": " << c.words);
        const HelpData* page = nullptr;
        for (const HelpData& p : pages)
            if (Platform::cp949ToUtf8(std::string(p.title())) == c.title) page = &p;
        ASSERT_NE(page, nullptr);
        EXPECT_NE(pageText(*page).find(c.words), std::string::npos) << pageText(*page);
    }
}

// What a player of the demo does without a window that tells it: storage at 창고지기, a party, a duel
// and how to yield it, coming back after a fall, and gathering with the smith's sickle. Each has a
// listed page (the list is all a player sees at first) that says how.
TEST(DemoHelp, TheListedPagesTellStorageAPartyADuelItsYieldRevivalAndGathering) {
    const struct {
        const char* topic;  // a word of the page's title
        const char* words;
    } cases[] = {
        {"창고", "창고지기를 클릭"},
        {"창고", "창고 칸에 놓으면"},
        {"창고", "행낭에 놓으면"},
        {"파티", "/초대 이름"},
        {"파티", "메뉴에서 파티를 고른다"},
        {"파티", "/탈퇴"},
        {"결투", "메뉴에서 결투를 고른"},
        {"결투", "/결투 이름"},
        {"결투", "취소를 누르면 항복"},
        {"부활", "부활 아이콘"},
        {"부활", "부활 지점에서 살아난다"},
        {"행낭", "채집 낫"},
        {"행낭", "오른쪽 클릭하면 선 자리에서"},
    };
    const std::vector<HelpData> pages = demoHelpPages();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.topic << ": " << c.words);
        bool told = false, listed = false;
        for (const HelpData& p : pages) {
            if (Platform::cp949ToUtf8(std::string(p.title())).find(c.topic) == std::string::npos) continue;
            listed = listed || (p.listed() == 1 && p.unlisted() == 0);
            told = told || (p.listed() == 1 && pageText(p).find(c.words) != std::string::npos);
        }
        EXPECT_TRUE(listed) << "no listed page on it";
        EXPECT_TRUE(told);
    }
}

}  // namespace
