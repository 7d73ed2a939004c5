/*
 * Fills and displays the party's member records, and turns clicks and keys into social requests
 * and targeting. Data runs one way: the record setters change a PartyMemberInfo and then call
 * refreshList, which blanks the rows, refills them through forEachRow and passes on to
 * MiniParty::refresh. Selection runs back the other way, from a row's name label through
 * findMemberId to an actor id kept in PartyPanel::selected_. MiniParty holds no records, selection
 * or leader flag of its own and asks the attached PartyPanel for them. createMemberSlots has to
 * run before setMembers, because setMembers only fills records that already exist.
 */
#include "imbrel/windows/partypanel.h"

#include <algorithm>

#include "imbrel/character/actor.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/hudtitlebar.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/windows/socialwindowlink.h"
#include "platform/pcodepage.h"
#include "tovask/tlog.h"
#include "vantrel/gui/vgucontrols.h"

using Vantrel::GUButton;
using Vantrel::GUComponent;
using Vantrel::GULabel;

namespace {

constexpr uint32_t PARTY_WHITE = 0xFFFFFFFFu;
constexpr int PARTY_ATLAS = 8, PARTY_HEADER_ATLAS = 2;
constexpr int PARTY_ROW_X = 10, PARTY_ROW_W = 300, PARTY_ROW_H = 54;

// The text baseline of a row, from which its labels and gauges are offset; the row's button starts
// 30 higher. Row 0 gives 159, so its button sits at 129, the same place as leaderRow_. Row 7 gives
// 537 and its button ends at 561, above the action buttons at 600.
int partyRowY(int r) {
    return 159 + 54 * r;
}

// Each 30-pixel step holds a 16-high name line with gauges 17 and 23 below its top. Row 7 starts
// at 226 and its lower gauge ends at 254, just above the action buttons at 257; a taller step or
// another row would run into them.
int miniRowY(int r) {
    return 16 + 30 * r;
}

// Only the width carries the value; the height stays 5. The null test matters because records can
// be refreshed when createChildren has made no gauges.
void setGauge(GUComponent* gauge, int32_t current, int32_t maximum, int full) {
    if (gauge) gauge->setSize(partyGaugeWidth(current, maximum, full), 5);
}

// The leader and member looks of the invite, expel and hand-over buttons: {normal, pressed, over} as
// the leader, one image as a member.
struct LookImages {
    int id;
    int leader[6];
    int memberX, memberY;
};
constexpr LookImages PARTY_LOOKS[] = {
    {PartyPanel::ID_INVITE, {8, 515, 0, 647, 8, 515}, 661, 762},
    {PartyPanel::ID_LEAD, {210, 515, 198, 647, 210, 515}, 661, 842},
    {PartyPanel::ID_EXPEL, {109, 515, 99, 647, 109, 515}, 760, 762},
};
constexpr LookImages MINI_LOOKS[] = {
    {PartyPanel::ID_INVITE, {2, 985, 2, 985, 0, 1005}, 761, 844},
    {PartyPanel::ID_EXPEL, {29, 985, 29, 985, 25, 1005}, 786, 844},
    {PartyPanel::ID_LEAD, {56, 985, 56, 985, 50, 1005}, 811, 844},
};

// Works for both windows because each passes its own button lookup. A button that was not created
// is skipped. The member look passes one image for all three states, so the button shows no
// reaction to the mouse; it is not disabled, and the refusal comes from the leader checks in the
// control handlers.
template <size_t N, class Find>
void applyLooks(const LookImages (&looks)[N], bool leader, Find find) {
    for (const LookImages& l : looks) {
        GUButton* b = find(l.id);
        if (b == nullptr) continue;
        if (leader)
            b->setTexturePositions(l.leader[0], l.leader[1], l.leader[2], l.leader[3], l.leader[4],
                                   l.leader[5]);
        else
            b->setTexturePositions(l.memberX, l.memberY, l.memberX, l.memberY, l.memberX, l.memberY);
    }
}

// Tests the release of the key, not the press, so holding a key down does not select again and
// again. The accepted codes 1019 to 1026 are consecutive, which lets callers subtract KEY_F5 to
// get rows 0 to 7.
bool isFunctionKey(const Vantrel::Event& e) {
    return e.type == Vantrel::EVENT_KEY_UP && e.args[0] >= static_cast<uint32_t>(PartyPanel::KEY_F5) &&
           e.args[0] <= static_cast<uint32_t>(PartyPanel::KEY_F12);
}

// The party's requests on the selected member, the leader's only; none for the player's own id.
bool leaderRequest(PartyPanel& party, int id, int32_t own) {
    // Every path returns true: the button counts as handled even when no request goes out, so a
    // refused click is not offered elsewhere as unhandled.
    if (!party.isLeader()) return true;
    const int32_t selected = party.selectedId();
    SocialState& social = SocialState::instance();
    if (selected == 0 || selected == own) return true;
    if (id == PartyPanel::ID_LEAD) social.requestPartyLeaderChange(0, selected);
    if (id == PartyPanel::ID_EXPEL) social.requestPartyLeave(SocialState::EXPEL, selected);
    return true;
}

}  // namespace

