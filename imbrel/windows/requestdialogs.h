#pragma once
// The answers to another player's request: PartyReqPanel to an invitation into a party, RequestPanel
// to a request for a trade. Both are centred modal dialogs with a question and two buttons that
// answer through the request the other player used (1 accept, 0 refuse) with the asking player's
// actor id, which the social state (the invitation) and the item rules (the kept trade request)
// hold. The replies show them with their question and hide them when the outcome arrives: a click
// leaves the dialog up until then, Esc refuses and hides it at once.
#include <cstdint>

#include "imbrel/screen/gamepanel.h"

namespace Vantrel {
class GULabel;
}  // namespace Vantrel

class AnswerDialog : public GamePanel {
public:
    static constexpr int WIDTH = 340, HEIGHT = 190;
    static constexpr int ID_ACCEPT = 0, ID_REFUSE = 1;

    AnswerDialog() = default;
    explicit AnswerDialog(Platform::GfxTexture* atlas);

    // Shows the dialog with the question (CP949).
    void ask(const char* question);
    const char* question() const;

protected:
    bool onControl(int id) override;
    void onEscape() override;
    // Sends the answer to the asking player through the rules (a refusal shows its notice).
    virtual void answer(uint8_t accept) = 0;

    Vantrel::GULabel* question_ = nullptr;
};

class PartyReqPanel : public AnswerDialog {
public:
    using AnswerDialog::AnswerDialog;
    void createChildren() override;

protected:
    void answer(uint8_t accept) override;
};

class RequestPanel : public AnswerDialog {
public:
    static constexpr int ID_QUESTION = 2;
    // The asking player's actor id in the kept trade request.
    static constexpr int REQUESTER_AT = 16;

    using AnswerDialog::AnswerDialog;
    void createChildren() override;

protected:
    void answer(uint8_t accept) override;
};
