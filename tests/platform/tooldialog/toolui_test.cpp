// The tools' dialogs drawn by ImGui without a window: input fed as the tool window feeds it, the
// messages each control sends, and the Korean font.
#include <SDL_scancode.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <string>
#include <vector>

#include "platform/pcodepage.h"
#include "platform/pfont.h"
#include "platform/tooldialog/tooldialog.h"
#include "platform/tooldialog/toolui.h"

namespace {

using Platform::ControlKind;
using Platform::ToolDialog;
using Platform::ToolMessage;
using Platform::ToolRect;
using Platform::ToolUi;

// Drives the tools' dialogs through ToolUi without a window and checks the messages, texts and
// selections that result. A test adds controls to the fixture's dialog, runs frames so that they
// have places, then feeds mouse and key input at the rectangles ToolUi reports. The dialog's
// procedure records the messages, which are compared with expected ones built here, so their
// number and order count as well as their content. Two further parts look at what was drawn: one
// finds glyphs in the vertex data, the other asks whether the font covers the tools' Korean texts.
ToolMessage message(int kind, int id, int code, int position = 0, int row = -1) {
    ToolMessage m;
    m.kind = kind;
    m.id = id;
    m.code = code;
    m.position = position;
    // -1 stands for no row; of the expected messages only the list's double click names one.
    m.row = row;
    return m;
}

// One dialog in a headless ToolUi, its messages recorded, driven a frame at a time.
class ToolUiTest : public ::testing::Test {
protected:
    ToolUiTest() : dialog_(200, "Test") {
        dialog_.setProcedure([this](ToolDialog&, const ToolMessage& m) {
            // Activation is left out because it comes from the dialog and not from a control, and
            // would upset the exact comparisons.
            if (m.kind != Platform::TOOL_ACTIVATE) received_.push_back(m);
        });
        ui_.addDialog(&dialog_);
    }

    // The fixed step of 1/60 second makes ImGui's timing, such as that of a double click,
    // independent of how fast the test runs.
    void frame() { ui_.frame(800, 600, 1.0f / 60.0f); }
    // Builds the dialog once so that every control has its place.
    void settle() {
        // ImGui takes some sizes from the frame before, so one frame is not enough for final
        // places.
        frame();
        frame();
    }
    ToolRect rectOf(int id, int part = Platform::PART_WHOLE) {
        ToolRect r;
        // EXPECT is used because ASSERT cannot stand in a function that returns a value. After a
        // failure the caller gets the rectangle as it was left.
        EXPECT_TRUE(ui_.controlRect(dialog_, id, part, r)) << "control " << id << " part " << part;
        return r;
    }
    // A click as a hand makes it: over the place, down, up, each seen by a frame.
    void clickAt(float x, float y) {
        ui_.mouseMove(x, y);
        frame();
        ui_.mouseButton(0, true);
        frame();
        ui_.mouseButton(0, false);
        frame();
    }
    void click(int id, int part = Platform::PART_WHOLE) {
        ToolRect r = rectOf(id, part);
        clickAt(r.centreX(), r.centreY());
    }
    // Somewhere in the dialog's window but on no control: under its last control.
    void clickEmpty(int lastId) {
        ToolRect r = rectOf(lastId);
        clickAt(r.x + 2.0f, r.y + r.height + 4.0f);
    }
    void type(int scancode, bool shift = false) {
        // Down and up both arrive before the one frame, so a quick tap must not be lost between
        // frames.
        ui_.key(scancode, true, shift);
        ui_.key(scancode, false, shift);
        frame();
    }