// The job number is the index into the table, so the order of the names must not change: 1 gives
// the second entry. The literals are UTF-8 and are converted because the windows keep their text
// in CP949.
std::string partyClassName(int job) {
    static const char* const NAMES[] = {"무직", "무사", "자객", "도사", "승려"};
    if (job < 0 || job >= static_cast<int>(std::size(NAMES))) return {};
    return Platform::utf8ToCp949(NAMES[job]);
}

// Multiplies before dividing, so the integer division keeps its precision: 50 of 200 at full 124
// is 50 * 124 / 200 = 31. Both inputs are cut to 16 bits first, which keeps the product within int
// but also wraps large values: a current of 40000 becomes -25536 and draws as 0.
int partyGaugeWidth(int32_t current, int32_t maximum, int full) {
    const int c = static_cast<int16_t>(current), m = static_cast<int16_t>(maximum);
    const int width = std::min(std::max(c, 0), m) * full / std::max(m, 1);
    // A negative maximum would give a negative width.
    return std::clamp(width, 0, full);
}

// ---- PartyPanel ----

PartyPanel::PartyPanel() {
    setActivation(Vantrel::EVENT_MOUSE_UP);
}

PartyPanel::~PartyPanel() = default;

void PartyPanel::createChildren() {
    // Without the atlas entry no control is made and the pointers stay null; the fill and look
    // helpers test for that, so the records keep working without a display.
    if (!uiEntry(PARTY_ATLAS)) return;
    Platform::GfxTexture* atlas = uiAtlas(PARTY_ATLAS);
    Platform::GfxTexture* header = uiAtlas(PARTY_HEADER_ATLAS);
    addChild(new GUComponent(atlas, 0, 85, 318, 647, 0, 0, PARTY_WHITE));
    addChild(new GUComponent(header, 0, 0, 318, 85, 0, 647, PARTY_WHITE));
    addChild(new GUComponent(atlas, 140, 20, 39, 17, 198, 709, PARTY_WHITE));
    // A row button's id is its row number, 0 to 7, which onControl hands straight to selectRow.
    // The action ids start at 8 for this reason.
    for (int r = 0; r < MEMBERS; ++r) {
        auto* b = new GUButton(atlas, PARTY_ROW_X, partyRowY(r) - 30, PARTY_ROW_W, PARTY_ROW_H, 359, 667, 359,
                               667, 359, 667, PARTY_WHITE);
        rows_[static_cast<size_t>(r)].button = b;
        addChild(b, r);
    }
    // The highlight and the leader image are added after the row buttons and before the labels and
    // gauges, so that they lie under the text. The highlight's position of 0, 0 is only a start;
    // selectRow moves it onto a row before showing it.
    selection_ = new GUComponent(atlas, 0, 0, PARTY_ROW_W, PARTY_ROW_H, 660, 926, PARTY_WHITE);
    addChild(selection_);
    selection_->setVisible(false);
    leaderRow_ = new GUComponent(atlas, PARTY_ROW_X, 129, PARTY_ROW_W, PARTY_ROW_H, 660, 926, PARTY_WHITE);
    addChild(leaderRow_);
    leaderRow_->setVisible(false);
    for (int r = 0; r < MEMBERS; ++r) {
        Row& row = rows_[static_cast<size_t>(r)];
        const int u = partyRowY(r);
        const int labelAt[3][2] = {{25, u - 15}, {25, u}, {55, u}};
        for (size_t k = 0; k < 3; ++k) {
            row.labels[k] = new GULabel(nullptr, labelAt[k][0], labelAt[k][1], 1, 10, 0, 0, PARTY_WHITE);
            addChild(row.labels[k]);
        }
        const int gaugeY[3] = {u - 16, u - 8, u};
        const int atlasY[3] = {781, 786, 791};
        for (size_t k = 0; k < 3; ++k) {
            row.gauges[k] =
                new GUComponent(atlas, 165, gaugeY[k], GAUGE_WIDTH, 5, 136, atlasY[k], PARTY_WHITE);
            addChild(row.gauges[k]);
        }
    }
    struct ButtonRow {
        int id, x, y, w, h, tex;
        int images[6];
    };
    const ButtonRow buttons[] = {
        {ID_INVITE, 8, 600, 99, 40, PARTY_ATLAS, {8, 515, 0, 647, 8, 515}},
        {ID_LEAD, 210, 600, 99, 40, PARTY_ATLAS, {210, 515, 198, 647, 210, 515}},
        {ID_LEAVE, 8, 642, 99, 40, PARTY_ATLAS, {8, 557, 0, 687, 8, 557}},
        {ID_EXPEL, 109, 600, 99, 40, PARTY_ATLAS, {109, 515, 99, 647, 109, 515}},
        {ID_FOLLOW, 109, 642, 99, 40, PARTY_ATLAS, {109, 557, 99, 687, 109, 557}},
        {ID_COMPACT, 233, 97, 74, 22, PARTY_ATLAS, {233, 12, 233, 12, 198, 687}},
        {ID_CLOSE, 259, 655, 59, 77, PARTY_HEADER_ATLAS, {301, 947, 360, 947, 301, 947}},
    };
    for (const ButtonRow& b : buttons) {
        const int* i = b.images;
        auto* button = new GUButton(b.tex == PARTY_ATLAS ? atlas : header, b.x, b.y, b.w, b.h, i[0], i[1],
                                    i[2], i[3], i[4], i[5], PARTY_WHITE);
        // Ids 8 to 14 map to places 0 to 6. A new action id must stay within that range, or both
        // buttons_ and the bounds in button() have to grow with it.
        buttons_[static_cast<size_t>(b.id - ID_INVITE)] = button;
        addChild(button, b.id);
    }
    refreshList();
    updateTransform();
}

