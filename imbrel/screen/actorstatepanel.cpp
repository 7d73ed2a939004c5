/*
 * Shows the player's timed states and passive skills as a packed grid of icons with one shared
 * tooltip. setUp has to run before a tooltip can appear; rebuildIcons then drops the old icons,
 * adds one for each live entry and lays them out. The records keep only a type and a button, so
 * times and values are read from the player data whenever they are needed. A mouse move turns the
 * active control id back into a type, and each drawn frame updates the blinking and refreshes an
 * open tooltip. The passive panel changes where the entries come from and does not blink.
 */
#include "imbrel/screen/actorstatepanel.h"

#include "imbrel/character/playerdata.h"
#include "imbrel/screen/hudservices.h"
#include "platform/pclock.h"
#include "vantrel/gui/vgucontrols.h"
#include "vantrel/runtime/vevent.h"

namespace {

constexpr uint32_t STATE_WHITE = 0xFFFFFFFFu;
constexpr int STATE_ALIGN_CENTRE = 2;
// Times are stored in units of 4 seconds, so a stored 20 is shown as 80 seconds.
constexpr int STATE_UNIT_SECONDS = 4;

// Indexed directly by state type, so a new name in the middle shifts the meaning of all later
// ones. The bytes are CP949, with the reading beside each entry. The array has a fixed size of
// CELLS: a removed entry would leave a null pointer at the end, and the tooltip code builds a
// std::string from what it finds here.
const char* const STATE_TYPE_NAMES[ActorStatePanel::CELLS] = {
    "\xBE\xF8\xC0\xBD",                                            // 0 없음
    "\xC8\xFB",                                                    // 1 힘
    "\xC0\xE7\xC1\xD6",                                            // 2 재주
    "\xBB\xFD\xB8\xED\xC0\xC7 \xBF\xF8\xC3\xB5",                   // 3 생명의 원천
    "\xC1\xF6\xB4\xC9",                                            // 4 지능
    "\xB9\xCE\xC3\xB8",                                            // 5 민첩
    "\xBF\xDC\xB0\xF8",                                            // 6 외공
    "\xC3\xD6\xB4\xEB \xBF\xDC\xB0\xF8",                           // 7 최대 외공
    "\xB3\xBB\xB0\xF8",                                            // 8 내공
    "\xC3\xD6\xB4\xEB \xB3\xBB\xB0\xF8",                           // 9 최대 내공
    "\xC8\xB0\xB7\xC2",                                            // 10 활력
    "\xC3\xD6\xB4\xEB \xC8\xB0\xB7\xC2",                           // 11 최대 활력
    "\xC0\xCC\xB5\xBF \xBC\xD3\xB5\xB5",                           // 12 이동 속도
    "\xB0\xE6\xC7\xE8\xC4\xA1",                                    // 13 경험치
    "\xB5\xB7",                                                    // 14 돈
    "\xC3\xD6\xC1\xBE \xB0\xF8\xB0\xDD\xB7\xC2",                   // 15 최종 공격력
    "\xC3\xD6\xC1\xBE \xB9\xE6\xBE\xEE\xB7\xC2",                   // 16 최종 방어력
    "\xBF\xDC\xB0\xF8 \xBC\xD2\xB8\xF0\xB7\xAE",                   // 17 외공 소모량
    "\xB3\xBB\xB0\xF8 \xBC\xD2\xB8\xF0\xB7\xAE",                   // 18 내공 소모량
    "\xC8\xB0\xB7\xC2 \xBC\xD2\xB8\xF0\xB7\xAE",                   // 19 활력 소모량
    "\xC3\xD6\xC1\xBE \xBF\xDC\xB0\xF8 \xC5\xB8\xB0\xDD\xC4\xA1",  // 20 최종 외공 타격치
    "\xC3\xD6\xC1\xBE \xBF\xDC\xB0\xF8 \xB0\xF8\xB0\xDD \xBC\xBA\xB0\xF8\xB7\xFC",  // 21 최종 외공 공격
                                                                                    // 성공률
    "\xC3\xD6\xC1\xBE \xBF\xDC\xB0\xF8 \xB0\xE1\xC1\xA4\xC5\xB8 \xC8\xAE\xB7\xFC",  // 22 최종 외공 결정타
                                                                                    // 확률
    "\xBF\xDC\xB0\xF8 \xC8\xB8\xBA\xB9",                            // 23 외공 회복
    "\xB3\xBB\xB0\xF8 \xC8\xB8\xBA\xB9",                            // 24 내공 회복
    "\xC3\xBC\xB7\xC2 \xC8\xB8\xBA\xB9",                            // 25 체력 회복
    "\xB0\xE8\xBF\xAD\xBA\xB0 \xBB\xF3\xBC\xBA(\xC0\xCF\xB9\xDD)",  // 26 계열별 상성(일반)
    "\xB0\xE8\xBF\xAD\xBA\xB0 \xBB\xF3\xBC\xBA(\xBF\xB5\xBF\xF5)",  // 27 계열별 상성(영웅)
    "\xB0\xE8\xBF\xAD\xBA\xB0 \xBB\xF3\xBC\xBA(\xB4\xEB\xB7\xFA)",  // 28 계열별 상성(대륙)
    "\xB0\xD4\xBF\xAD\xBA\xB0 \xBB\xF3\xBC\xBA(\xB9\xE9\xB6\xFB)",  // 29 게열별 상성(백랑)
    "\xB0\xF8\xB0\xDD \xB0\xC5\xB8\xAE \xC1\xF5\xB0\xA8",           // 30 공격 거리 증감
    "\xB0\xF8\xB0\xDD \xB9\xFC\xC0\xA7 \xC1\xF5\xB0\xA8",           // 31 공격 범위 증감
    "\xBF\xC0\xC7\xE0 (\xC8\xAD)",                                  // 32 오행 (화)
    "\xBF\xC0\xC7\xE0 (\xBC\xF6)",                                  // 33 오행 (수)
    "\xBF\xC0\xC7\xE0 (\xB8\xF1)",                                  // 34 오행 (목)
    "\xBF\xC0\xC7\xE0 (\xB1\xDD)",                                  // 35 오행 (금)
    "\xBF\xC0\xC7\xE0 (\xC5\xE4)",                                  // 36 오행 (토)
    "\xC0\xE7\xB9\xDD\xC0\xC0",                                     // 37 재반응
    "\xC8\xC9\xC4\xA1\xB1\xE2 \xC1\xF5\xB0\xA8",                    // 38 훔치기 증감
    "\xC0\xDA\xB1\xE2 \xC1\xA4\xBA\xB8 \xBC\xFB\xB1\xE2\xB1\xE2",   // 39 자기 정보 숨기기
    "\xB3\xB2\xC0\xC7 \xC1\xA4\xBA\xB8 \xBA\xB8\xB1\xE2",           // 40 남의 정보 보기
    "\xB8\xF3\xBD\xBA\xC5\xCD \xB5\xE5\xB6\xF8\xC0\xB2",            // 41 몬스터 드랍율
    ("\xBF\xDC\xB0\xF8 \xB5\xA5\xB9\xCC\xC1\xF6\xB7\xCE \xC0\xCE\xC7\xD1 \xC7\xC7\xC7\xD8\xB8\xA6 "
     "\xB3\xBB\xB0\xF8\xC0\xB8\xB7\xCE \xC0\xFC\xC8\xAF"),  // 42 외공 데미지로 인한 피해를 내공으로 전환
    "\xB8\xB6\xBA\xF1",                                     // 43 마비
    "\xBC\xFB\xB1\xE2",                                     // 44 숨기
    "\xBC\xFB\xB1\xE2 \xC3\xA3\xB1\xE2",                    // 45 숨기 찾기
    "\xC0\xE1",                                             // 46 잠
    "\xB5\xB6",                                             // 47 독
    "\xB8\xB6\xBA\xF1 \xC0\xE1 \xB5\xB6 \xC0\xCC\xB5\xBF \xB1\xDD\xC1\xF6 \xC4\xA1\xB7\xE1",  // 48 마비 잠 독
                                                                                              // 이동 금지
                                                                                              // 치료
    "\xC0\xCC\xB5\xBF \xB1\xDD\xC1\xF6",                                   // 49 이동 금지
    "\xC3\xD6\xC1\xBE \xB9\xE6\xBE\xEE \xBC\xBA\xB0\xF8\xB7\xFC",          // 50 최종 방어 성공률
    "\xBE\xEE\xB1\xD7\xB7\xCE \xC6\xF7\xC0\xCE\xC6\xAE \xC1\xF5\xB0\xA8",  // 51 어그로 포인트 증감
    "\xB9\xAB\xC0\xFB \xB9\xE6\xBE\xEE",                                   // 52 무적 방어
    "\xB0\xF8\xB0\xDD\xB7\xC2 \xC6\xED\xC2\xF7 \xC1\xB6\xC0\xFD",          // 53 공격력 편차 조절
    "\xB5\xA5\xB9\xCC\xC1\xF6 \xC0\xFC\xC0\xC7",                           // 54 데미지 전의
    "\xB0\xE1\xC1\xA4\xC5\xB8 \xBC\xD3\xBC\xBA \xB9\xDF\xBB\xFD",          // 55 결정타 속성 발생
    "\xC8\xC9\xC4\xA1\xB1\xE2 \xC1\xF5\xB0\xA8 \xBC\xD3\xBC\xBA \xB9\xDF\xBB\xFD",  // 56 훔치기 증감 속성
                                                                                    // 발생
    "\xB0\xE1\xC1\xA4\xC5\xB8 \xB5\xA5\xB9\xCC\xC1\xF6 \xB0\xA1\xB0\xA8",  // 57 결정타 데미지 가감
    "\xBC\xD2\xC8\xAF",                                                    // 58 소환
};

// "지속시간 : ", "분 ", "초", "값 : ", "지속시간 : 무한대"
const char* const STATE_DURATION = "\xC1\xF6\xBC\xD3\xBD\xC3\xB0\xA3 : ";
const char* const STATE_MINUTES = "\xBA\xD0 ";
const char* const STATE_SECONDS = "\xC3\xCA";
const char* const STATE_VALUE = "\xB0\xAA : ";
const char* const STATE_ENDLESS = "\xC1\xF6\xBC\xD3\xBD\xC3\xB0\xA3 : \xB9\xAB\xC7\xD1\xB4\xEB";

}  // namespace