    ToolUi ui_;
    ToolDialog dialog_;
    std::vector<ToolMessage> received_;
};

TEST_F(ToolUiTest, AButtonClickAndACheckBoxClickEachSendOneCommand) {
    dialog_.add(10, ControlKind::BUTTON, "Go");
    dialog_.add(11, ControlKind::CHECK_BOX, "Wire View");
    settle();
    click(10);
    click(11);
    const std::vector<ToolMessage> expected = {message(Platform::TOOL_COMMAND, 10, 0),
                                               message(Platform::TOOL_COMMAND, 11, 0)};
    EXPECT_EQ(received_, expected);
    EXPECT_TRUE(dialog_.checked(11)) << "a check box changes its own state before the message";
}

TEST_F(ToolUiTest, AProceduresOwnSetsSendNothing) {
    dialog_.add(20, ControlKind::EDIT);
    dialog_.add(21, ControlKind::COMBO);
    dialog_.add(22, ControlKind::SCROLL_BAR);
    dialog_.add(23, ControlKind::CHECK_BOX, "c");
    settle();
    dialog_.setText(20, "12");
    dialog_.addString(21, "a");
    dialog_.setSelection(21, 0);
    dialog_.setRange(22, 0, 255);
    dialog_.setPosition(22, 40);
    dialog_.setChecked(23, true);
    // The frames after the sets matter: a control that compares its value with what it last drew
    // would report the change only here.
    settle();
    EXPECT_TRUE(received_.empty());
}

TEST_F(ToolUiTest, AnEditSendsFocusChangeAndFocusLoss) {
    dialog_.add(30, ControlKind::EDIT, "7");
    dialog_.add(31, ControlKind::LABEL, "below");
    settle();
    click(30);
    // The click may leave the caret on either side of the 7. End puts it behind, so that the 2
    // gives "72" and not "27".
    type(SDL_SCANCODE_END);
    type(SDL_SCANCODE_2);
    clickEmpty(31);
    const std::vector<ToolMessage> expected = {
        message(Platform::TOOL_COMMAND, 30, Platform::EDIT_SET_FOCUS),
        message(Platform::TOOL_COMMAND, 30, Platform::EDIT_CHANGE),
        message(Platform::TOOL_COMMAND, 30, Platform::EDIT_KILL_FOCUS)};
    EXPECT_EQ(received_, expected);
    EXPECT_EQ(dialog_.text(30), "72");
}

TEST_F(ToolUiTest, TypedKeysWithShiftAndAKoreanSyllableReachTheEditAsCp949) {
    dialog_.add(40, ControlKind::EDIT);
    dialog_.add(41, ControlKind::EDIT).numbers = true;
    dialog_.add(42, ControlKind::LABEL, "below");
    settle();
    click(40);
    // A scancode names a key and not a character, so ToolUi has to apply Shift itself: A gives
    // "A", 1 gives "!", and B without Shift gives "b".
    type(SDL_SCANCODE_A, true);
    type(SDL_SCANCODE_1, true);
    type(SDL_SCANCODE_B);
    // The Hangul key, then g k s: one syllable, ended by the space.
    type(SDL_SCANCODE_LANG1);
    EXPECT_TRUE(ui_.koreanMode());
    // On the two-set Korean layout these keys are ㅎ, ㅏ and ㄴ, which join into 한. Until something
    // ends it, the syllable can be read from composing().
    type(SDL_SCANCODE_G);
    type(SDL_SCANCODE_K);
    type(SDL_SCANCODE_S);
    EXPECT_EQ(ui_.composing(), Platform::utf8ToCp949("한"));
    type(SDL_SCANCODE_SPACE);
    // The Korean mode is asked of the ToolUi and not of one edit, so it is switched off before
    // typing into the next one.
    type(SDL_SCANCODE_LANG1);
    EXPECT_EQ(dialog_.text(40), "A!b" + Platform::utf8ToCp949("한") + " ");
    // A numbers-only edit takes the digits only.
    click(41);
    // The letter and the minus sign are dropped and the 4 is kept, so not even a sign gets
    // through.
    type(SDL_SCANCODE_X);
    type(SDL_SCANCODE_4);
    type(SDL_SCANCODE_MINUS);
    clickEmpty(42);
    EXPECT_EQ(dialog_.text(41), "4");
}

// Where the font's glyph of `c` was drawn inside `box` in the last frame: the left edges, in drawing
// order (a glyph's quad starts at its top left corner, with the glyph's first texture corner).
std::vector<float> glyphsDrawn(ToolUi& ui, ImWchar c, const ToolRect& box) {
    std::vector<float> xs;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    // The ToolUi's own context must be current for GetIO to find its fonts. The previous one is
    // put back at the end.
    ImGui::SetCurrentContext(ui.context());
    // The lookup without fallback gives null for a missing character. The usual one would give the
    // substitute glyph, and its places would be taken for those of `c`.
    const ImFontGlyph* glyph = ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(c);
    const ImDrawData* drawn = ui.drawData();
    if (glyph != nullptr && drawn != nullptr) {
        // Of a quad's four corners only the first has both U0 and V0, so each drawn glyph counts
        // once. Exact comparison of floats works because the font's own values are copied into the
        // vertices.
        for (int l = 0; l < drawn->CmdListsCount; ++l)
            for (const ImDrawVert& v : drawn->CmdLists[l]->VtxBuffer)
                if (v.uv.x == glyph->U0 && v.uv.y == glyph->V0 && v.pos.x >= box.x &&
                    v.pos.x < box.x + box.width && v.pos.y >= box.y && v.pos.y < box.y + box.height)
                    xs.push_back(v.pos.x);
    }
    ImGui::SetCurrentContext(previous);
    return xs;
}

TEST_F(ToolUiTest, TheComposingSyllableShowsInTheEditAtTheCaretAndIsSentOnce) {
    Platform::FontFace face;
    ASSERT_TRUE(face.open("NanumGothic", 80, 16)) << "fonts-nanum is installed by scripts/setup";
    // The syllable can only be looked for in the drawing if the loaded font has a glyph for it.
    ASSERT_TRUE(ui_.loadFont(face.path(), 16.0f));
    dialog_.add(50, ControlKind::EDIT, "ab").width = 160;
    settle();
    const ToolRect box = rectOf(50);
    click(50);
    type(SDL_SCANCODE_END);
    // End and then Left put the caret between the two letters wherever the click landed.
    type(SDL_SCANCODE_LEFT);
    type(SDL_SCANCODE_LANG1);
    type(SDL_SCANCODE_G);
    type(SDL_SCANCODE_K);
    type(SDL_SCANCODE_S);
    const ImWchar han = 0xD55C;  // 한

    // Composing: inside the box, between the "a" and the "b" the caret stood between; not yet text.
    std::vector<float> syllable = glyphsDrawn(ui_, han, box);
    ASSERT_EQ(syllable.size(), 1u) << "the composing syllable is drawn once, inside the edit";
    const std::vector<float> as = glyphsDrawn(ui_, 'a', box), bs = glyphsDrawn(ui_, 'b', box);
    ASSERT_FALSE(as.empty());
    ASSERT_FALSE(bs.empty());
    EXPECT_LT(as.back(), syllable[0]);
    EXPECT_GT(bs.back(), syllable[0]) << "the text after the caret moves right of the composition";
    EXPECT_EQ(dialog_.text(50), "ab");
    const std::vector<ToolMessage> focusOnly = {
        message(Platform::TOOL_COMMAND, 50, Platform::EDIT_SET_FOCUS)};
    EXPECT_EQ(received_, focusOnly);

    // The Hangul key ends the composition: the syllable enters the text once, in one change, and is
    // drawn once, by the edit itself.
    type(SDL_SCANCODE_LANG1);
    // glyphsDrawn reads only the last frame, so one more is run for the edit to draw the text it
    // has taken in.
    frame();
    EXPECT_EQ(dialog_.text(50), "a" + Platform::utf8ToCp949("한") + "b");
    const std::vector<ToolMessage> committed = {message(Platform::TOOL_COMMAND, 50, Platform::EDIT_SET_FOCUS),
                                                message(Platform::TOOL_COMMAND, 50, Platform::EDIT_CHANGE)};
    EXPECT_EQ(received_, committed);
    syllable = glyphsDrawn(ui_, han, box);
    ASSERT_EQ(syllable.size(), 1u);
    EXPECT_LT(syllable[0], glyphsDrawn(ui_, 'b', box).back());
}

TEST_F(ToolUiTest, AComboPickSelectsAndNotifies) {
    dialog_.add(50, ControlKind::COMBO);
    for (const char* t : {"00:00", "00:30", "01:00"}) dialog_.setItemData(50, dialog_.addString(50, t), 1800);
    dialog_.setSelection(50, 0);
    settle();
    click(50);
    settle();  // the list opens, placed after its first frame
    // Rows count from 0 after PART_ROW, so + 2 is "01:00", and the selection expected below is 2.
    click(50, Platform::PART_ROW + 2);
    const std::vector<ToolMessage> expected = {
        message(Platform::TOOL_COMMAND, 50, Platform::COMBO_SELECTION_CHANGED)};
    EXPECT_EQ(received_, expected);
    EXPECT_EQ(dialog_.selection(50), 2);
}

TEST_F(ToolUiTest, AScrollBarsPartsSendTheirCodes) {
    dialog_.add(60, ControlKind::SCROLL_BAR);
    dialog_.setRange(60, 0, 100);
    // The middle of the range leaves a page area on both sides of the thumb, so all four parts can
    // be clicked.
    dialog_.setPosition(60, 50);
    settle();
    struct Case {
        int part;
        int code;
    };
    const Case cases[] = {
        {Platform::PART_LINE_RIGHT, Platform::SCROLL_LINE_RIGHT},
        {Platform::PART_LINE_LEFT, Platform::SCROLL_LINE_LEFT},
        {Platform::PART_PAGE_RIGHT, Platform::SCROLL_PAGE_RIGHT},
        {Platform::PART_PAGE_LEFT, Platform::SCROLL_PAGE_LEFT},
    };
    for (const Case& c : cases) {
        received_.clear();
        click(60, c.part);
        // A fatal check, because the next line reads the first element.
        ASSERT_EQ(received_.size(), 1u) << c.part;
        EXPECT_EQ(received_[0], message(Platform::TOOL_HSCROLL, 60, c.code, 50)) << c.part;
    }
    EXPECT_EQ(dialog_.position(60), 50) << "the bar moves only when its procedure moves it";
    // A click on the thumb's track near its left end: a track position, then the final position.
    received_.clear();
    ToolRect track = rectOf(60, Platform::PART_THUMB);
    // The press sends the track code and the release the final one, both with the same position.
    // Three pixels from the left end of a 0 to 100 range must give a value below 10.
    clickAt(track.x + 3.0f, track.centreY());
    ASSERT_EQ(received_.size(), 2u);
    EXPECT_EQ(received_[0].code, Platform::SCROLL_THUMB_TRACK);
    EXPECT_EQ(received_[1].code, Platform::SCROLL_THUMB_POSITION);
    EXPECT_EQ(received_[1].position, received_[0].position);
    EXPECT_LT(received_[0].position, 10);
}

TEST_F(ToolUiTest, AListRowDoubleClickNamesTheRow) {
    ToolDialog& d = dialog_;
    Platform::ToolControl& list = d.add(70, ControlKind::LIST_VIEW);
    list.columns = {"name", "size"};
    list.rows = {{"a", "1"}, {"b", "2"}, {"c", "3"}};
    settle();
    click(70, Platform::PART_ROW + 1);
    EXPECT_TRUE(received_.empty()) << "a single click only selects";
    // The second press comes three frames after the first, about 0.05 seconds, well inside ImGui's
    // default double-click time of 0.3 seconds.
    click(70, Platform::PART_ROW + 1);
    const std::vector<ToolMessage> expected = {
        message(Platform::TOOL_NOTIFY, 70, Platform::LIST_DOUBLE_CLICK, 0, 1)};
    EXPECT_EQ(received_, expected);
    EXPECT_EQ(d.find(70)->selection, 1);
}

TEST_F(ToolUiTest, DisabledControlsAndADisabledDialogSendNothing) {
    dialog_.add(80, ControlKind::BUTTON, "off").enabled = false;
    dialog_.add(81, ControlKind::BUTTON, "on");
    dialog_.add(82, ControlKind::SCROLL_BAR).enabled = false;
    settle();
    click(80);
    click(82, Platform::PART_LINE_RIGHT);
    EXPECT_TRUE(received_.empty());
    // Control 81 is itself enabled, so its silence comes from the dialog. The same click sends one
    // message once the dialog is enabled again, which shows that the place was right.
    dialog_.enable(false);
    settle();
    click(81);
    EXPECT_TRUE(received_.empty());
    dialog_.enable(true);
    settle();
    click(81);
    EXPECT_EQ(received_.size(), 1u);
    // A hidden control is not drawn, so it cannot be reached.
    dialog_.showControl(81, false);
    received_.clear();
    ToolRect r;
    // The place is asked for before settle() draws the dialog without the control, and the click
    // follows those frames.
    ui_.controlRect(dialog_, 81, Platform::PART_WHOLE, r);
    settle();
    clickAt(r.centreX(), r.centreY());
    EXPECT_TRUE(received_.empty());
}

TEST_F(ToolUiTest, TheColourChooserAnswersAfterOkOrCancel) {
    dialog_.add(90, ControlKind::LABEL, "x");
    settle();
    std::array<uint32_t, 16> custom{};
    std::vector<std::pair<bool, std::array<uint8_t, 3>>> answers;
    auto record = [&](bool chosen, const std::array<uint8_t, 3>& rgb) { answers.emplace_back(chosen, rgb); };
    // The chooser gets the address of the custom colours, and the procedure holds the answers by
    // reference. Both are locals, so each chooser opened here is answered before the test ends.
    ui_.chooseColour({255, 0, 0}, &custom, record);
    settle();
    EXPECT_TRUE(answers.empty()) << "nothing goes on before the developer answers";
    ToolRect ok;
    // Button 1 is OK and button 2 is Cancel.
    ASSERT_TRUE(ui_.chooserButtonRect(1, ok));
    clickAt(ok.centreX(), ok.centreY());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].first);
    EXPECT_EQ(answers[0].second, (std::array<uint8_t, 3>{255, 0, 0}));
    // OK stores the choice in the first custom slot with red in the lowest byte: {255, 0, 0}
    // becomes 0x0000FF. The cancelled {1, 2, 3} would have become 0x030201.
    EXPECT_EQ(custom[0], 0x0000FFu);
    EXPECT_FALSE(ui_.choosingColour());

    ui_.chooseColour({1, 2, 3}, &custom, record);
    settle();
    ToolRect cancel;
    ASSERT_TRUE(ui_.chooserButtonRect(2, cancel));
    clickAt(cancel.centreX(), cancel.centreY());
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[1].first);
    EXPECT_EQ(custom[0], 0x0000FFu) << "Cancel keeps the custom colours";
}