GULabel* PartyPanel::rowLabel(int row, int which) const {
    if (row < 0 || row >= MEMBERS) return nullptr;
    return rows_[static_cast<size_t>(row)].labels[static_cast<size_t>(which)];
}

GUComponent* PartyPanel::gauge(int row, int which) const {
    if (row < 0 || row >= MEMBERS || which < 0 || which > 2) return nullptr;
    return rows_[static_cast<size_t>(row)].gauges[static_cast<size_t>(which)];
}

// Two id ranges share this lookup: 0 to 7 are the row buttons, 8 to 14 the action buttons. Any
// other id gives null, as does a valid one before the controls are made.
GUButton* PartyPanel::button(int id) const {
    if (id >= 0 && id < MEMBERS) return rows_[static_cast<size_t>(id)].button;
    if (id < ID_INVITE || id > ID_CLOSE) return nullptr;
    return buttons_[static_cast<size_t>(id - ID_INVITE)];
}

int32_t PartyPanel::ownId() const {
    return SocialWindowLink::current().ownId();
}

// Allocates the records once; afterwards they are emptied and refilled in place. Until this has
// run the pointers are null, which is why each search tests the pointer before reading the record.
void PartyPanel::createMemberSlots() {
    for (int i = 0; i < MEMBERS; ++i) {
        members_[static_cast<size_t>(i)] = std::make_unique<PartyMemberInfo>();
        members_[static_cast<size_t>(i)]->position = i + 1;
    }
    clearMembers();
}

void PartyPanel::hideSelection() {
    hideShown(selection_);
    if (compact_) compact_->hideSelection();
}

