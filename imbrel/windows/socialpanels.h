#pragma once
// The small social windows: the pop-up menu on another player (trade or stall visit, information,
// duel, party invitation, whisper, friend, block), the duel request dialog with its 44-byte record,
// and the pet window with its gauges and four commands. Every entry acts on the player the social
// rules remember as selected; requests go through SocialState, which checks and sends them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "imbrel/screen/gamepanel.h"
#include "imbrel/session/socialstate.h"

namespace Vantrel {
class GUButton;
class GULabel;
}  // namespace Vantrel

class FriendPanel;
class OtherInfo;
class PartyPanel;
class ShowDownReq;

class PcPanel : public GamePanel {
public:
    static constexpr int ID_TRADE = 0, ID_INFO = 1, ID_DUEL = 2, ID_NONE = 3, ID_INVITE = 4, ID_WHISPER = 5,
                         ID_FRIEND = 6, ID_BLOCK = 7, ID_CLOSE = 8;
    static constexpr int NOTICE_OWN_STALL = 722;
    // The information request's first value: byte 1 set.
    static constexpr int32_t INFO_REQUEST = 1 << 8;

    PcPanel() = default;
    // Centred on `atlas` (UI texture 1) at (620, 709), modal.
    explicit PcPanel(Platform::GfxTexture* atlas);

    void createChildren() override;
    bool onEvent(Vantrel::Event* event) override;
    void attach(OtherInfo* info, ShowDownReq* duel, FriendPanel* friends, PartyPanel* party) {
        info_ = info;
        duel_ = duel;
        friends_ = friends;
        party_ = party;
    }

protected:
    bool onControl(int id) override;

private:
    bool onPlayerEntry(int id);
    OtherInfo* info_ = nullptr;
    ShowDownReq* duel_ = nullptr;
    FriendPanel* friends_ = nullptr;
    PartyPanel* party_ = nullptr;
};

class ShowDownReq : public GamePanel {
public:
    static constexpr int ID_OK = 0, ID_CANCEL = 1, ID_OPTION = 5, ID_OPTION_TEXT = 6;
    static constexpr int ENTRIES = 8;
    static constexpr size_t RECORD_SIZE = SocialState::DUEL_REQUEST_SIZE;

    ShowDownReq() = default;
    // Centred on `atlas` (UI texture 8) at (300, 722), modal.
    explicit ShowDownReq(Platform::GfxTexture* atlas);

    void createChildren() override;
    void attachParty(PartyPanel* party) { party_ = party; }

    void setRequestQuestion(int32_t actorId);
    void setAcceptQuestion(int32_t actorId);
    void setGroupRequest(const DuelGroupMember (&members)[ENTRIES]);
    // The check box shows the flag; the option flag stays.
    void setDuelKind(int flag);

    // The record OK or a refusal sends, as built now.
    void buildRecord(uint8_t kind, int32_t other, uint8_t option, uint8_t (&record)[RECORD_SIZE]) const;
    bool optionFlag() const { return option_ != 0; }
    bool optionBoxChecked() const { return optionChecked_ != 0; }
    Vantrel::GULabel* nameLabel() const { return name_; }
    Vantrel::GULabel* suffixLabel() const { return suffix_; }
    Vantrel::GULabel* questionLabel() const { return question_; }
    // Entry e's level, class or name label (which 0-2).
    Vantrel::GULabel* entryLabel(int entry, int which) const;

protected:
    bool onControl(int id) override;
    void onEscape() override { cancel(); }

private:
    void setQuestion(int32_t actorId, const char* suffix, const char* question);
    void clearEntries();
    void showOption(bool checked);
    void cancel();
    // Own side: the party's ids packed in list order; outside a party the player's own id (`ownWhenAlone`)
    // or nothing.
    void ownSide(uint8_t (&record)[RECORD_SIZE], bool ownWhenAlone) const;

    Vantrel::GULabel* name_ = nullptr;
    Vantrel::GULabel* suffix_ = nullptr;
    Vantrel::GULabel* question_ = nullptr;
    std::array<std::array<Vantrel::GULabel*, 3>, ENTRIES> entries_{};
    Vantrel::GUComponent* optionBox_ = nullptr;
    Vantrel::GUComponent* secondBox_ = nullptr;
    PartyPanel* party_ = nullptr;
    uint8_t option_ = 0;
    uint8_t optionChecked_ = 0;
};

// A gauge of the pet window: width in pixels of 103 and its percentage text.
struct PetGauge {
    int width;
    std::string percent;
};
PetGauge petGauge(int32_t value, int32_t maximum);

class PetPanel : public GamePanel {
public:
    static constexpr int ID_DRAG = 0, ID_FOLD = 1, ID_HELP = 2, ID_FIRST_COMMAND = 3, ID_RELEASE = 7;
    static constexpr int COMMANDS = 4, GAUGE_WIDTH = 103;

    PetPanel();

    void createChildren() override;
    bool onEvent(Vantrel::Event* event) override;
    void draw() override;

    void setPet(int32_t actorId);
    void clearPet();
    int32_t getPetActorId() const { return petId_; }
    int getCommand() const { return command_; }
    // Stores the command, lights its button and sends it; above 3 nothing.
    void selectCommand(int command);

    Vantrel::GUComponent* gaugeBar(int which) const { return which == 0 ? bar1_ : bar2_; }
    Vantrel::GULabel* percentLabel(int which) const { return which == 0 ? percent1_ : percent2_; }
    Vantrel::GULabel* nameLabel() const { return name_; }
    Vantrel::GULabel* levelLabel() const { return level_; }
    Vantrel::GUButton* commandButton(int c) const {
        return c >= 0 && c < COMMANDS ? commands_[static_cast<size_t>(c)] : nullptr;
    }
    GUPanel* body() const { return body_; }

protected:
    bool onControl(int id) override;
    // The pet window stays on Esc.
    bool closesOnEscape() const override { return false; }

private:
    void layCommands();

    Vantrel::GUPanel* title_ = nullptr;
    Vantrel::GUPanel* body_ = nullptr;
    Vantrel::GUComponent* bar1_ = nullptr;
    Vantrel::GUComponent* bar2_ = nullptr;
    Vantrel::GULabel* percent1_ = nullptr;
    Vantrel::GULabel* percent2_ = nullptr;
    Vantrel::GULabel* name_ = nullptr;
    Vantrel::GULabel* level_ = nullptr;
    std::array<Vantrel::GUButton*, COMMANDS> commands_{};
    int32_t petId_ = 0;
    int command_ = 0;
    int32_t max1_ = 1, max2_ = 1, third_ = 0;
    // The values and maxima the gauges were laid out for: a frame that changes none of them keeps
    // the bars and texts; none before the first frame of a pet.
    std::optional<std::array<int32_t, 4>> gaugesFor_;
};
