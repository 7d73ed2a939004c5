/*
 * Runs three windows that deal with another character: the pop-up menu on the selected player, the
 * duel request dialog and the pet window. Each builds its widgets in createChildren and gets
 * button ids back in onControl, from which requests go out through SocialState, SocialWindowLink
 * or HudServices. The menu and the dialog share the player selection and duel state held in
 * SocialState, and the menu fills the dialog with a question before showing it. The dialog packs
 * its answer into a fixed byte record. The pet window keeps just the pet's id and looks the actor
 * up again on each draw, so a pet that is gone leaves the gauges as they were.
 */
#include "imbrel/windows/socialpanels.h"

#include <algorithm>
#include <cstdio>

#include "imbrel/character/actor.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/data/mob.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/hudtitlebar.h"
#include "imbrel/screen/mopgagepanel.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/windows/friendpanel.h"
#include "imbrel/windows/otherinfo.h"
#include "imbrel/windows/partypanel.h"
#include "imbrel/windows/socialwindowlink.h"
#include "platform/pcodepage.h"
#include "vantrel/gui/vgucontrols.h"

using Vantrel::GUButton;
using Vantrel::GUComponent;
using Vantrel::GULabel;

namespace {

constexpr uint32_t SOCIAL_WHITE = 0xFFFFFFFFu;
constexpr int SOCIAL_CENTRE = 2;

}  // namespace

// ---- The pop-up menu on a player ----

PcPanel::PcPanel(Platform::GfxTexture* atlas)
    : GamePanel(atlas, centerX(91), centerY(185), 91, 185, 620, 709, true) {
    // The menu acts on the press.
    setActivation(Vantrel::EVENT_MOUSE_DOWN);
}

void PcPanel::createChildren() {
    if (!uiEntry(1)) return;
    Platform::GfxTexture* atlas = uiAtlas(1);
    // The rows are not evenly spaced, so their places come from a table, while the atlas places
    // follow a step: row 3 lies at y 77, with its first two images at y 786 and its third at y
    // 766. Row i gets control id i, so reordering the rows changes which action onControl runs for
    // them.
    const int entryY[] = {17, 37, 55, 77, 97, 117, 137, 157};
    for (int i = 0; i < 8; ++i) {
        const int ny = 726 + 20 * i, oy = 709 + 19 * i;
        addChild(new GUButton(atlas, 3, entryY[i], 85, 19, 623, ny, 623, ny, 711, oy, SOCIAL_WHITE), i);
    }
    addChild(new GUButton(atlas, 79, 2, 11, 11, 354, 488, 354, 488, 365, 488, SOCIAL_WHITE), ID_CLOSE);
    updateTransform();
}

bool PcPanel::onEvent(Vantrel::Event* event) {
    // While another player's information is shown it takes everything the menu would.
    if (info_ && info_->isVisible()) return info_->onEvent(event);
    // This press is dispatched by hand instead of through GamePanel::onEvent, because the result
    // depends on the entry: a refused trade must return false, while the other entries take the
    // press whatever onControl says.
    if (event && isVisible() && event->type == Vantrel::EVENT_MOUSE_DOWN && event->args[2] == 1) {
        // The base panel handles the press first; getActiveId is read after it to learn which
        // entry was hit.
        if (!Vantrel::GUPanel::onEvent(event)) return false;
        const int id = getActiveId();
        // A press on the menu but on no entry is swallowed, so it does not reach the world behind.
        if (id == -1) return true;
        const bool handled = onControl(id);
        // Trade refused (the player's own stall, nobody there) leaves the press to the world.
        return id == ID_TRADE ? handled : true;
    }
    return GamePanel::onEvent(event);
}