// The records are overwritten, not freed, so pointers handed out by record() or findMemberName
// stay valid but then read as empty. The selection goes too, since its id would no longer name a
// member.
void PartyPanel::clearMembers() {
    for (auto& m : members_)
        if (m) *m = PartyMemberInfo{};
    hideSelection();
    hideShown(leaderRow_);
    selected_ = 0;
    // Out of a party the player leads nobody: a leader who left would otherwise still pass the
    // leader's checks until the next party list.
    leader_ = 0;
    refreshList();
    if (compact_) compact_->clear();
}

// The other members keep their position numbers, and the gap does no harm: forEachRow numbers the
// rows itself and uses position only to find the leader. If the leader's record goes, row 0 stays
// empty until a list names a new one.
void PartyPanel::removeMember(int32_t actorId) {
    PartyMemberInfo* m = findRecord(actorId);
    if (m == nullptr) return;
    *m = PartyMemberInfo{};
    if (selected_ == actorId) {
        hideSelection();
        selected_ = 0;
    }
    refreshList();
}

PartyMemberInfo* PartyPanel::findRecord(int32_t actorId) {
    // An empty record has actor id 0, so without this test a search for 0 would return an empty
    // record as if it were a member.
    if (actorId == 0) return nullptr;
    for (auto& m : members_)
        if (m && m->actorId == actorId) return m.get();
    return nullptr;
}

// Sets the flag that the request checks read together with the images in both windows, so the look
// and the permission change at the same time.
void PartyPanel::setLeaderLook(bool leader) {
    leader_ = leader ? 1 : 0;
    applyLooks(PARTY_LOOKS, leader, [this](int id) { return button(id); });
    if (compact_) compact_->setLeaderLook(leader);
}

// Merges the list into the records: a known id keeps its name, level and gauges and only gets its
// new position, while an unknown one takes the first empty record. Members absent from the list
// are not removed here; removeMember and clearMembers do that. With ids 7, 0, 9 the first becomes
// position 1 and the last position 2.
void PartyPanel::setMembers(const int32_t (&ids)[MEMBERS]) {
    // selectRow on an empty row sets the selection to 0 but leaves the highlight where it was; it
    // is taken away here.
    if (selected_ == 0) hideSelection();
    SocialWindowLink& link = SocialWindowLink::current();
    const int32_t own = ownId();
    int position = 0;
    for (int32_t id : ids) {
        // The j-th id is the j-th one that is not zero: a hole in the list takes no position.
        if (id == 0) continue;
        ++position;
        PartyMemberInfo* m = findRecord(id);
        const bool wasEmpty = m == nullptr;
        if (m == nullptr) {
            for (auto& r : members_) {
                if (r && r->actorId == 0) {
                    m = r.get();
                    break;
                }
            }
        }
        if (m == nullptr) {
            // Eight records still held by members of an earlier list leave no room.
            Tovask::logWrite("party", Tovask::LOG_WARNING,
                             ("PartyPanel::setMembers no empty record for " + std::to_string(id)).c_str(),
                             -1);
            continue;
        }
        m->actorId = id;
        m->position = position;
        // The leader flag is set from the player's own place in the list: true at position 1,
        // false at a later one. A list without the player's id leaves it as it was.
        if (position == 1) {
            if (id == own) setLeaderLook(true);
            showWhole(leaderRow_);
            if (compact_) compact_->showLeaderLine();
        } else if (id == own) {
            setLeaderLook(false);
        } else if (wasEmpty) {
            // Reached only for a newly filled record that is neither the leader nor the player.
            // The name comes from the actor, because the record's own name stays empty until
            // updateMember; a newcomer whose actor is not found is added without a chat line.
            // After clearMembers all records are empty, so members already in the party are
            // announced as well.
            const Actor* actor = link.findPlayer(id);
            if (actor) {
                link.addPartyLine(std::string(actor->info().name()) +
                                      Platform::utf8ToCp949("님이 새로 무리에 가입하였습니다!"),
                                  CHAT_COLOUR);
            }
        }
    }
    refreshList();
}