// The test for the minus marker looks at the stored value, before the 100 is taken off for
// experience. A stored 150 of type 13 therefore reads 50%, and a stored 30 of another type reads
// plain 30.
std::string stateValueText(int type, int value) {
    std::string text = STATE_VALUE;
    if (value < 0) text += " (-) ";
    text += std::to_string(type == ActorStatePanel::TYPE_EXPERIENCE ? value - 100 : value);
    if (type == ActorStatePanel::TYPE_EXPERIENCE) text += "%";
    return text;
}

// The seconds are printed even when they are 0, the minutes only from 60 seconds on: 45 gives 45
// seconds, 60 gives 1 minute 0 seconds and 125 gives 2 minutes 5 seconds. There is no step for
// hours, so 3600 reads as 60 minutes.
std::string stateDurationText(int seconds) {
    std::string text = STATE_DURATION;
    if (seconds >= 60) text += std::to_string(seconds / 60) + STATE_MINUTES;
    text += std::to_string(seconds % 60) + STATE_SECONDS;
    return text;
}

ActorStatePanel::ActorStatePanel() : ActorStatePanel(170, 80) {}

ActorStatePanel::ActorStatePanel(int x, int y) : GamePanel(nullptr, x, y, WIDTH, HEIGHT, 0, 0, false) {}

