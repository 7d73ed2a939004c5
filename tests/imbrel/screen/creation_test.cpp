// Character creation on the select window: the 38-byte request, the stat rows, the appearance
// limits, the job choice with its preview, the name checks and the server's answers.
#include "imbrel/data/npc.h"
#include "platform/pcodepage.h"
#include "selectfixture.h"
#include "vantrel/gui/vcursefilter.h"

using selecttest::Bytes;
using selecttest::characterRecord;

namespace {

// A new form starts with every stat at 10 and five free points, and each raise moves one point
// into a stat. Four raises give 12, 10, 10, 11, 11 and leave 1 point, while one step up takes the
// face from 1 to 2.
TEST(CreationRecord, MatchesTheHandWrittenBytes) {
    CreationForm form;
    form.name = "Kim";
    form.job = 3;
    form.faceUp();
    EXPECT_TRUE(form.raise(0));
    EXPECT_TRUE(form.raise(0));
    EXPECT_TRUE(form.raise(3));  // stat 4
    EXPECT_TRUE(form.raise(4));  // stat 3
    uint8_t record[CreationForm::RECORD_SIZE];
    form.writeRecord(record);
    // Every number is a 16-bit value with its low byte first. The parts add up to 17 + 1 + 2 + 2 +
    // 2 + 2 + 10 + 2 = 38 bytes, which puts the face at offset 18, the job at 24, the stats at 26
    // and the points at 36. Moving any field shifts all that follow it.
    const uint8_t want[38] = {
        'K', 'i', 'm', 0, 0,  0, 0,  0, 0,  0, 0, 0, 0, 0, 0, 0, 0,  // name, 17 bytes
        0,                                                           // zero
        2,   0,                                                      // face
        1,   0,                                                      // hair
        0,   0,                                                      // hair colour
        3,   0,                                                      // job
        12,  0,   10,  0, 10, 0, 11, 0, 11, 0,                       // stats 0 to 4
        1,   0,                                                      // unspent points
    };
    EXPECT_EQ(Bytes(want, want + 38), Bytes(record, record + 38));
}

// Points and stats trade one for one: five raises empty the pool and bring stat 1 from 10 to 15,
// and a lower hands one point back.
TEST(CreationRecord, PointsAndStatsStayInTheirRanges) {
    CreationForm form;
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(form.raise(1));
    EXPECT_FALSE(form.raise(2)) << "no points left";
    EXPECT_EQ(15, form.stats[1]);
    EXPECT_FALSE(form.lower(2)) << "a stat at its start";
    EXPECT_TRUE(form.lower(1));
    EXPECT_EQ(1, form.points);
    EXPECT_EQ(14, form.stats[1]);
    // One point is free again at this step, so the refusal comes from the row number, which must
    // be 0 to 4, and not from an empty pool.
    EXPECT_FALSE(form.raise(5));
    EXPECT_FALSE(form.lower(-1));
}

// Each test starts from the job choice of a select window that already holds two characters. A
// test then presses controls, types through the input method and plays the server with receive,
// reading the results from the window, its form and the recording stage.
class Creation : public selecttest::SelectTest {
protected:
    void SetUp() override {
        SelectTest::SetUp();
        // One description record: its number 2 at offset 0, then three lines of 64 bytes each at
        // offsets 12, 76 and 140. No other record is in the table, so a job that looks for a
        // different number finds nothing.
        Bytes talk(NpcScript::RECORD_SIZE, 0);
        RecordBytes::putI32(talk.data(), 0, 2);
        for (int i = 0; i < 3; ++i)
            RecordBytes::putText(talk.data(), 12 + 64 * i, 64, "warrior " + std::to_string(i));
        addEntry("data/script/npc.scr", talk);
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // against a table that did not load.
        ASSERT_TRUE(loadNpcScriptTable("data/script/npc.scr"));
        // Slots 0 and 1 are taken, which is why the creation tests below look for the new
        // character in slot 2.
        setCharacter(0, characterRecord("zero"));
        setCharacter(1, characterRecord("one"));
        open();
        pressControl(window().bottomBar(), SelectWindow::ID_CREATE);
        ASSERT_TRUE(window().jobPanel()->isVisible());
    }
    // The script table and the word filter are not members of the fixture and would last beyond
    // it, so both are reset here before the next test.
    void TearDown() override {
        clearNpcScriptTable();
        Vantrel::CurseFilter::instance().loadFromMemory("", 0);
        SelectTest::TearDown();
    }
    // The text goes in one byte at a time, with a refresh after each. It lands in whichever box
    // the input method is attached to, so the name box must have the focus first. The cast keeps
    // bytes from 0x80 up from turning negative where char is signed.
    void type(const std::string& text) {
        for (char c : text) {
            Vantrel::ImeInput::instance().onChar(static_cast<unsigned char>(c));
            Vantrel::ImeInput::instance().refresh();
        }
    }
    // Job choice (button 11, job 1), OK, the name, OK: the stat page.
    void toStatPage(const std::string& name = "Hong") {
        pressControl(window().jobPanel(), SelectWindow::ID_JOB_FIRST + 1);
        pressControl(window().jobPanel(), SelectWindow::ID_JOB_OK);
        type(name);
        pressControl(window().namePanel(), SelectWindow::ID_NAME_OK);
        // A fatal check inside a helper ends only the helper. The calling test goes on, so its
        // later failures may just follow from this one.
        ASSERT_TRUE(window().statPanel()->isVisible());
    }
};

// Buttons are not in job order: counted from ID_JOB_FIRST, buttons 0, 1, 2 and 3 stand for jobs 4,
// 1, 3 and 2, as the tests here show.
TEST_F(Creation, AJobChoiceBuildsItsPreviewMovesTheCameraAndReadsItsDescription) {
    stage.calls.clear();
    pressControl(window().jobPanel(), SelectWindow::ID_JOB_FIRST + 1);
    EXPECT_EQ(1, window().form().job);
    // Exactly one figure may be alive after the press, and that one is the preview.
    EXPECT_EQ(0, stage.alivePlayers() - 1) << "the slot figures give way to the preview";
    const selecttest::ModelLog& preview = *stage.models.back();
    EXPECT_TRUE(preview.alive);
    EXPECT_EQ(1, preview.job);
    EXPECT_EQ(1, preview.sex);
    // The expected place works out to x 495 and z -9815, and the yaw to -63 degrees.
    EXPECT_FLOAT_EQ(2048.0f - 1553.0f, preview.place.x);
    EXPECT_FLOAT_EQ(-6144.0f - 3671.0f, preview.place.z);
    EXPECT_FLOAT_EQ(110.2f, preview.ground);
    EXPECT_FLOAT_EQ(-0.35f * Vantrel::Math::PI, preview.yaw);
    EXPECT_EQ(std::vector<std::string>{"camera 3"}, stage.calls);
    EXPECT_EQ("warrior 0", window().descriptionLabel(0)->getText());
    EXPECT_EQ("warrior 2", window().descriptionLabel(2)->getText());

    // The fourth button: job 2, a figure of sex 2; no description record leaves the lines as they were.
    pressControl(window().jobPanel(), SelectWindow::ID_JOB_FIRST + 3);
    EXPECT_EQ(2, stage.models.back()->job);
    EXPECT_EQ(2, stage.models.back()->sex);
    // The stage's list keeps figures that are gone, in the order they were built. The last but one
    // is therefore the job 1 preview, which the new choice had to remove.
    EXPECT_FALSE(stage.models[stage.models.size() - 2]->alive);
    EXPECT_EQ("warrior 0", window().descriptionLabel(0)->getText());
}

// OK on the name page moves on to the stat page only when the name passes; each refused name
// leaves the page open.
TEST_F(Creation, NameChecksShowTheirNoticesAndTheBoxTakesFourteenBytes) {
    pressControl(window().jobPanel(), SelectWindow::ID_JOB_FIRST);
    pressControl(window().jobPanel(), SelectWindow::ID_JOB_OK);
    ASSERT_TRUE(window().namePanel()->isVisible());
    EXPECT_EQ(window().nameBox(), Vantrel::ImeInput::instance().getTextbox());
    EXPECT_EQ(jobName(4), window().jobNameLabel(false)->getText());
    Vantrel::CurseFilter::instance().loadFromMemory("badword\n", 8);
    struct Row {
        std::string typed;
        int notice;  // -1: none
    } rows[] = {
        {"", 1109}, {"a", 1110}, {"xbadwordx", -1},  // refused without a word
    };
    for (const Row& r : rows) {
        window().nameBox()->gainFocus();
        type(r.typed);
        // The notice of the row before must be hidden first. Otherwise 1110 from the one-letter
        // name would still be showing when the filtered name expects none.
        window().errorPanel()->setVisible(false);
        pressControl(window().namePanel(), SelectWindow::ID_NAME_OK);
        EXPECT_EQ(r.notice, shownNotice()) << r.typed;
        EXPECT_TRUE(window().namePanel()->isVisible()) << r.typed;
    }
    window().errorPanel()->setVisible(false);
    // The box holds CP949 text, so the UTF-8 literal is converted. Its five syllables take 10
    // bytes, a length the page would accept, so only the comparison with the placeholder can
    // refuse it.
    window().nameBox()->setText(Platform::utf8ToCp949("입력하세요").c_str());
    pressControl(window().namePanel(), SelectWindow::ID_NAME_OK);
    EXPECT_EQ(1109, shownNotice()) << "the placeholder counts as empty";
    window().errorPanel()->setVisible(false);

    // Taking the focus drops the placeholder; were its 10 bytes kept, only four of the typed
    // letters would fit.
    window().nameBox()->gainFocus();
    type("abcdefghijklmnO");
    EXPECT_EQ("abcdefghijklmn", window().nameBox()->getText()) << "no 15th byte";
    pressControl(window().namePanel(), SelectWindow::ID_NAME_OK);
    EXPECT_TRUE(window().statPanel()->isVisible());
    EXPECT_FALSE(window().namePanel()->isVisible());
    EXPECT_EQ("abcdefghijklmn", window().statNameLabel()->getText());
    EXPECT_EQ("abcdefghijklmn", window().form().name);
}

TEST_F(Creation, StatRowsThreeAndFourChangeStatsFourAndThree) {
    toStatPage();
    struct Row {
        int row, stat;
    } rows[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 3}};
    for (const Row& r : rows) {
        pressControl(window().statPanel(), SelectWindow::ID_STAT_PLUS_FIRST + r.row);
        // All five stats are checked each time, so a press that also touched another stat would
        // show. The minus at the end of each round brings everything back to 10, which the next
        // round relies on.
        for (int s = 0; s < 5; ++s) EXPECT_EQ(s == r.stat ? 11 : 10, window().form().stats[s]) << r.row;
        // The label is found by row, not by stat: the label of row 3 shows stat 4.
        EXPECT_EQ("11", window().statLabel(r.row)->getText());
        EXPECT_EQ("4", window().pointsLabel()->getText());
        pressControl(window().statPanel(), SelectWindow::ID_STAT_MINUS_FIRST + r.row);
        EXPECT_EQ(10, window().form().stats[r.stat]);
        EXPECT_EQ("5", window().pointsLabel()->getText());
    }
    // Minus on a stat at 10 does nothing; all five spent, plus does nothing and minus gives one back.
    pressControl(window().statPanel(), SelectWindow::ID_STAT_MINUS_FIRST);
    EXPECT_EQ(5, window().form().points);
    // Five presses use up the points and bring the stat to 15; the sixth finds none left.
    for (int i = 0; i < 6; ++i) pressControl(window().statPanel(), SelectWindow::ID_STAT_PLUS_FIRST + 2);
    EXPECT_EQ(15, window().form().stats[2]);
    EXPECT_EQ("0", window().pointsLabel()->getText());
    // Row 1 is still at 10, so its minus has nothing to give back even though the pool is empty.
    pressControl(window().statPanel(), SelectWindow::ID_STAT_MINUS_FIRST + 1);
    EXPECT_EQ(0, window().form().points) << "each minus changes only its own row";
    pressControl(window().statPanel(), SelectWindow::ID_STAT_MINUS_FIRST + 2);
    EXPECT_EQ(1, window().form().points);
}