void PartyPanel::updateMember(int32_t actorId, std::string_view name, int16_t job, int16_t level,
                              int32_t outer, int32_t inner, int32_t vigor, int32_t maxOuter, int32_t maxInner,
                              int32_t maxVigor) {
    PartyMemberInfo* m = findRecord(actorId);
    if (m == nullptr) return;
    SocialWindowLink& link = SocialWindowLink::current();
    // The member's actor, when there is one, gets the same two values, so that it agrees with the
    // party row. They are narrowed to 16 bits for the actor, while the record keeps the full
    // numbers.
    if (Actor* actor = link.findPlayer(actorId)) {
        actor->info().setOuter(static_cast<int16_t>(outer));
        actor->info().setInner(static_cast<int16_t>(inner));
    }
    m->name = std::string(RecordBytes::wholeCut(name, NAME_BYTES));
    m->job = job;
    // Compares with the old level, so this must come before m->level is overwritten. A level of 0
    // means no values have arrived yet: going from 0 to 12 is the first fill and stays silent,
    // going from 11 to 12 is announced.
    if (m->level != 0 && m->level < level) {
        link.addPartyLine(m->name + Platform::utf8ToCp949("님이") + std::to_string(level) +
                              Platform::utf8ToCp949(" 로 레벨이 상승하였습니다!"),
                          CHAT_COLOUR);
    }
    m->level = level;
    m->outer = outer;
    m->inner = inner;
    m->vigor = vigor;
    m->maxOuter = maxOuter;
    m->maxInner = maxInner;
    m->maxVigor = maxVigor;
    refreshList();
}

// A lighter update for changes between full ones: the maxima, vigor, name and level stay as
// updateMember last set them. The actor is not touched here.
void PartyPanel::setMemberGauges(int32_t actorId, int32_t outer, int32_t inner) {
    PartyMemberInfo* m = findRecord(actorId);
    if (m == nullptr) return;
    m->outer = outer;
    m->inner = inner;
    refreshList();
}

void PartyPanel::fillRow(int r, const PartyMemberInfo& m) {
    Row& row = rows_[static_cast<size_t>(r)];
    // The controls of all rows are made together, so one missing label means that the whole row
    // has not been created.
    if (row.labels[0] == nullptr) return;
    for (GULabel* l : row.labels) showWhole(l);
    for (GUComponent* g : row.gauges) showWhole(g);
    row.labels[0]->setText(m.name.c_str(), 0);
    row.labels[1]->setText(partyClassName(m.job).c_str(), 0);
    row.labels[2]->setText(std::to_string(m.level).c_str(), 0);
    setGauge(row.gauges[0], m.outer, m.maxOuter, GAUGE_WIDTH);
    setGauge(row.gauges[1], m.inner, m.maxInner, GAUGE_WIDTH);
    setGauge(row.gauges[2], m.vigor, m.maxVigor, GAUGE_WIDTH);
}

// Every row is blanked first, because forEachRow visits only occupied records and a departed
// member's text would otherwise remain. The empty name also matters to selectRow, which takes a
// row without text as having no member. While the player has no actor the rows stay blank although
// the records are kept.
void PartyPanel::refreshList() {
    for (Row& row : rows_) {
        for (GULabel* l : row.labels) {
            if (l == nullptr) continue;
            l->setText("", 0);
            l->setVisible(false);
        }
        for (GUComponent* g : row.gauges) hideShown(g);
    }
    if (SocialWindowLink::current().ownActor() != nullptr)
        forEachRow([this](int r, const PartyMemberInfo& m) { fillRow(r, m); });
    // Runs after the fill, since filling changes the gauge sizes.
    updateTransform();
    if (compact_) compact_->refresh();
}

// The pointer leads into the record itself, so its text changes with the next update and becomes
// empty when the member is removed; copy it to keep it.
const std::string* PartyPanel::findMemberName(int32_t actorId) const {
    for (const auto& m : members_)
        if (m && actorId != 0 && m->actorId == actorId) return &m->name;
    return nullptr;
}

// Compares the stored name byte for byte, and that name was cut to NAME_BYTES, so a longer uncut
// name finds nothing. An empty name would match a member whose values have not arrived, which is
// why the row selection tests for text first.
int32_t PartyPanel::findMemberId(std::string_view name) const {
    for (const auto& m : members_)
        if (m && m->actorId != 0 && m->name == name) return m->actorId;
    return 0;
}

int32_t PartyPanel::getLeaderId() const {
    for (const auto& m : members_)
        if (m && m->actorId != 0 && m->position == 1) return m->actorId;
    return 0;
}

