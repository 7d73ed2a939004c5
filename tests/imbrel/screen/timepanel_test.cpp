// The game clock: digits filled from the decimal text's end, dates it cannot show leaving the
// picture alone, the two-hour period icons, the fold and help buttons, and a clock packet from the
// session reaching it through the world entry's link.
#include <gtest/gtest.h>

#include "imbrel/screen/helppanel.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/timepanel.h"
#include "imbrel/screen/worldentrylink.h"
#include "systemfixture.h"

namespace {

class ClockTest : public systemtest::SystemWindowTest {
protected:
    // The base fixture is set up first, because the panel is placed into the screen it prepares.
    void SetUp() override {
        SystemWindowTest::SetUp();
        clockPanel = place(new TimePanel());
    }
    // The digits shown, as text: big digits by their atlas x, small ones by theirs.
    std::string shown() const {
        // Turns atlas positions back into text such as "007 03 09 05", so one comparison covers
        // all nine digits. A big digit at x 459 reads (459 - 431) / 14 = 2; a small one at x 861
        // reads (861 - 828) / 11 = 3.
        std::string s;
        for (int i = 0; i < 3; ++i) s += char('0' + (clockPanel->yearDigit(i)->getTexturePos().x - 431) / 14);
        // Pointers to the three getters let one loop read every two-digit field; they must keep
        // the same signature for this list to compile.
        for (auto digit : {&TimePanel::monthDigit, &TimePanel::dayDigit, &TimePanel::hourDigit}) {
            s += ' ';
            for (int i = 0; i < 2; ++i)
                s += char('0' + ((clockPanel->*digit)(i)->getTexturePos().x - 828) / 11);
        }
        return s;
    }
    Vantrel::GUPoint icon() const { return clockPanel->periodIcon()->getTexturePos(); }

