/*
 * Shows a monster's life gauge, or a bare name, at the top of the screen, and asks for
 * confirmation before the tamed monster is released. updateTarget stores the target's id, level
 * and life maximum; draw then runs step, which looks the target up again for its current life and
 * resizes the bar against that stored maximum. The release question runs from openReleaseQuestion
 * through open to the buttons, where confirm sends the pet command. Both panels need
 * createChildren to have run before they have anything to fill.
 */
#include "imbrel/screen/mopgagepanel.h"

#include <algorithm>

#include "imbrel/character/actor.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/data/mob.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/mainwindow.h"
#include "vantrel/gui/vgucontrols.h"

namespace {

constexpr uint32_t MOP_WHITE = 0xFFFFFFFFu;
constexpr int MOP_ALIGN_CENTRE = 2;
constexpr uint8_t MOP_TYPE_PLAYER = 1, MOP_TYPE_MONSTER = 2;
// "반포획 상태", "포획 상태"
const char* const MOP_HALF_TAMED = "\xB9\xDD\xC6\xF7\xC8\xB9 \xBB\xF3\xC5\xC2";
const char* const MOP_TAMED = "\xC6\xF7\xC8\xB9 \xBB\xF3\xC5\xC2";
// "길들인 몹을 정말로 버리시겠습니까?"
const char* const MOP_RELEASE_QUESTION =
    "\xB1\xE6\xB5\xE9\xC0\xCE \xB8\xF7\xC0\xBB \xC1\xA4\xB8\xBB\xB7\xCE "
    "\xB9\xF6\xB8\xAE\xBD\xC3\xB0\xDA\xBD\xC0\xB4\xCF"
    "\xB1\xEE?";
// The kind icon's atlas x by the monster's kind byte 0-3.
constexpr int MOP_KIND_X[4] = {278, 291, 304, 317};

}  // namespace

// The panel gets no texture of its own: titleBar_ and body_ bring the artwork. It starts centred
// at the top edge.
MopGagePanel::MopGagePanel() : GamePanel(nullptr, centerX(WIDTH), 0, WIDTH, HEIGHT, 0, 0, false) {}

void MopGagePanel::createChildren() {
    // Without UI entry 1 no child is made at all. The widgets exist together or not at all, which
    // is why the other methods test a single pointer before using the rest.
    if (!uiEntry(1)) return;
    Platform::GfxTexture* atlas = uiAtlas(1);
    titleBar_ = new Vantrel::GUPanel(atlas, 0, 0, WIDTH, 17, 175, 318, false, MOP_WHITE);
    addChild(titleBar_);
    body_ = new Vantrel::GUPanel(atlas, 0, 16, WIDTH, 37, 175, 335, false, MOP_WHITE);
    addChild(body_);
    lifeBar_ = new Vantrel::GUComponent(atlas, 35, 5, BAR_WIDTH, 6, 40, 517, MOP_WHITE);
    body_->addChild(lifeBar_, 0);
    levelIcon_ = new Vantrel::GUComponent(atlas, 12, 2, 13, 13, 40, 309, MOP_WHITE);
    body_->addChild(levelIcon_);
    kindIcon_ = new Vantrel::GUComponent(atlas, 12, 17, 13, 13, 278, 500, MOP_WHITE);
    body_->addChild(kindIcon_);
    percentLabel_ = new Vantrel::GULabel(nullptr, 0, 18, WIDTH, 12, 0, 0, MOP_WHITE);
    body_->addChild(percentLabel_);
    nameLabel_ = new Vantrel::GULabel(nullptr, 0, 6, WIDTH, 12, 0, 0, MOP_WHITE);
    body_->addChild(nameLabel_);
    tameLabel_ = new Vantrel::GULabel(nullptr, 150, 12, WIDTH, 12, 0, 0, MOP_WHITE);
    body_->addChild(tameLabel_);
    // These parts wait for updateTarget to show them. The name label is left out because both ways
    // of filling the gauge use it.
    for (Vantrel::GUComponent* c :
         {static_cast<Vantrel::GUComponent*>(lifeBar_), levelIcon_, kindIcon_,
          static_cast<Vantrel::GUComponent*>(percentLabel_), static_cast<Vantrel::GUComponent*>(tameLabel_)})
        c->setVisible(false);
    updateTransform();
}