// Goes through the shown name rather than the record index, because rows and records are ordered
// differently: the leader fills row 0 whichever record it holds. A row outside 0 to 7 has no label
// and gives id 0, so the button lookup below is reached only with a valid row. Selecting an empty
// row sets the selection to 0.
int32_t PartyPanel::selectRow(int r) {
    const GULabel* label = nameLabel(r);
    const int32_t id = label && !label->getText().empty() ? findMemberId(label->getText()) : 0;
    if (id != 0 && id != selected_ && selection_) {
        const GUButton* row = rows_[static_cast<size_t>(r)].button;
        selection_->setPosition(row->getPosition().x, row->getPosition().y);
        showWhole(selection_);
        selection_->updateTransform();
    }
    selected_ = id;
    return id;
}

// Reads only selected_, so a row must be selected first. The result is passed on as whether the
// click or key was handled: a member who is not in view is still selected, but the event counts as
// not taken.
bool PartyPanel::targetSelected() {
    SocialWindowLink& link = SocialWindowLink::current();
    if (selected_ == 0 || link.findPlayer(selected_) == nullptr) return false;
    link.targetPlayer(selected_);
    return true;
}

void PartyPanel::onEscape() {
    ScreenServices::current().playSound(SOUND_CLOSE);
    setOpen(false);
}

bool PartyPanel::onEvent(Vantrel::Event* event) {
    // The function keys are taken before the base class sees them, and only while the window is
    // visible.
    if (event && isVisible() && isFunctionKey(*event)) {
        selectRow(static_cast<int>(event->args[0]) - KEY_F5);
        return targetSelected();
    }
    return SideWindow::onEvent(event);
}

bool PartyPanel::onControl(int id) {
    const int32_t own = ownId();
    if (id >= 0 && id < MEMBERS) {
        selectRow(id);
        return targetSelected();
    }
    SocialState& social = SocialState::instance();
    switch (id) {
        case ID_INVITE: {
            if (!isLeader()) return true;
            const int32_t target = social.lastTargetedPlayer();
            // Zero means that no player was targeted, and the player cannot invite themselves. The
            // request needs the leader flag, so it does nothing for an ordinary member.
            if (target != 0 && target != own) social.requestPartyInvite(SocialState::KIND_REQUEST, target);
            return true;
        }
        case ID_LEAD:
        case ID_EXPEL:
            return leaderRequest(*this, id, own);
        case ID_LEAVE:
            social.requestPartyLeave(SocialState::LEAVE, own);
            return true;
        case ID_FOLLOW:
            // Following is for ordinary members, the reverse of the leader-only buttons, and needs
            // another member selected.
            if (!isLeader() && selected_ != 0 && selected_ != own)
                SocialWindowLink::current().setFollowTarget(selected_);
            return true;
        case ID_COMPACT:
            showWhole(compact_);
            return true;
        case ID_CLOSE:
            onEscape();
            return true;
        default:
            return false;
    }
}

// ---- MiniParty ----

MiniParty::MiniParty(Platform::GfxTexture* atlas) : GamePanel(atlas, 0, 455, 136, 277, 0, 728, false) {
    setActivation(Vantrel::EVENT_MOUSE_UP);
}

