/*
 * Puts the revival question to the player and sends the answer. createChildren() builds three text
 * lines and two buttons, and open() fills the lines for one of two questions and remembers which
 * in kind_. The buttons reach accept() or decline() through onControl(), and both read kind_ to
 * choose the request, so open() has to come before an answer. Until then kind_ is 0 and an answer
 * does nothing.
 */
#include "imbrel/screen/survivepanel.h"

#include <optional>
#include <string>

#include "imbrel/screen/ingamelinks.h"
#include "imbrel/session/hudlinks.h"

namespace {

constexpr int SURVIVE_ALIGN_LEFT = 0;
constexpr int SURVIVE_ALIGN_CENTRE = 2;
constexpr int SURVIVE_LINE2_Y = 45;
constexpr int SURVIVE_CHAT_CHANNEL = 9;
// "지금 부활 시점으로 가셔서 바로", "부활 하시겠습니까?"
const char* const SURVIVE_POINT_LINE2 =
    "\xC1\xF6\xB1\xDD \xBA\xCE\xC8\xB0 \xBD\xC3\xC1\xA1\xC0\xB8\xB7\xCE \xB0\xA1\xBC\xC5\xBC\xAD "
    "\xB9\xD9\xB7\xCE";
const char* const SURVIVE_POINT_LINE3 = "\xBA\xCE\xC8\xB0 \xC7\xCF\xBD\xC3\xB0\xDA\xBD\xC0\xB4\xCF\xB1\xEE?";
// " 님의", "소생술로 부활 하시겠습니까?", "소생술을 거절 하셨습니다."
const char* const SURVIVE_CASTER_SUFFIX = " \xB4\xD4\xC0\xC7";
const char* const SURVIVE_CASTER_LINE3 =
    "\xBC\xD2\xBB\xFD\xBC\xFA\xB7\xCE \xBA\xCE\xC8\xB0 \xC7\xCF\xBD\xC3\xB0\xDA\xBD\xC0\xB4\xCF\xB1\xEE?";
const char* const SURVIVE_DECLINED =
    "\xBC\xD2\xBB\xFD\xBC\xFA\xC0\xBB \xB0\xC5\xC0\xFD \xC7\xCF\xBC\xCC\xBD\xC0\xB4\xCF\xB4\xD9.";

}  // namespace

SurvivePanel::SurvivePanel(Platform::GfxTexture* atlas)
    : GamePanel(atlas, centerX(WIDTH), centerY(HEIGHT), WIDTH, HEIGHT, 318, 647, true) {}

// Without UI entry 2 no child is made and the label pointers stay null, which is why every later
// use of a label tests it first.
void SurvivePanel::createChildren() {
    if (!uiEntry(2)) return;
    Platform::GfxTexture* atlas = uiAtlas(2);
    const uint32_t white = 0xFFFFFFFFu;
    line1_ = new Vantrel::GULabel(nullptr, 0, 20, width_, 15, 0, 0, white);
    addChild(line1_);
    line2_ = new Vantrel::GULabel(nullptr, 0, SURVIVE_LINE2_Y, width_, 15, 0, 0, white);
    addChild(line2_);
    line3_ = new Vantrel::GULabel(nullptr, 0, 65, width_, 15, 0, 0, white);
    addChild(line3_);
    okButton_ = new Vantrel::GUButton(atlas, 55, 136, 113, 40, 302, 860, 302, 860, 415, 860, white);
    addChild(okButton_, ID_OK);
    cancelButton_ = new Vantrel::GUButton(atlas, 174, 136, 113, 40, 302, 900, 302, 900, 415, 900, white);
    addChild(cancelButton_, ID_CANCEL);
    updateTransform();
}

// The three setters align left; open() writes its centred lines straight to the labels instead.
void SurvivePanel::setLine1(const char* text) {
    if (line1_) line1_->setText(text, SURVIVE_ALIGN_LEFT);
}
void SurvivePanel::setLine2(const char* text) {
    if (line2_) line2_->setText(text, SURVIVE_ALIGN_LEFT);
}
void SurvivePanel::setLine3(const char* text) {
    if (line3_) line3_->setText(text, SURVIVE_ALIGN_LEFT);
}

void SurvivePanel::open(int kind, int32_t casterId) {
    if (kind == 1) {
        // Clears the caster's name that an earlier resurrection question may have left here.
        setLine1("");
        // A resurrection question before moved line 2 behind the caster's name.
        if (line2_) {
            line2_->setPosition(0, SURVIVE_LINE2_Y);
            line2_->setText(SURVIVE_POINT_LINE2, SURVIVE_ALIGN_CENTRE);
        }
        if (line3_) line3_->setText(SURVIVE_POINT_LINE3, SURVIVE_ALIGN_CENTRE);
        kind_ = 1;
    } else if (kind == 2) {
        const std::optional<std::string> caster = InGameLinks::current().playerActorName(casterId);
        // A caster whose name can't be found leaves the panel untouched: texts, kind_ and
        // visibility stay as they were.
        if (!caster) return;
        setLine1(caster->c_str());
        setLine2(SURVIVE_CASTER_SUFFIX);
        // Puts the suffix right behind the name, at 8 units a byte: a name of 6 bytes, such as
        // three Korean syllables in CP949, moves it to x = 48.
        if (line2_) line2_->setPosition(8 * static_cast<int>(caster->size()), 8);
        if (line3_) line3_->setText(SURVIVE_CASTER_LINE3, SURVIVE_ALIGN_CENTRE);
        kind_ = 2;
    }
    updateTransform();
    setVisible(true);
}

void SurvivePanel::accept() {
    InGameLinks& links = InGameLinks::current();
    if (kind_ == 1) {
        links.sendRevive(REVIVE_AT_POINT);
        setVisible(false);
        // Only this kind takes the waiting icon away; accepting a resurrection leaves the icon
        // alone here.
        links.removeStateIcon(STATE_ICON_WAITING);
    } else if (kind_ == 2) {
        links.sendRevive(ACCEPT_RESURRECTION);
        setVisible(false);
    }
}

// Turning down the revival point sends nothing and keeps the waiting icon, so the question can be
// opened again from it. Turning down a resurrection does send a request, and adds a chat line if a
// log was set. Escape ends up here too.
void SurvivePanel::decline() {
    if (kind_ == 1) {
        setVisible(false);
    } else if (kind_ == 2) {
        InGameLinks::current().sendRevive(DECLINE_RESURRECTION);
        if (chatLog_) chatLog_->addLine(SURVIVE_DECLINED, SURVIVE_CHAT_CHANNEL, DECLINE_COLOUR);
        setVisible(false);
    }
}

bool SurvivePanel::onControl(int id) {
    if (id == ID_OK) {
        accept();
        return true;
    }
    if (id == ID_CANCEL) {
        decline();
        return true;
    }
    return false;
}