// Five icons stand 13 pixels apart in the atlas, from far stronger to far weaker. A level 12
// monster against a level 10 player gives 2 and so x 53; a difference of -2 gives 79 and -3 gives
// 92. The tests run from high to low, so their order matters.
int MopGagePanel::levelIconX(int difference) {
    if (difference >= 3) return 40;
    if (difference >= 1) return 53;
    if (difference == 0) return 66;
    if (difference >= -2) return 79;
    return 92;
}

void MopGagePanel::updateTarget(int32_t actorId) {
    updateTarget(actorId, HudServices::current().findTarget(actorId, MOP_TYPE_MONSTER));
}

void MopGagePanel::updateTarget(int32_t actorId, const HudTargetView& view) {
    if (!nameLabel_) return;
    isMonster_ = true;
    targetId_ = actorId;
    // A null result is allowed for here: the table values are read only inside the check further
    // down.
    const MobData* mob = findMob(view.mobId);
    const std::string name = view.name;
    if (view.taming == 0) {
        tameLabel_->setText("", 0);
        nameLabel_->setText(name.c_str(), MOP_ALIGN_CENTRE);
    } else if (view.taming == 1 || view.taming == 2) {
        tameLabel_->setText(view.taming == 1 ? MOP_HALF_TAMED : MOP_TAMED, 0);
        // An owned monster reads "name : owner"; with no owner name the separator is left out too.
        const std::string shown = view.ownerName.empty() ? name : name + " : " + view.ownerName;
        nameLabel_->setText(shown.c_str(), MOP_ALIGN_CENTRE);
        nameLabel_->setColor(view.taming == 1 ? HALF_TAMED_COLOUR : TAMED_COLOUR);
    }
    tameLabel_->setVisible(true);
    tameLabel_->setAlpha(255);
    if (mob) {
        lifeMax_ = mob->maxOuter();
        level_ = mob->level();
        // The raw kind byte: another kind leaves the icon as it was.
        const uint8_t kind = mob->raw()[MobData::GRADE];
        if (kind < 4) kindIcon_->setTexturePos(MOP_KIND_X[kind], 500);
    }
    life_ = view.life;
    // This has to follow the table lookup, which may just have replaced level_. A positive result
    // means the monster is above the player.
    levelDiff_ = level_ - HudServices::current().player().info.level();
    levelIcon_->setTexturePos(levelIconX(levelDiff_), 309);
    // The list ends with the panel itself, so this loop also brings back a gauge that step had
    // hidden.
    for (Vantrel::GUComponent* c : {static_cast<Vantrel::GUComponent*>(percentLabel_), lifeBar_, levelIcon_,
                                    kindIcon_, static_cast<Vantrel::GUComponent*>(this)}) {
        c->setVisible(true);
        c->setAlpha(255);
    }
    updateTransform();
}

// Clearing isMonster_ keeps step from hiding the gauge for want of a living monster. A null text
// shows as an empty name.
void MopGagePanel::showNameOnly(const char* text) {
    if (!nameLabel_) return;
    isMonster_ = false;
    nameLabel_->setText(text ? text : "", MOP_ALIGN_CENTRE);
    nameLabel_->setVisible(true);
    for (Vantrel::GUComponent* c : {static_cast<Vantrel::GUComponent*>(percentLabel_), lifeBar_, levelIcon_,
                                    kindIcon_, static_cast<Vantrel::GUComponent*>(tameLabel_)})
        c->setVisible(false);
    setVisible(true);
    updateTransform();
}