// Handles the entries that need the selected player's actor. A false result matters for trade
// alone, where onEvent passes it on; the actor is looked up afresh because the player may have
// left since the menu opened.
bool PcPanel::onPlayerEntry(int id) {
    SocialWindowLink& link = SocialWindowLink::current();
    const int32_t selected = SocialState::instance().selectedPlayerId();
    const Actor* player = link.findPlayer(selected);
    if (id == ID_TRADE) {
        const Actor* own = link.ownActor();
        // The own stall is tested before the target, so the notice appears even when the selected
        // player is already gone.
        if (own && !own->stallSign.empty()) {
            ScreenServices::current().showNotice(NOTICE_OWN_STALL);
            return false;
        }
        if (player == nullptr) return false;
        // A non-empty stall sign marks a player running a stall: the same entry then visits the
        // stall instead of asking for a trade.
        if (player->stallSign.empty())
            link.requestTrade(selected);
        else
            link.requestVisitStall(selected);
        return true;
    }
    // A player who left the area meanwhile: the entry does nothing.
    if (player == nullptr) return true;
    const std::string name(player->info().name());
    if (id == ID_WHISPER) {
        link.startWhisper(name);
    } else {
        link.toggleFriendWindow();
        if (friends_) {
            // The block list is brought up before the name is pasted, so the paste comes after the
            // change of list.
            if (id == ID_BLOCK) friends_->showBlockList();
            friends_->pasteName(name);
        }
    }
    setVisible(false);
    return true;
}

bool PcPanel::onControl(int id) {
    SocialState& social = SocialState::instance();
    const int32_t selected = social.selectedPlayerId();
    switch (id) {
        case ID_TRADE:
        case ID_WHISPER:
        case ID_FRIEND:
        case ID_BLOCK:
            return onPlayerEntry(id);
        // The menu stays visible here; once the information window shows, onEvent hands it the
        // events ahead of the menu.
        case ID_INFO:
            social.requestPlayerInfo(INFO_REQUEST, selected);
            return true;
        case ID_DUEL:
            // Inside a party the duel concerns a group, so its details are requested first and the
            // dialog is not opened here. Without a party (id 0) the dialog is filled and shown at
            // once.
            if (SocialWindowLink::current().playerData().info.partyId() != 0) {
                social.requestDuelInfo(selected);
            } else if (duel_) {
                duel_->setRequestQuestion(selected);
                duel_->setVisible(true);
            }
            setVisible(false);
            return true;
        case ID_INVITE:
            social.requestPartyInvite(SocialState::KIND_REQUEST, selected);
            setVisible(false);
            return true;
        case ID_CLOSE:
            setVisible(false);
            return true;
        default:
            return false;
    }
}

// ---- The duel request dialog ----

ShowDownReq::ShowDownReq(Platform::GfxTexture* atlas)
    : GamePanel(atlas, centerX(360), centerY(280), 360, 280, 300, 722, true) {
    setActivation(Vantrel::EVENT_MOUSE_UP);
}

// Without atlas entries 8 and 9 nothing is built and the label and box pointers are not set, which
// is why the methods below test them before use.
void ShowDownReq::createChildren() {
    if (!uiEntry(8) || !uiEntry(9)) return;
    Platform::GfxTexture* ui1 = uiAtlas(1);
    Platform::GfxTexture* ui8 = uiAtlas(8);
    Platform::GfxTexture* ui9 = uiAtlas(9);
    addChild(new GUComponent(ui9, 150, 25, 58, 17, 170, 973, SOCIAL_WHITE));
    addChild(new GUComponent(ui8, 2, 45, 356, 4, 660, 980, SOCIAL_WHITE));
    addChild(new GUComponent(ui9, 34, 190, 292, 30, 0, 937, SOCIAL_WHITE));
    addChild(new GUButton(ui9, 79, 201, 69, 13, 0, 971, 0, 971, 0, 971, SOCIAL_WHITE), ID_OPTION);
    addChild(new GUButton(ui9, 201, 201, 66, 13, 90, 986, 90, 986, 90, 986, SOCIAL_WHITE), ID_OPTION_TEXT);
    optionBox_ = new GUComponent(ui1, 155, 197, 24, 24, 372, 730, SOCIAL_WHITE);
    addChild(optionBox_);
    secondBox_ = new GUComponent(ui1, 266, 197, 24, 24, 372, 754, SOCIAL_WHITE);
    addChild(secondBox_);
    addChild(new GUButton(ui8, 60, 220, 113, 40, 660, 984, 660, 984, 187, 956, SOCIAL_WHITE), ID_OK);
    addChild(new GUButton(ui8, 187, 220, 113, 40, 773, 984, 773, 984, 886, 984, SOCIAL_WHITE), ID_CANCEL);
    // Adds a text-only label to the dialog and returns it, so that those written later can be kept
    // in a member.
    auto label = [this](int x, int y, int w, int h) {
        auto* l = new GULabel(nullptr, x, y, w, h, 0, 0, SOCIAL_WHITE);
        addChild(l);
        return l;
    };
    name_ = label(10, 55, 5, 15);
    suffix_ = label(65, 55, 5, 15);
    question_ = label(10, 75, 5, 15);
    // Two more labels the dialog never writes.
    label(10, 55, 5, 15);
    label(20, 55, 5, 15);
    // Entries fill two columns row by row, even ones from x 10 and odd ones from x 160, with rows
    // 14 apart. Entry 3 has its row at y 109 and its three labels at x 160, 190 and 240, which
    // setGroupRequest fills with level, class and name.
    for (int e = 0; e < ENTRIES; ++e) {
        const int base = e % 2 == 0 ? 10 : 160;
        const int y = 95 + 14 * (e / 2);
        const int xs[3] = {base, base + 30, base + 80};
        for (size_t k = 0; k < 3; ++k) entries_[static_cast<size_t>(e)][k] = label(xs[k], y, 10, 10);
    }
    updateTransform();
}