// A type out of range gives an empty string and not null, so callers can build a std::string from
// the result without a test.
const char* ActorStatePanel::typeName(int type) {
    return type >= 0 && type < CELLS ? STATE_TYPE_NAMES[type] : "";
}

// Call this once: a second call would add another tooltip panel and lose the pointer to the first.
// Without UI entry 14 it returns early and tooltipPanel_ stays null, which is why the tooltip code
// tests that pointer before it does anything.
void ActorStatePanel::setUp() {
    if (!uiEntry(14)) return;
    tooltipPanel_ = new Vantrel::GUPanel(uiAtlas(14), 0, 0, 150, 80, 0, 0, false, STATE_WHITE);
    addChild(tooltipPanel_);
    // The four lines sit 20 apart, at y 5, 25, 45 and 65. They are children of the tooltip panel,
    // so the rest of the code moves and hides only the panel.
    for (int i = 0; i < 4; ++i) {
        tooltipLines_[i] = new Vantrel::GULabel(nullptr, 0, 5 + 20 * i, 150, 20, 0, 0, STATE_WHITE);
        tooltipPanel_->addChild(tooltipLines_[i]);
    }
    tooltipPanel_->setVisible(false);
    // The blink is timed from here, on the same clock that blinkIcons passes to step.
    blink_.start = Platform::timeGetTime();
    updateTransform();
}