TEST(ToolUiFont, EveryKoreanTextOfTheToolsHasItsGlyphs) {
    Platform::FontFace face;
    ASSERT_TRUE(face.open("NanumGothic", 80, 16)) << "fonts-nanum is installed by scripts/setup";
    ToolUi ui;
    ASSERT_TRUE(ui.loadFont(face.path(), 16.0f));
    const char* texts[] = {
        " .txt 저장 ",
        " 검색 초기화 ",
        " 적용 ",
        "0-없음  1-왼손  2-오른손  3-양손",
        "FX 종류를 선택하고 초기화 하세요",
        "FX 종류를 선택하지 않았네유",
        "Terrain에 FX가 없다니까!!",
        "error -3 더 이상 없습니다.",
        "error -5 정보가 없습니다.",
        "가면",
        "거리:%d",
        "검",
        "결계",
        "고문서",
        "광물",
        "굴림",
        "궁",
        "기본무기",
        "기타",
        "내갑",
        "대기 시간",
        "덮어 쓰시겠습니까?",
        "도",
        "도끼",
        "륜",
        "망토",
        "모자",
        "목걸이",
        "물약",
        "물약재료",
        "반지",
        "벽력탄",
        "변환 가속도",
        "변환 상대위치",
        "변환 색깔",
        "변환 알파",
        "변환 크기",
        "봉",
        "부적",
        "부채화선",
        "비수",
        "상의",
        "색 선택",
        "선택 ",
        "수리도구",
        "시작 상대위치",
        "시작 색깔",
        "시작 알파",
        "시작 크기",
        "신물",
        "신발",
        "알림",
        "없음",
        "연막탄",
        "옷감",
        "이벤트",
        "장갑",
        "재생 시간",
        "저장하시겠습니까?",
        "제작도구",
        "조",
        "종이",
        "주석",
        "지도",
        "지뢰",
        "진식",
        "창",
        "채집도구",
        "책",
        "초기화 시간",
        "초기화",
        "추",
        "키",
        "팔찌",
        "포획",
        "포획먹이",
        "표창",
        "하의",
        "함마갱",
        "현재 Terrain에 FX1이 없습니다",
        "화살",
        "화약",
        "화일 생성실패 (%s)",
        "화일 이름이 필요합니다",
    };
    // The literals are UTF-8 and fontHasGlyphs takes CP949, hence the conversion. A new Korean
    // text in the tools has to be added to the table to be covered.
    for (const char* t : texts) EXPECT_TRUE(ui.fontHasGlyphs(Platform::utf8ToCp949(t))) << t;
    // The check itself: a character the Korean range leaves out is found missing.
    EXPECT_FALSE(ui.fontHasGlyphs(Platform::utf8ToCp949("漢")));
}

}  // namespace