GULabel* ShowDownReq::entryLabel(int entry, int which) const {
    if (entry < 0 || entry >= ENTRIES || which < 0 || which > 2) return nullptr;
    return entries_[static_cast<size_t>(entry)][static_cast<size_t>(which)];
}

// Blanks the group list, so that a question about a single player does not show members left from
// an earlier group request.
void ShowDownReq::clearEntries() {
    for (auto& e : entries_)
        for (GULabel* l : e)
            if (l) l->setText("", 0);
}

// Writes a question about one player; if the actor is not found, the previous texts stay. Testing
// name_ covers the other two labels as well, since createChildren makes them together. The
// literals are UTF-8 in the source and are converted to code page 949 for the labels, while the
// player's name is passed on unconverted.
void ShowDownReq::setQuestion(int32_t actorId, const char* suffix, const char* question) {
    const Actor* player = SocialWindowLink::current().findPlayer(actorId);
    if (player == nullptr || name_ == nullptr) return;
    name_->setText(std::string(player->info().name()).c_str(), 0);
    suffix_->setText(Platform::utf8ToCp949(suffix).c_str(), 0);
    question_->setText(Platform::utf8ToCp949(question).c_str(), 0);
    clearEntries();
}

void ShowDownReq::setRequestQuestion(int32_t actorId) {
    setQuestion(actorId, " 님께", "방투를 신청하시겠습니까?");
}

void ShowDownReq::setAcceptQuestion(int32_t actorId) {
    setQuestion(actorId, " 님의 ", "방투를 승낙하시겠습니까?");
}

// Writes the group form of the request: member 0 gives the name in the question, and the list
// shows the members including that one. Slots with actor id 0 are written as empty text, so no
// clearEntries is needed beforehand.
void ShowDownReq::setGroupRequest(const DuelGroupMember (&members)[ENTRIES]) {
    if (name_ == nullptr) return;
    name_->setText(members[0].name.c_str(), 0);
    suffix_->setText(Platform::utf8ToCp949(" 님께").c_str(), 0);
    question_->setText(Platform::utf8ToCp949("방투를 신청하시겠습니까?").c_str(), 0);
    for (int e = 0; e < ENTRIES; ++e) {
        const DuelGroupMember& m = members[e];
        auto& labels = entries_[static_cast<size_t>(e)];
        const bool shown = m.actorId != 0;
        // The temporary string lives until the end of the whole statement, so its c_str() is still
        // valid while setText runs.
        labels[0]->setText(shown ? std::to_string(m.level).c_str() : "", 0);
        labels[1]->setText(shown ? partyClassName(m.job).c_str() : "", 0);
        labels[2]->setText(shown ? m.name.c_str() : "", 0);
    }
}

