#pragma once
// The revival question of a dead player: kind 1 goes to the revival point now (opened from the
// menu bar's waiting icon), kind 2 accepts another player's resurrection (opened by the revival
// packet with the caster's id). The answer is one revival request.
#include <cstdint>

#include "imbrel/screen/gamepanel.h"

class ChatLogLink;

class SurvivePanel : public GamePanel {
public:
    static constexpr int WIDTH = 340;
    static constexpr int HEIGHT = 190;
    static constexpr int ID_OK = 0;
    static constexpr int ID_CANCEL = 1;
    static constexpr int16_t REVIVE_AT_POINT = 0;
    static constexpr int16_t ACCEPT_RESURRECTION = 1;
    static constexpr int16_t DECLINE_RESURRECTION = 2;
    static constexpr int STATE_ICON_WAITING = 3;
    static constexpr uint32_t DECLINE_COLOUR = 0xFFFF0000u;

    SurvivePanel() = default;
    // Centred on `atlas` (UI texture 2) at (318, 647), modal.
    explicit SurvivePanel(Platform::GfxTexture* atlas);

    void createChildren() override;
    void open(int kind, int32_t casterId);
    void setLine1(const char* text);
    void setLine2(const char* text);
    void setLine3(const char* text);
    void accept();
    void decline();
    uint8_t kind() const { return kind_; }
    void setChatLog(ChatLogLink* log) { chatLog_ = log; }

    Vantrel::GULabel* line1() const { return line1_; }
    Vantrel::GULabel* line2() const { return line2_; }
    Vantrel::GULabel* line3() const { return line3_; }

protected:
    bool onControl(int id) override;
    void onEscape() override { decline(); }

private:
    Vantrel::GULabel* line1_ = nullptr;
    Vantrel::GULabel* line2_ = nullptr;
    Vantrel::GULabel* line3_ = nullptr;
    Vantrel::GUButton* okButton_ = nullptr;
    Vantrel::GUButton* cancelButton_ = nullptr;
    uint8_t kind_ = 0;
    ChatLogLink* chatLog_ = nullptr;
};