TEST_F(Creation, FaceStopsAtOneAndTwoHairStaysAndAnotherJobResetsThem) {
    toStatPage();
    pressControl(window().statPanel(), SelectWindow::ID_FACE_MINUS);
    EXPECT_EQ(1, window().form().face);
    for (int i = 0; i < 3; ++i) pressControl(window().statPanel(), SelectWindow::ID_FACE_PLUS);
    EXPECT_EQ(2, window().form().face);
    pressControl(window().statPanel(), SelectWindow::ID_HAIR_PLUS);
    pressControl(window().statPanel(), SelectWindow::ID_HAIR_MINUS);
    EXPECT_EQ(1, window().form().hair);
    pressControl(window().statPanel(), SelectWindow::ID_FACE_MINUS);
    pressControl(window().statPanel(), SelectWindow::ID_FACE_MINUS);
    EXPECT_EQ(1, window().form().face);
    pressControl(window().statPanel(), SelectWindow::ID_FACE_PLUS);
    EXPECT_EQ(2, window().form().face);

    // Back to the job choice: another job starts from face 1.
    pressControl(window().statPanel(), SelectWindow::ID_CREATE_CANCEL);
    EXPECT_FALSE(window().statPanel()->isVisible());
    EXPECT_TRUE(window().bottomBar()->isVisible());
    pressControl(window().bottomBar(), SelectWindow::ID_CREATE);
    pressControl(window().jobPanel(), SelectWindow::ID_JOB_FIRST + 2);
    // The face was 2 when the stat page was left, so a 1 here can only come from the reset.
    EXPECT_EQ(1, window().form().face);
    EXPECT_EQ(3, window().form().job);
}