// Changes the shown state alone. The player's own choice is option_, which the ID_OPTION button
// toggles and a new request carries.
void ShowDownReq::showOption(bool checked) {
    optionChecked_ = checked ? 1 : 0;
    if (optionBox_) optionBox_->setTexturePos(372, checked ? 754 : 730);
}

// Shows the kind of a duel in the box; a flag other than 1 shows it unchecked. option_ is left as
// it was.
void ShowDownReq::setDuelKind(int flag) {
    showOption(flag == 1);
}

// Fills bytes 8 to 39 of the record, eight 32-bit actor ids, with the player's side. In a party,
// or when `ownWhenAlone` is false, the ids come from the party window; otherwise the player's own
// id takes the first slot. Unused slots keep the zeros buildRecord put there.
void ShowDownReq::ownSide(uint8_t (&record)[RECORD_SIZE], bool ownWhenAlone) const {
    SocialWindowLink& link = SocialWindowLink::current();
    if (link.playerData().info.partyId() != 0 || !ownWhenAlone) {
        size_t at = 8;
        // The party's members packed in list order: a hole among the records takes no place.
        for (int i = 0; party_ && i < PartyPanel::MEMBERS; ++i) {
            // With records 0 and 2 filled, their ids go to bytes 8 and 12. The bound of 40 keeps a
            // ninth id from overwriting the option byte.
            const PartyMemberInfo* m = party_->record(i);
            if (m && m->actorId != 0 && at < 40) {
                RecordBytes::putI32(record, at, m->actorId);
                at += 4;
            }
        }
        return;
    }
    RecordBytes::putI32(record, 8, link.ownId());
}

// Lays out the record: kind in byte 0, the other player's id in bytes 4 to 7, the own side from
// byte 8, the option in byte 40. The zero fill has to come first, since the steps after it write
// only the places they use.
void ShowDownReq::buildRecord(uint8_t kind, int32_t other, uint8_t option,
                              uint8_t (&record)[RECORD_SIZE]) const {
    std::fill(std::begin(record), std::end(record), uint8_t{0});
    record[0] = kind;
    RecordBytes::putI32(record, 4, other);
    // A refusal always lists the party, empty outside one.
    ownSide(record, kind != SocialState::KIND_REFUSE);
    record[40] = option;
}

void ShowDownReq::cancel() {
    SocialState& social = SocialState::instance();
    // Asked, the refusal answers the challenger. Cancelled during a running duel, the dialog gives
    // the duel up: the refusal names the opponent and the duel's result ends it on both sides (ending
    // it here alone left the opponent fighting a player whose client no longer counted him an enemy).
    const bool asked = social.duelRequestForPlayer();
    const int32_t other = asked ? social.duelRequesterId() : social.duelOpponentId();
    uint8_t record[RECORD_SIZE];
    buildRecord(SocialState::KIND_REFUSE, other, 0, record);
    // With neither a challenger nor an opponent, as when a request is dropped before it is sent,
    // the record goes unused and the duel state is just ended locally.
    if (asked)
        social.requestDuel(record);
    else if (other != 0)
        social.yieldDuel(record);
    else
        social.endDuel();
    setVisible(false);
}

bool ShowDownReq::onControl(int id) {
    SocialState& social = SocialState::instance();
    // The same dialog serves both directions: with an incoming request OK accepts it and returns
    // the requester's own duel kind, otherwise OK sends a new request with the option chosen here.
    const bool incoming = social.duelRequestForPlayer();
    switch (id) {
        case ID_CANCEL:
            cancel();
            return true;
        case ID_OK: {
            uint8_t record[RECORD_SIZE];
            if (incoming)
                buildRecord(SocialState::KIND_ACCEPT, social.duelRequesterId(), social.duelKind(), record);
            else
                buildRecord(SocialState::KIND_REQUEST, social.selectedPlayerId(), option_, record);
            social.requestDuel(record);
            setVisible(false);
            return true;
        }
        case ID_OPTION:
            // An incoming request's option is the requester's.
            if (!incoming) {
                option_ = option_ ? 0 : 1;
                showOption(option_ != 0);
            }
            return true;
        default:
            return false;
    }
}