void ActorStatePanel::addIcon(int type, int id) {
    // A type past the last atlas cell has no icon rather than someone else's.
    if (type < 1 || type > CELLS || !uiEntry(26)) return;
    // One formula serves both the atlas and the panel. Type 1 takes cell 0 at (0, 0), and type 10
    // takes cell 9, which is column 1 of row 1, at (25, 25). The button itself is made at (0, 0)
    // and gets its place later from layoutIcons.
    const Vantrel::GUPoint cell = gridPosition(type - 1);
    auto* button = new Vantrel::GUButton(uiAtlas(26), 0, 0, ICON_SIZE, ICON_SIZE, cell.x, cell.y, cell.x,
                                         cell.y, cell.x, cell.y, STATE_WHITE);
    iconRecords_.push_back({type, button});
    addChild(button, id);
}

// The buttons are deleted before the records go, because the records are what leads to them.
// Emptying the list first would leave the old icons among the children, under the new ones.
void ActorStatePanel::clearIcons() {
    for (const IconRecord& r : iconRecords_) deleteChild(r.button);
    iconRecords_.clear();
}

// Packs by the order of the records and not by type, so no gap is left for states the player
// lacks. With only types 5 and 12 live, their icons sit at (0, 0) and (25, 0).
void ActorStatePanel::layoutIcons() {
    for (size_t k = 0; k < iconRecords_.size(); ++k) {
        const Vantrel::GUPoint at = gridPosition(static_cast<int>(k));
        iconRecords_[k].button->setPosition(at.x, at.y);
    }
    updateTransform();
}

// An entry gets an icon when it has time left and a type above 0. The entry's index becomes the
// control id, which keeps the ids distinct even if two entries share a type. Drawing does not call
// this, so an icon keeps its place in the grid until the next rebuild.
void ActorStatePanel::rebuildIcons() {
    clearIcons();
    const PlayerData& player = HudServices::current().player();
    for (int entry = 0; entry < STATE_ENTRIES; ++entry) {
        const int type = player.info.stateId(static_cast<size_t>(entry));
        if (player.info.stateTime(static_cast<size_t>(entry)) != 0 && type > 0) addIcon(type, entry);
    }
    layoutIcons();
}

// The first match wins. The pointer leads into iconRecords_, so it must not be kept across addIcon
// or clearIcons.
const ActorStatePanel::IconRecord* ActorStatePanel::iconOfType(int type) const {
    for (const IconRecord& r : iconRecords_)
        if (r.type == type) return &r;
    return nullptr;
}

// Testing the panel is enough, since setUp makes the four labels together with it.
void ActorStatePanel::setLines(const std::string& name, const std::string& duration,
                               const std::string& value) {
    if (!tooltipPanel_) return;
    tooltipLines_[0]->setText(name.c_str(), STATE_ALIGN_CENTRE);
    tooltipLines_[1]->setText(duration.c_str(), STATE_ALIGN_CENTRE);
    tooltipLines_[2]->setText(value.c_str(), STATE_ALIGN_CENTRE);
    tooltipLines_[3]->setText("", STATE_ALIGN_CENTRE);
}

// Opens the tooltip one grid step right of and below the icon: an icon at (25, 0) puts it at (50,
// 25). When no icon has this type the tooltip is still shown, at the place it had before.
void ActorStatePanel::placeTooltipAt(int type) {
    if (!tooltipPanel_) return;
    if (const IconRecord* icon = iconOfType(type)) {
        const Vantrel::GUPoint at = icon->button->getPosition();
        tooltipPanel_->setPosition(at.x + GRID_STEP, at.y + GRID_STEP);
    }
    tooltipPanel_->setVisible(true);
    tooltipPanel_->setAlpha(255);
    updateTransform();
}