void MiniParty::createChildren() {
    if (!uiEntry(PARTY_ATLAS)) return;
    Platform::GfxTexture* atlas = uiAtlas(PARTY_ATLAS);
    // The selection and the leader line go under the names and levels they mark: drawn over them, an
    // opaque highlight left the leader's line (and a selected one) blank.
    selection_ = new GUComponent(atlas, 0, 0, 104, 16, 166, 748, PARTY_WHITE);
    addChild(selection_);
    selection_->setVisible(false);
    leaderLine_ = new GUComponent(atlas, 1, 16, 104, 16, 166, 748, PARTY_WHITE);
    addChild(leaderLine_);
    leaderLine_->setVisible(false);
    for (int r = 0; r < ROWS; ++r) {
        Row& row = rows_[static_cast<size_t>(r)];
        row.name = new GULabel(nullptr, 1, miniRowY(r), 12, 12, 0, 0, PARTY_WHITE);
        row.level = new GULabel(nullptr, 86, miniRowY(r), 12, 12, 0, 0, PARTY_WHITE);
        addChild(row.name);
        addChild(row.level);
    }
    for (int r = 0; r < ROWS; ++r) {
        Row& row = rows_[static_cast<size_t>(r)];
        const int e = miniRowY(r);
        row.gauges[0] = new GUComponent(atlas, 2, e + 17, GAUGE_WIDTH, 5, 137, 728, PARTY_WHITE);
        row.gauges[1] = new GUComponent(atlas, 2, e + 23, GAUGE_WIDTH, 5, 137, 734, PARTY_WHITE);
        addChild(row.gauges[0]);
        addChild(row.gauges[1]);
        // The row button has no texture: it is an invisible click area of 104 by 16, the same size
        // as the highlight, laid over the name and level.
        row.button = new GUButton(nullptr, 1, e, 104, 16, 0, 0, PARTY_WHITE);
        addChild(row.button, r);
    }
    struct ButtonRow {
        int id, x, y, w, h;
        int images[6];
    };
    const ButtonRow buttons[] = {
        {PartyPanel::ID_INVITE, 2, 257, 25, 17, {2, 985, 2, 985, 0, 1005}},
        {PartyPanel::ID_EXPEL, 29, 257, 25, 17, {29, 985, 29, 985, 25, 1005}},
        {PartyPanel::ID_LEAD, 56, 257, 25, 17, {56, 985, 56, 985, 50, 1005}},
        {PartyPanel::ID_LEAVE, 83, 257, 25, 17, {83, 985, 83, 985, 75, 1005}},
        {PartyPanel::ID_FOLLOW, 110, 257, 25, 17, {110, 985, 110, 985, 100, 1005}},
        {ID_DRAG, 110, 2, 11, 11, {110, 730, 110, 730, 110, 730}},
        {ID_CLOSE, 122, 2, 11, 11, {122, 730, 122, 730, 125, 1005}},
    };
    for (const ButtonRow& b : buttons) {
        const int* i = b.images;
        auto* button =
            new GUButton(atlas, b.x, b.y, b.w, b.h, i[0], i[1], i[2], i[3], i[4], i[5], PARTY_WHITE);
        // Both windows share the action ids from 8 on, so the same offset applies. Here 13 is the
        // drag handle, where the party window has its button for opening the compact view.
        buttons_[static_cast<size_t>(b.id - PartyPanel::ID_INVITE)] = button;
        addChild(button, b.id);
    }
    refresh();
}

GULabel* MiniParty::nameLabel(int row) const {
    return row >= 0 && row < ROWS ? rows_[static_cast<size_t>(row)].name : nullptr;
}

GULabel* MiniParty::levelLabel(int row) const {
    return row >= 0 && row < ROWS ? rows_[static_cast<size_t>(row)].level : nullptr;
}

GUComponent* MiniParty::gauge(int row, int which) const {
    if (row < 0 || row >= ROWS || which < 0 || which > 1) return nullptr;
    return rows_[static_cast<size_t>(row)].gauges[static_cast<size_t>(which)];
}

GUButton* MiniParty::button(int id) const {
    if (id >= 0 && id < ROWS) return rows_[static_cast<size_t>(id)].button;
    if (id < PartyPanel::ID_INVITE || id > ID_CLOSE) return nullptr;
    return buttons_[static_cast<size_t>(id - PartyPanel::ID_INVITE)];
}

// Changes only the images. The permission itself is asked of the attached party window at each
// click, so the two windows cannot disagree about it.
void MiniParty::setLeaderLook(bool leader) {
    applyLooks(MINI_LOOKS, leader, [this](int id) { return button(id); });
}

void MiniParty::showLeaderLine() const {
    showWhole(leaderLine_);
}

void MiniParty::hideSelection() {
    hideShown(selection_);
}

void MiniParty::clear() {
    hideShown(selection_);
    hideShown(leaderLine_);
    refresh();
}

// Unlike the party window, an empty row's button is hidden as well, so there is nothing to click
// on it. The row numbers come from the same forEachRow, which keeps a member on the same row in
// both windows.
void MiniParty::refresh() {
    for (Row& row : rows_) {
        if (row.name == nullptr) continue;
        row.name->setText("", 0);
        row.level->setText("", 0);
        hideShown(row.button);
        for (GUComponent* g : row.gauges) hideShown(g);
    }
    if (party_ && SocialWindowLink::current().ownActor() != nullptr) {
        party_->forEachRow([this](int r, const PartyMemberInfo& m) {
            Row& row = rows_[static_cast<size_t>(r)];
            if (row.name == nullptr) return;
            showWhole(row.button);
            for (GUComponent* g : row.gauges) showWhole(g);
            row.name->setText(m.name.c_str(), 0);
            row.level->setText(std::to_string(m.level).c_str(), 0);
            setGauge(row.gauges[0], m.outer, m.maxOuter, GAUGE_WIDTH);
            setGauge(row.gauges[1], m.inner, m.maxInner, GAUGE_WIDTH);
        });
    }
    updateTransform();
}