    TimePanel* clockPanel = nullptr;
};

TEST_F(ClockTest, DigitsComeFromTheTextsEndAndBadDatesChangeNothing) {
    EXPECT_EQ(clockPanel->getPosition().x, 1024 - 135);
    EXPECT_EQ(clockPanel->getPosition().y, 195);
    clockPanel->setTime(7, 3, 9, 5);
    // Index 0 is the leftmost digit, so year 7 sits at index 2 and the places before it show
    // zeros.
    EXPECT_EQ(shown(), "007 03 09 05");
    EXPECT_EQ(icon().x, 536);
    EXPECT_EQ(icon().y, 811);
    // The labels carry the plain numbers without the padding zeros, and setting the time fills
    // them while the year label stays hidden.
    EXPECT_EQ(clockPanel->yearLabel()->getText(), systemtest::cp949("제라스 : 7 년"));
    EXPECT_EQ(clockPanel->dateLabel()->getText(), systemtest::cp949("3월 9일 5시"));
    EXPECT_FALSE(clockPanel->yearLabel()->isVisible());

    // The largest value of each field that is still drawn; hour 24 counts as valid beside hour 0.
    clockPanel->setTime(999, 12, 31, 24);
    EXPECT_EQ(shown(), "999 12 31 24");
    // Each bound just past what the clock shows: stored, not drawn.
    const struct {
        int year, month, day, hour;
    } refused[] = {{1000, 1, 1, 1}, {5, 13, 1, 1}, {5, 1, 32, 1}, {5, 1, 1, 25}};
    // Each row breaks one bound and keeps the other fields valid, so a missing check shows up on
    // its own row. The digits must still be those of the last accepted time.
    for (const auto& r : refused) {
        clockPanel->setTime(r.year, r.month, r.day, r.hour);
        EXPECT_EQ(shown(), "999 12 31 24") << r.year << " " << r.month << " " << r.day << " " << r.hour;
        // The getters return the refused values, so they can differ from what the digits show.
        EXPECT_EQ(clockPanel->year(), r.year);
        EXPECT_EQ(clockPanel->hour(), r.hour);
    }
    EXPECT_EQ(clockPanel->yearLabel()->getText(), systemtest::cp949("제라스 : 999 년"));
}

TEST_F(ClockTest, EachHourShowsItsPeriodIcon) {
    // Hours 19-20 show the icon of 9-10.
    const int expected[25][2] = {{431, 811}, {466, 811}, {466, 811}, {501, 811}, {501, 811},
                                 {536, 811}, {536, 811}, {571, 811}, {571, 811}, {431, 829},
                                 {431, 829}, {466, 829}, {466, 829}, {501, 829}, {501, 829},
                                 {536, 829}, {536, 829}, {571, 829}, {571, 829}, {431, 829},
                                 {431, 829}, {431, 848}, {431, 848}, {431, 811}, {431, 811}};
    // Both ends are included, hence 25 rows. Hours 23, 24 and 0 share one icon, so the picture
    // does not change at midnight.
    for (int hour = 0; hour <= 24; ++hour) {
        clockPanel->setTime(1, 1, 1, hour);
        EXPECT_EQ(icon().x, expected[hour][0]) << hour;
        EXPECT_EQ(icon().y, expected[hour][1]) << hour;
    }
}

TEST_F(ClockTest, FoldTogglesTheBodyAndHelpOpensTheClocksTopic) {
    Vantrel::GUComponent* fold = nullptr;
    Vantrel::GUComponent* help = nullptr;
    // The cast is unchecked: both buttons are looked up in the panel's first child, which must
    // stay the bar that holds them.
    auto* bar = static_cast<Vantrel::GUPanel*>(clockPanel->childAt(0));
    fold = bar->findChild(TimePanel::ID_FOLD);
    help = bar->findChild(TimePanel::ID_HELP);
    ASSERT_NE(fold, nullptr);
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(clickOn(*fold, Vantrel::EVENT_MOUSE_UP));
    EXPECT_FALSE(clockPanel->body()->isVisible());
    // The same button brings the body back, so it has to remain clickable while the body is
    // hidden.
    EXPECT_TRUE(clickOn(*fold, Vantrel::EVENT_MOUSE_UP));
    EXPECT_TRUE(clockPanel->body()->isVisible());
    EXPECT_TRUE(clickOn(*help, Vantrel::EVENT_MOUSE_UP));
    // Exactly one entry is expected, which also shows that the two fold clicks sent nothing
    // through the links.
    EXPECT_EQ(links.take(), std::vector<std::string>{"help 1 " + systemtest::cp949("제라스 시간")});
}

TEST_F(ClockTest, TheWorldEntryLinkReachesTheBuiltScreensClockAndHelp) {
    serveTable("help", "[record]\nid = 1\ntitle = \"list\"\n[record]\nid = 9\ntitle = \"level five\"\n",
               "helps");
    // Must succeed before findHelp(9) is dereferenced further down, since that lookup has no check
    // of its own.
    ASSERT_TRUE(loadHelpTable("helps"));
    GameWorldEntryLink link;
    link.setTime(7, 3, 9, 5);  // nothing built yet: nothing to reach
    MainWindow& built = MainWindow::instance();
    built.create();
    ASSERT_NE(built.timePanel(), nullptr);
    link.setTime(7, 3, 9, 5);
    // Index 1 is the units digit: month 3 lands at 828 + 33 = 861.
    EXPECT_EQ(built.timePanel()->monthDigit(1)->getTexturePos().x, 828 + 3 * 11);
    EXPECT_EQ(built.timePanel()->hourDigit(1)->getTexturePos().x, 828 + 5 * 11);
    link.openHelpTopic(*findHelp(9));
    EXPECT_TRUE(built.helpPanel()->isVisible());
    EXPECT_EQ(built.helpPanel()->column(), HelpPanel::COLUMN_RIGHT);
    EXPECT_EQ(built.helpPanel()->currentTitle(), "level five");
    // The main window is a single shared instance, so it is taken down here rather than left built
    // for later tests.
    built.teardown();
    link.setTime(1, 1, 1, 1);  // torn down: nothing to reach
}

}  // namespace
