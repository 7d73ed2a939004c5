/*
 * Puts a yes/no question to the player and sends the reply to whichever session object handles
 * that kind of request. The shared dialog turns its two buttons and Escape into answer(1) or
 * answer(0), and each panel's answer() passes that on with the id of the asking player. The panels
 * build their own buttons and question label, so ask() has a label to fill only after
 * createChildren() has run.
 */
#include "imbrel/windows/requestdialogs.h"

#include "imbrel/data/recordbytes.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/socialstate.h"
#include "vantrel/gui/vgucontrols.h"

namespace {

constexpr uint32_t ANSWER_WHITE = 0xFFFFFFFFu;
constexpr int ANSWER_CENTRED = 2;

}  // namespace

AnswerDialog::AnswerDialog(Platform::GfxTexture* atlas)
    : GamePanel(atlas, centerX(WIDTH), centerY(HEIGHT), WIDTH, HEIGHT, 318, 647, true) {}

// A null question clears the old text; without a label the dialog is still shown, just wordless.
void AnswerDialog::ask(const char* question) {
    if (question_) question_->setText(question ? question : "", ANSWER_CENTRED);
    setVisible(true);
}

const char* AnswerDialog::question() const {
    return question_ ? question_->getText().c_str() : "";
}

bool AnswerDialog::onControl(int id) {
    // The dialog stays up until the outcome arrives; a second click meets the pending request.
    if (id == ID_ACCEPT)
        answer(1);
    else if (id == ID_REFUSE)
        answer(0);
    else
        return false;
    return true;
}

// Escape counts as a refusal, so the asker still gets a reply, and unlike the buttons it hides the
// dialog at once.
void AnswerDialog::onEscape() {
    answer(0);
    setVisible(false);
}

void PartyReqPanel::createChildren() {
    if (!uiEntry(8)) return;
    Platform::GfxTexture* atlas = uiAtlas(8);
    addChild(new Vantrel::GUButton(atlas, 50, 130, 113, 40, 660, 984, 660, 984, 187, 956, ANSWER_WHITE),
             ID_ACCEPT);
    addChild(new Vantrel::GUButton(atlas, 177, 130, 113, 40, 773, 984, 773, 984, 886, 984, ANSWER_WHITE),
             ID_REFUSE);
    question_ = new Vantrel::GULabel(nullptr, 0, 60, WIDTH, 12, 0, 0, ANSWER_WHITE);
    addChild(question_);
    updateTransform();
}

// The inviter is read when the player answers, not when the question was asked.
void PartyReqPanel::answer(uint8_t accept) {
    SocialState& social = SocialState::instance();
    social.requestPartyInvite(accept, social.partyInviterId());
}

void RequestPanel::createChildren() {
    if (!uiEntry(2)) return;
    Platform::GfxTexture* atlas = uiAtlas(2);
    addChild(new Vantrel::GUButton(atlas, 55, 136, 113, 40, 302, 860, 302, 860, 415, 860, ANSWER_WHITE),
             ID_ACCEPT);
    addChild(new Vantrel::GUButton(atlas, 174, 136, 113, 40, 302, 900, 302, 900, 415, 900, ANSWER_WHITE),
             ID_REFUSE);
    question_ = new Vantrel::GULabel(nullptr, 0, 60, WIDTH, 15, 0, 0, ANSWER_WHITE);
    addChild(question_, ID_QUESTION);
    updateTransform();
}

void RequestPanel::answer(uint8_t accept) {
    ItemActionManager& items = ItemActionManager::instance();
    items.requestPcTrade(accept, RecordBytes::i32(items.tradeRequest(), REQUESTER_AT));
}