void MopGagePanel::step() {
    if (!lifeBar_) return;
    const HudTargetView view =
        HudServices::current().findTarget(targetId_, isMonster_ ? MOP_TYPE_MONSTER : MOP_TYPE_PLAYER);
    // A monster that died or left is no target any more: its name and a bar at 0 % would stay over
    // the screen until the pointer moved over the world again.
    if (isMonster_ && (!view.found || !view.alive)) {
        setVisible(false);
        return;
    }
    // Outside monster mode a failed lookup leaves the gauge as it is, so a bare name stays up.
    if (!view.found) return;
    const int life = std::max(view.life, 0);
    // At least 1, since both the bar width and the percentage divide by it.
    const int most = std::max(lifeMax_, 1);
    // The product is taken in 64 bits because life times 172 overflows an int from about 12.5
    // million life. With 50 of 200 life the bar is 50 * 172 / 200 = 43 pixels wide; life above the
    // maximum stops at the full 172.
    lifeBar_->setSize(
        static_cast<int>(std::min<int64_t>(static_cast<int64_t>(life) * BAR_WIDTH / most, BAR_WIDTH)), 6);
    lifeBar_->setAlpha(255);
    percentLabel_->setText(hudPercentText(static_cast<double>(life) / most * 100.0).c_str(),
                           MOP_ALIGN_CENTRE);
    lifeBar_->updateTransform();
}

void MopGagePanel::draw() {
    if (!isVisible()) return;
    step();
    // Asked again because step may just have hidden the panel; a dead monster's gauge is then gone
    // in this very frame.
    if (isVisible()) Vantrel::GUPanel::draw();
}

ReAskPanel::ReAskPanel(Platform::GfxTexture* atlas)
    : GamePanel(atlas, centerX(340), centerY(190), 340, 190, 318, 647, true) {}

void ReAskPanel::createChildren() {
    if (!uiEntry(2)) return;
    Platform::GfxTexture* atlas = uiAtlas(2);
    question_ = new Vantrel::GULabel(nullptr, 0, 70, 340, 12, 0, 0, MOP_WHITE);
    addChild(question_);
    confirmButton_ = new Vantrel::GUButton(atlas, 55, 136, 113, 40, 302, 860, 302, 860, 415, 860, MOP_WHITE);
    addChild(confirmButton_, ID_CONFIRM);
    cancelButton_ = new Vantrel::GUButton(atlas, 174, 136, 113, 40, 302, 900, 302, 900, 415, 900, MOP_WHITE);
    addChild(cancelButton_, ID_CANCEL);
    updateTransform();
}

// The mode is kept for confirm, which runs only later, when the button is pressed.
void ReAskPanel::open(int mode) {
    mode_ = static_cast<uint8_t>(mode);
    if (question_) question_->setText(mode == 0 ? MOP_RELEASE_QUESTION : "", MOP_ALIGN_CENTRE);
    setVisible(true);
    updateTransform();
}

void ReAskPanel::confirm() {
    if (mode_ != 0) return;
    HudServices& services = HudServices::current();
    // The pet's id is read at the moment of confirming, not when the question was opened.
    services.requestPetCommand(PET_RELEASE, services.petActorId());
}

// True means the id was handled here. Both buttons close the dialog, and only the confirm button
// calls confirm first.
bool ReAskPanel::onControl(int id) {
    if (id == ID_CONFIRM) {
        confirm();
        setVisible(false);
        return true;
    }
    if (id == ID_CANCEL) {
        setVisible(false);
        return true;
    }
    return false;
}

bool openReleaseQuestion(int mode) {
    MainWindow* screen = MainWindow::existing();
    // Either the screen or its dialog may be absent; both cases end in false and nothing opens.
    ReAskPanel* question = screen ? screen->reAskPanel() : nullptr;
    if (!question) return false;
    question->open(mode);
    return true;
}