TEST_F(Creation, CreateSendsTheRecordOnceAndSuccessAddsTheCharacter) {
    toStatPage("Hong");
    // Rows 2 and 4 raise stats 2 and 3 to 11 and leave 3 of the 5 points.
    pressControl(window().statPanel(), SelectWindow::ID_STAT_PLUS_FIRST + 2);
    pressControl(window().statPanel(), SelectWindow::ID_STAT_PLUS_FIRST + 4);
    pressControl(window().statPanel(), SelectWindow::ID_CREATE_SEND);
    pressControl(window().statPanel(), SelectWindow::ID_CREATE_SEND);
    ASSERT_EQ(1u, sentOf(1, 6).size()) << "a second request waits for the first answer";
    uint8_t want[CreationForm::RECORD_SIZE];
    window().form().writeRecord(want);
    EXPECT_EQ(Bytes(want, want + 38), sentOf(1, 6)[0]);

    // Byte 0 of the answer is 1 for success, and the starting x and z follow as floats at offsets
    // 4 and 8. Everything else in the new record has to come from the form or from fixed starting
    // values.
    Bytes reply(12, 0);
    reply[0] = 1;
    RecordBytes::putF32(reply.data(), 4, 508.5f);
    RecordBytes::putF32(reply.data(), 8, -9734.25f);
    receive(3, 6, reply);
    EXPECT_FALSE(window().waiting());
    const CharInfo made(window().characterRecord(2));
    EXPECT_EQ("Hong", made.name());
    EXPECT_EQ(1, made.appearance1());
    EXPECT_EQ(1, made.characterClass());
    EXPECT_EQ(1, made.gender());
    EXPECT_EQ(1, made.level());
    // Both values are 120 because a raised stat of 11 goes into each; an untouched 10 would give
    // 110.
    EXPECT_EQ((1 + 11) * 10, made.outer());
    EXPECT_EQ((1 + 11) * 10, made.inner());
    EXPECT_FLOAT_EQ(508.5f, made.x());
    EXPECT_FLOAT_EQ(-9734.25f, made.z());
    const uint8_t* stats = window().statRecord(2);
    EXPECT_EQ(11, RecordBytes::i16(stats, 4));
    EXPECT_EQ(11, RecordBytes::i16(stats, 6));
    EXPECT_EQ(3, RecordBytes::i16(stats, 20));
    EXPECT_EQ(2, RecordBytes::i16(stats, 22));
    EXPECT_EQ(2, window().selectedSlot());
    EXPECT_EQ(2, window().startSlot());
    EXPECT_NE(nullptr, stage.slotModel(2));
    EXPECT_EQ("Hong", window().infoLabel(0)->getText());
    EXPECT_TRUE(window().bottomBar()->isVisible());
    EXPECT_FALSE(window().statPanel()->isVisible());
}

