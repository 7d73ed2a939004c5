#pragma once
// The party window and its compact view. The party window ("무리") lists up to eight members with
// class, level and three gauges and holds the client's copy of the party: eight member records the
// replies fill and the compact window, the social rules and the chat read. Clicking a row, or F5 to
// F12, makes that member the target. The compact window at the left edge mirrors the records (name,
// level, two gauges) and acts on the party window's selection and leader flag.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "imbrel/screen/gamepanel.h"

namespace Vantrel {
class GUButton;
class GULabel;
}  // namespace Vantrel

class MiniParty;

// One member as the party window keeps it.
struct PartyMemberInfo {
    int32_t actorId = 0;   // 0: an empty record
    int32_t position = 0;  // 0 empty, 1 the leader, 2-8 the others in the order of the last list
    std::string name;      // CP949, at most 16 bytes
    int16_t job = 0, level = 0;
    int32_t outer = 0, inner = 0, vigor = 0;
    int32_t maxOuter = 0, maxInner = 0, maxVigor = 0;
};

// The class names the party windows and the duel dialog show (CP949); empty for another class.
std::string partyClassName(int job);
// A gauge's width: current and maximum read as 16-bit numbers, the current value between 0 and the
// maximum, scaled to `full`; a maximum of 0 counts as 1, a negative one gives 0.
int partyGaugeWidth(int32_t current, int32_t maximum, int full);

class PartyPanel : public SideWindow {
public:
    static constexpr int MEMBERS = 8;
    // A member's name as the window keeps it, cut at a whole character.
    static constexpr size_t NAME_BYTES = 16;
    static constexpr int ID_INVITE = 8, ID_LEAVE = 9, ID_EXPEL = 10, ID_LEAD = 11, ID_FOLLOW = 12,
                         ID_COMPACT = 13, ID_CLOSE = 14;
    static constexpr int GAUGE_WIDTH = 124;
    static constexpr int KEY_F5 = 1019, KEY_F12 = 1026;
    static constexpr uint32_t SOUND_CLOSE = 862020102;
    static constexpr int CHAT_CHANNEL = 2;
    static constexpr uint32_t CHAT_COLOUR = 0xFFFF6600u;

    PartyPanel();
    ~PartyPanel() override;

    void createChildren() override;
    bool onEvent(Vantrel::Event* event) override;
    void attachCompact(MiniParty* compact) { compact_ = compact; }
    MiniParty* compact() const { return compact_; }

    // The eight records, numbered 1 to 8, then cleared.
    void createMemberSlots();
    void clearMembers();
    void removeMember(int32_t actorId);
    // The party's ids in party order, the leader first; zeros may stand between them.
    void setMembers(const int32_t (&ids)[MEMBERS]);
    // A member's values; a player not among the records changes nothing.
    void updateMember(int32_t actorId, std::string_view name, int16_t job, int16_t level, int32_t outer,
                      int32_t inner, int32_t vigor, int32_t maxOuter, int32_t maxInner, int32_t maxVigor);
    void setMemberGauges(int32_t actorId, int32_t outer, int32_t inner);
    void refreshList();

    bool isLeader() const { return leader_ != 0; }
    // Null when not a member.
    const std::string* findMemberName(int32_t actorId) const;
    int32_t findMemberId(std::string_view name) const;
    int32_t getLeaderId() const;
    int32_t selectedId() const { return selected_; }
    void setSelectedId(int32_t id) { selected_ = id; }
    const PartyMemberInfo* record(int i) const {
        return i >= 0 && i < MEMBERS && members_[static_cast<size_t>(i)]
                   ? members_[static_cast<size_t>(i)].get()
                   : nullptr;
    }
    // The records in list order as the leader fills row 0: what the rows show.
    template <class Visit>
    void forEachRow(Visit visit) const;

    // Row r's member by its name label; the selection moves there. The member's id or 0.
    int32_t selectRow(int row);
    // The selected member's player actor becomes the target; false when it is not in view.
    bool targetSelected();
    // The selection images of both windows hidden.
    void hideSelection();