// Looks up and stores the selection in the party window, so requests from either window act on the
// same member. Only this window's highlight moves, onto the name label's position.
int32_t MiniParty::selectRow(int r) {
    if (party_ == nullptr) return 0;
    const GULabel* label = nameLabel(r);
    const int32_t id = label && !label->getText().empty() ? party_->findMemberId(label->getText()) : 0;
    if (id != 0 && id != party_->selectedId() && selection_) {
        selection_->setPosition(label->getPosition().x, label->getPosition().y);
        showWhole(selection_);
        selection_->updateTransform();
    }
    party_->setSelectedId(id);
    return id;
}

bool MiniParty::onEvent(Vantrel::Event* event) {
    if (event && (event->type == Vantrel::EVENT_KEY_DOWN || event->type == Vantrel::EVENT_KEY_UP) &&
        event->args[0] == static_cast<uint32_t>(KEY_ESCAPE_CODE)) {
        // Esc closes the side windows first, whichever window takes the key.
        HudServices& hud = HudServices::current();
        for (InGameWindow w : {InGameWindow::PARTY, InGameWindow::ITEM, InGameWindow::STATUS,
                               InGameWindow::QUEST, InGameWindow::SKILL, InGameWindow::FRIEND}) {
            // Both the press and the release are passed on, and only to the first visible window
            // in this order; its answer is final. With none of them visible the key goes on to the
            // normal handling below.
            if (hud.visible(w)) return hud.sendKey(w, event);
        }
    }
    if (event && isVisible() && isFunctionKey(*event)) {
        selectRow(static_cast<int>(event->args[0]) - PartyPanel::KEY_F5);
        return party_ && party_->targetSelected();
    }
    // The base class handles the event first, then a drag may start from the handle. Visibility is
    // asked again after that call, so a window hidden by it starts no drag.
    const bool taken = GamePanel::onEvent(event);
    if (event && isVisible() && startHudDrag(&SocialWindowLink::current(), *this, *event, ID_DRAG))
        return true;
    return taken;
}

void MiniParty::onHover(int id) {
    // Covers ids 8 to 11 and 14; follow (12) and the drag handle (13) show no hint.
    if ((id >= PartyPanel::ID_INVITE && id <= PartyPanel::ID_LEAD) || id == ID_CLOSE)
        SocialWindowLink::current().showControlHint(HINT_KIND, id);
}

bool MiniParty::onControl(int id) {
    // Every action needs the attached party window, even closing, so without one no control is
    // taken.
    if (party_ == nullptr) return false;
    const int32_t own = SocialWindowLink::current().ownId();
    if (id >= 0 && id < ROWS) {
        selectRow(id);
        return party_->targetSelected();
    }
    SocialState& social = SocialState::instance();
    switch (id) {
        case PartyPanel::ID_INVITE: {
            if (!party_->isLeader()) return true;
            // The big window invites the current target; this one the player the menu was opened on.
            const int32_t target = social.selectedPlayerId();
            if (target != 0 && target != own) social.requestPartyInvite(SocialState::KIND_REQUEST, target);
            return true;
        }
        case PartyPanel::ID_LEAD:
        case PartyPanel::ID_EXPEL:
            return leaderRequest(*party_, id, own);
        case PartyPanel::ID_LEAVE:
            // Leaving names the player's own id and needs neither the leader flag nor a selection.
            social.requestPartyLeave(SocialState::LEAVE, own);
            return true;
        case ID_CLOSE:
            ScreenServices::current().playSound(PartyPanel::SOUND_CLOSE);
            setVisible(false);
            return true;
        default:
            // Follow does nothing here; the drag handle acts on the move.
            return id == PartyPanel::ID_FOLLOW || id == ID_DRAG;
    }
}