// ---- The pet window ----

PetGauge petGauge(int32_t value, int32_t maximum) {
    // Negative values count as 0 and a maximum of 0 or less as 1, which avoids a division by zero.
    // A value of 50 out of 200 gives a quarter of the width, rounded down, and " 25.00 %".
    const int32_t v = std::max(value, 0);
    const int32_t m = maximum <= 0 ? 1 : maximum;
    PetGauge g;
    // The product is formed in 64 bits because a large value times the width could overflow 32.
    // The width is capped at the full bar but the percentage is not: 150 out of 100 fills the bar
    // and reads "150.00 %".
    g.width = static_cast<int>(
        std::min<int64_t>(static_cast<int64_t>(v) * PetPanel::GAUGE_WIDTH / m, PetPanel::GAUGE_WIDTH));
    char text[32];
    std::snprintf(text, sizeof text, "%6.2f %%", static_cast<double>(v) / static_cast<double>(m) * 100.0);
    g.percent = text;
    return g;
}

PetPanel::PetPanel() : GamePanel(nullptr, 80, 200, 228, 337, 692, 0, false) {
    setActivation(Vantrel::EVENT_MOUSE_UP);
}

void PetPanel::createChildren() {
    if (!uiEntry(9)) return;
    Platform::GfxTexture* ui1 = uiAtlas(1);
    Platform::GfxTexture* ui9 = uiAtlas(9);
    title_ = new Vantrel::GUPanel(ui9, 0, 0, 228, 16, 692, 0, false, SOCIAL_WHITE);
    addChild(title_);
    addHudTitleButtons(*title_, ui1, {189, 200, 212, ID_HELP, ID_DRAG, ID_FOLD});
    // The title bar and the body are separate panels, so folding hides the body with its gauges
    // and buttons while the title bar stays. Children of the body are added to it, not to the
    // window.
    body_ = new Vantrel::GUPanel(ui9, 0, 16, 228, 319, 692, 16, false, SOCIAL_WHITE);
    addChild(body_);
    bar1_ = new GUComponent(ui9, 113, 116, GAUGE_WIDTH, 17, 920, 208, SOCIAL_WHITE);
    bar2_ = new GUComponent(ui9, 113, 96, GAUGE_WIDTH, 17, 920, 225, SOCIAL_WHITE);
    body_->addChild(bar1_);
    body_->addChild(bar2_);
    auto label = [this](int x, int y, int w) {
        auto* l = new GULabel(nullptr, x, y, w, 17, 0, 0, SOCIAL_WHITE);
        body_->addChild(l);
        return l;
    };
    percent1_ = label(113, 116, GAUGE_WIDTH);
    percent2_ = label(113, 96, GAUGE_WIDTH);
    name_ = label(79, 43, 128);
    level_ = label(79, 70, 86);
    const int at[COMMANDS][2] = {{15, 182}, {124, 182}, {15, 215}, {124, 215}};
    for (int c = 0; c < COMMANDS; ++c) {
        const int ny = 26 * c;
        commands_[static_cast<size_t>(c)] =
            new GUButton(ui9, at[c][0], at[c][1], 91, 25, 921, ny, 921, ny, 921, 104 + ny, SOCIAL_WHITE);
        body_->addChild(commands_[static_cast<size_t>(c)], ID_FIRST_COMMAND + c);
    }
    body_->addChild(new GUButton(ui9, 110, 253, 110, 39, 849, 337, 849, 337, 849, 377, SOCIAL_WHITE),
                    ID_RELEASE);
    command_ = 0;
    // Forgetting the last drawn values makes the next draw with a pet present fill the newly made
    // bars and labels.
    gaugesFor_.reset();
    layCommands();
    updateTransform();
}

// Marks the chosen command by giving its button the third image in all three states; the others
// get their usual images back. For command 2 these lie at y 52 and, for the third image, y 156.
void PetPanel::layCommands() {
    for (int c = 0; c < COMMANDS; ++c) {
        GUButton* b = commands_[static_cast<size_t>(c)];
        if (b == nullptr) continue;
        const int ny = 26 * c, oy = 104 + ny;
        if (c == command_)
            b->setTexturePositions(921, oy, 921, oy, 921, oy);
        else
            b->setTexturePositions(921, ny, 921, ny, 921, oy);
    }
    updateTransform();
}