    Vantrel::GULabel* nameLabel(int row) const { return rowLabel(row, 0); }
    Vantrel::GULabel* classLabel(int row) const { return rowLabel(row, 1); }
    Vantrel::GULabel* levelLabel(int row) const { return rowLabel(row, 2); }
    Vantrel::GUComponent* gauge(int row, int which) const;
    Vantrel::GUComponent* selectionImage() const { return selection_; }
    Vantrel::GUComponent* leaderImage() const { return leaderRow_; }
    Vantrel::GUButton* button(int id) const;

protected:
    bool onControl(int id) override;
    void onEscape() override;

private:
    struct Row {
        Vantrel::GUButton* button = nullptr;
        std::array<Vantrel::GULabel*, 3> labels{};      // name, class, level
        std::array<Vantrel::GUComponent*, 3> gauges{};  // outer, inner, vigor
    };
    Vantrel::GULabel* rowLabel(int row, int which) const;
    void fillRow(int row, const PartyMemberInfo& m);
    void setLeaderLook(bool leader);
    PartyMemberInfo* findRecord(int32_t actorId);
    int32_t ownId() const;

    std::array<std::unique_ptr<PartyMemberInfo>, MEMBERS> members_;
    std::array<Row, MEMBERS> rows_{};
    Vantrel::GUComponent* selection_ = nullptr;
    Vantrel::GUComponent* leaderRow_ = nullptr;
    std::array<Vantrel::GUButton*, 7> buttons_{};  // ids 8 to 14
    MiniParty* compact_ = nullptr;
    int32_t selected_ = 0;
    uint8_t leader_ = 0;
};

template <class Visit>
void PartyPanel::forEachRow(Visit visit) const {
    int row = 0;
    for (const auto& m : members_) {
        if (m && m->actorId != 0 && m->position == 1) visit(row, *m);
    }
    row = 1;
    for (const auto& m : members_) {
        if (!m || m->actorId == 0 || m->position == 1) continue;
        // Eight records with no leader among them would need a ninth row.
        if (row >= MEMBERS) break;
        visit(row++, *m);
    }
}

class MiniParty : public GamePanel {
public:
    static constexpr int ROWS = 8;
    static constexpr int ID_DRAG = 13, ID_CLOSE = 14;
    static constexpr int GAUGE_WIDTH = 102;
    static constexpr int HINT_KIND = 4;
    static constexpr int KEY_ESCAPE_CODE = 27;

    MiniParty() = default;
    // At (0, 455) on `atlas` (UI texture 8) at (0, 728), not modal.
    explicit MiniParty(Platform::GfxTexture* atlas);

    void createChildren() override;
    bool onEvent(Vantrel::Event* event) override;
    void attachParty(PartyPanel* party) { party_ = party; }

    // Rows emptied, then filled from the party window's records.
    void refresh();
    // The selection and leader-line images hidden, then refresh.
    void clear();
    void setLeaderLook(bool leader);
    void showLeaderLine() const;
    void hideSelection();
    int32_t selectRow(int row);

    Vantrel::GULabel* nameLabel(int row) const;
    Vantrel::GULabel* levelLabel(int row) const;
    Vantrel::GUComponent* gauge(int row, int which) const;
    Vantrel::GUComponent* selectionImage() const { return selection_; }
    Vantrel::GUComponent* leaderImage() const { return leaderLine_; }
    Vantrel::GUButton* button(int id) const;

protected:
    bool onControl(int id) override;
    void onHover(int id) override;

private:
    struct Row {
        Vantrel::GUButton* button = nullptr;
        Vantrel::GULabel* name = nullptr;
        Vantrel::GULabel* level = nullptr;
        std::array<Vantrel::GUComponent*, 2> gauges{};
    };
    std::array<Row, ROWS> rows_{};
    Vantrel::GUComponent* selection_ = nullptr;
    Vantrel::GUComponent* leaderLine_ = nullptr;
    std::array<Vantrel::GUButton*, 7> buttons_{};  // ids 8 to 14
    PartyPanel* party_ = nullptr;
};