// Looks the state up again on each call, which is what lets draw use it as a refresh. A stored
// time of 20 units becomes 80 seconds and reads 1 minute 20 seconds. If the player no longer has
// the state, the tooltip is left as it stands.
void ActorStatePanel::showTooltip(int type) {
    if (type < 0 || type >= CELLS || !tooltipPanel_) return;
    const PlayerData& player = HudServices::current().player();
    const int entry = player.findState(static_cast<int16_t>(type));
    if (entry < 0) return;
    const int units = player.info.stateTime(static_cast<size_t>(entry));
    const int value = player.info.stateValue(static_cast<size_t>(entry));
    setLines(typeName(type), stateDurationText(units * STATE_UNIT_SECONDS),
             units != 0 ? stateValueText(type, value) : std::string());
    placeTooltipAt(type);
}

// Two units or fewer means at most 8 seconds left, and only then does the texture come and go.
// Taking the texture away leaves the button, its id and its record in place, so the grid does not
// close up while an icon is dark. At 0 units the icon stays dark until a rebuild removes it.
void ActorStatePanel::blinkIcons() {
    const bool shown = blink_.step(Platform::timeGetTime()) == 1;
    const PlayerData& player = HudServices::current().player();
    for (const IconRecord& r : iconRecords_) {
        const int entry = player.findState(static_cast<int16_t>(r.type));
        if (entry < 0) continue;
        const int units = player.info.stateTime(static_cast<size_t>(entry));
        if (units == 0) {
            r.button->setTexture(nullptr);
        } else if (units <= 2) {
            r.button->setTexture(shown ? uiAtlas(26) : nullptr);
            if (shown) r.button->updateTransform();
        }
    }
}

// For mouse moves the result depends on the icons alone: true over an icon, false elsewhere,
// whatever the base class returned. Other events keep the base class's answer, but only while some
// control is active.
bool ActorStatePanel::onEvent(Vantrel::Event* event) {
    const bool taken = Vantrel::GUPanel::onEvent(event);
    if (!event || !isVisible()) return taken;
    const int active = getActiveId();
    if (event->type == Vantrel::EVENT_MOUSE_MOVE) {
        int type = -1;
        // The active id is an entry index and has to be turned into a type here. An active id of
        // -1 stands for no control and must not match a button.
        for (const IconRecord& r : iconRecords_)
            if (r.button->getId() == active && active != -1) {
                type = r.type;
                break;
            }
        if (type == -1) {
            if (tooltipPanel_) tooltipPanel_->setVisible(false);
            return false;
        }
        // Kept so that draw can refresh the same tooltip on later frames without another mouse
        // move.
        tooltipType_ = type;
        showTooltip(type);
        return true;
    }
    return active == -1 ? false : taken;
}

// The blink and the tooltip are updated after the base class has drawn, so their changes are seen
// from the next frame on. Both calls are virtual, which gives the passive panel its own tooltip
// text and no blinking.
void ActorStatePanel::draw() {
    Vantrel::GUPanel::draw();
    blinkIcons();
    // Shown again each frame so the duration counts down under the mouse.
    if (tooltipPanel_ && tooltipPanel_->isVisible()) showTooltip(tooltipType_);
}

// Here the skill's index is the icon type and the loop counter is the control id. Entries without
// a skill, with a value of 0 or with an index of 0 or less get no icon.
void ActorStatePassivePanel::rebuildIcons() {
    clearIcons();
    PlayerData& player = HudServices::current().player();
    for (int entry = 0; entry < PlayerData::PASSIVE_COUNT; ++entry) {
        const PassiveSkill* p = player.getPassiveSkill(entry);
        if (p && p->value != 0 && p->index > 0) addIcon(p->index, entry);
    }
    layoutIcons();
}

// Passive effects do not run out, so the duration line is a fixed text and the value is shown
// without looking at a time. The value is read on each call, so a change appears in an open
// tooltip without a rebuild.
void ActorStatePassivePanel::showTooltip(int type) {
    if (type < 0 || type >= CELLS || !tooltipPanel_) return;
    const PassiveSkill* p = HudServices::current().player().getPassiveSkill(type);
    if (!p) return;
    setLines(typeName(type), STATE_ENDLESS, stateValueText(type, p->value));
    placeTooltipAt(type);
}