// Marks the command at once, without waiting for an answer, and sends it for the current pet, even
// when it was already chosen. Numbers out of range do nothing.
void PetPanel::selectCommand(int command) {
    if (command < 0 || command >= COMMANDS) return;
    command_ = command;
    layCommands();
    HudServices::current().requestPetCommand(static_cast<uint8_t>(command), petId_);
}

// Switches the window to a pet, unfolds it and shows it. petId_ must be set before selectCommand,
// which sends command 0 with that id, so taking a pet also issues a command. If the actor is not
// found, name, level and maxima stay as they were and the window still opens.
void PetPanel::setPet(int32_t actorId) {
    SocialWindowLink& link = SocialWindowLink::current();
    petId_ = actorId;
    command_ = 0;
    gaugesFor_.reset();
    if (const Actor* pet = link.findMonster(actorId)) {
        if (name_) {
            name_->setText(std::string(pet->info().name()).c_str(), 0);
            level_->setText(std::to_string(pet->info().level()).c_str(), 0);
        }
        // A missing monster record leaves the maxima as they were.
        if (const MobData* mob = findMob(pet->info().characterClass())) {
            max1_ = mob->maxOuter();
            max2_ = mob->petGaugeMax();
            third_ = mob->level();
        }
    }
    selectCommand(0);
    if (body_) body_->setVisible(true);
    setVisible(true);
    setAlpha(255);
}

// An id of 0 means no pet, and draw then skips the lookup.
void PetPanel::clearPet() {
    petId_ = 0;
    setVisible(false);
}

void PetPanel::draw() {
    const Actor* pet = petId_ != 0 ? SocialWindowLink::current().findMonster(petId_) : nullptr;
    if (pet && bar1_) {
        // Current values come first and maxima after, so the gauges pair 0 with 2 and 1 with 3.
        // For a pet, rank() supplies the second gauge's current value.
        const std::array<int32_t, 4> values = {pet->info().outer(), pet->info().rank(), max1_, max2_};
        // Bars and texts are laid out again only when one of the four numbers changed; after a
        // reset the comparison always differs.
        if (gaugesFor_ != values) {
            gaugesFor_ = values;
            const PetGauge first = petGauge(values[0], values[2]);
            const PetGauge second = petGauge(values[1], values[3]);
            bar1_->setSize(first.width, 17);
            bar2_->setSize(second.width, 17);
            percent1_->setText(first.percent.c_str(), SOCIAL_CENTRE);
            percent2_->setText(second.percent.c_str(), SOCIAL_CENTRE);
            showWhole(bar1_);
            showWhole(bar2_);
        }
    }
    GamePanel::draw();
}

bool PetPanel::onEvent(Vantrel::Event* event) {
    // The base class handles the event first, so the buttons have had it before a drag is tried;
    // if no drag starts, the base's answer stands.
    const bool taken = GamePanel::onEvent(event);
    if (event && isVisible() && startHudDrag(&SocialWindowLink::current(), *this, *event, ID_DRAG))
        return true;
    return taken;
}

bool PetPanel::onControl(int id) {
    switch (id) {
        case ID_FOLD:
            // Folding toggles the body alone; setPet unfolds it again.
            if (body_) body_->setVisible(!body_->isVisible());
            return true;
        case ID_HELP:
            HudServices::current().openHelp(1, Platform::utf8ToCp949("펫사용").c_str());
            return true;
        case ID_RELEASE:
            // The button only opens the question; the pet stays in the window until clearPet is
            // called.
            openReleaseQuestion(0);
            return true;
        default:
            // Command ids run on from ID_FIRST_COMMAND in button order, so the offset is the
            // command number that selectCommand sends.
            if (id >= ID_FIRST_COMMAND && id < ID_FIRST_COMMAND + COMMANDS) {
                selectCommand(id - ID_FIRST_COMMAND);
                return true;
            }
            return false;
    }
}