TEST_F(Creation, ATakenNameReopensTheNameEntry) {
    toStatPage("Taken");
    pressControl(window().statPanel(), SelectWindow::ID_CREATE_SEND);
    // Byte 0 is 0 for a refusal and byte 1 carries the reason; 206 leads to notice 1105.
    receive(3, 6, {0, 206, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(1105, shownNotice());
    EXPECT_FALSE(window().waiting());
    EXPECT_TRUE(window().namePanel()->isVisible());
    EXPECT_FALSE(window().statPanel()->isVisible());
    EXPECT_FALSE(window().infoPanel()->isVisible());
    EXPECT_EQ(window().nameBox(), Vantrel::ImeInput::instance().getTextbox());
    // A created character has its face here, at least 1, so 0 shows that slot 2 was left empty.
    EXPECT_EQ(0, window().characterRecord(2)[CharInfo::APPEARANCE_1]);
}

TEST_F(Creation, CancelGoesOneStepBack) {
    stage.calls.clear();
    pressControl(window().jobPanel(), SelectWindow::ID_JOB_CANCEL);
    EXPECT_FALSE(window().jobPanel()->isVisible());
    EXPECT_TRUE(window().infoPanel()->isVisible());
    // The order counts as well: the comparison wants camera 0 before camera 1, and no other call.
    EXPECT_EQ((std::vector<std::string>{"camera 0", "camera 1"}), stage.calls);
    EXPECT_NE(nullptr, stage.slotModel(1)) << "the list stands again";

    pressControl(window().bottomBar(), SelectWindow::ID_CREATE);
    pressControl(window().jobPanel(), SelectWindow::ID_JOB_OK);
    pressControl(window().namePanel(), SelectWindow::ID_NAME_CANCEL);
    EXPECT_FALSE(window().namePanel()->isVisible());
    EXPECT_TRUE(window().jobPanel()->isVisible());
    // The input method has to let go of the box, or further typing would still go into the hidden
    // name page.
    EXPECT_EQ(nullptr, Vantrel::ImeInput::instance().getTextbox());
}

}  // namespace
