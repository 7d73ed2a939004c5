// Where the links of the other folders reach the social windows of the in-game screen (the pop-up
// menu on a player, the party and compact party windows, the friend window and its two delete
// confirmations, the duel dialog, another player's information and the pet window): the social
// replies, the combat packets, the main game's input, the text commands, the chat, the overlays and
// the map, the item replies, the screen's leaving a party. Each reaches its window only while the screen is
// built and answers "none" otherwise, so the rules and replies run the same before the first world entry and
// in tests without a screen. The windows' own reach outside themselves (SocialWindowLink) is defined here
// too.
#include "imbrel/character/actor.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/partygauges.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/screen/chatinput.h"
#include "imbrel/screen/chatlog.h"
#include "imbrel/screen/defaultmenu.h"
#include "imbrel/screen/emoticonpanel.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/ingamelinks.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/maptiles.h"
#include "imbrel/screen/overlaypanels.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/screen/textcommand.h"
#include "imbrel/session/chatlinks.h"
#include "imbrel/session/combatpackets.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/itemreplylinks.h"
#include "imbrel/session/mainhandler.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/windows/combatservices.h"
#include "imbrel/windows/friendpanel.h"
#include "imbrel/windows/itempanel.h"
#include "imbrel/windows/mainhandlerservices.h"
#include "imbrel/windows/otherinfo.h"
#include "imbrel/windows/partypanel.h"
#include "imbrel/windows/questpanel.h"
#include "imbrel/windows/screenwindowlinks.h"
#include "imbrel/windows/skillpanel.h"
#include "imbrel/windows/socialpanels.h"
#include "imbrel/windows/socialwindowlink.h"
#include "imbrel/windows/tradepanel.h"
#include "imbrel/windows/windowchatwindows.h"
#include "imbrel/windows/windowingamelinks.h"
#include "imbrel/windows/windowitemreplies.h"
#include "imbrel/windows/windowsocialservices.h"
#include "imbrel/windows/windowtextcommandlinks.h"
#include "vantrel/gui/vgutextbox.h"

namespace {

// The actor kinds that findActor, selectActor, setTarget and setFollowTarget take beside an id.
// The lookups below pass the kind along with the id, so a monster's id does not answer a search
// for a player.
constexpr uint8_t LINK_PLAYER = 1, LINK_MONSTER = 2;
// The chat log tab that startWhisper brings forward, so the player sees the whisper page while
// typing.
constexpr int LINK_WHISPER_TAB = 8;
constexpr uint32_t SOCIAL_LINK_WHITE = 0xFFFFFFFFu;

// The default link has no state of its own and serves until a replacement is installed. The
// installed pointer is borrowed, so whoever installs a link must keep it alive until install is
// called again with null or another link.
SocialWindowLink programSocialWindows;
SocialWindowLink* installedSocialWindows = nullptr;

// This helper and the three after it look the window up at each call instead of caching a pointer,
// because the windows exist only while the in-game screen does. The result can be null, and the
// callers in this file test it before use.
PartyPanel* party() {
    return MainWindow::existingPart(&MainWindow::partyPanel);
}

FriendPanel* friends() {
    return MainWindow::existingPart(&MainWindow::friendPanel);
}

ShowDownReq* duelDialog() {
    return MainWindow::existingPart(&MainWindow::showDownReq);
}

PetPanel* petWindow() {
    return MainWindow::existingPart(&MainWindow::petPanel);
}

// Shared by the social replies and the item replies, so both close the pop-up menu in the same way
// and leave one that is already hidden alone.
void hidePlayerMenuWindow() {
    hideShown(MainWindow::existingPart(&MainWindow::pcPanel));
}

}  // namespace

void showWhole(Vantrel::GUComponent* c) {
    if (c == nullptr) return;
    c->setVisible(true);
    c->setAlpha(255);
}

void hideShown(Vantrel::GUComponent* c) {
    if (c && c->isVisible()) c->setVisible(false);
}

// ---- The windows' own reach ----

SocialWindowLink& SocialWindowLink::current() {
    // The choice is made at each call, so an install takes effect on the next use. Callers should
    // ask again rather than keep the reference, which could outlive an installed link.
    return installedSocialWindows ? *installedSocialWindows : programSocialWindows;
}

void SocialWindowLink::install(SocialWindowLink* link) {
    installedSocialWindows = link;
}

Actor* SocialWindowLink::findPlayer(int32_t id) {
    // Id 0 stands for no actor throughout these links, so it is answered here without a search.
    return id != 0 ? ActorManager::instance().findActor(id, LINK_PLAYER) : nullptr;
}

Actor* SocialWindowLink::findMonster(int32_t id) {
    return id != 0 ? ActorManager::instance().findActor(id, LINK_MONSTER) : nullptr;
}

Actor* SocialWindowLink::ownActor() {
    return localActor(PlayerData::instance());
}

int32_t SocialWindowLink::ownId() {
    const Actor* own = ownActor();
    // Outside the world there is no local actor, and 0 fits the "no actor" meaning the id lookups
    // give it.
    return own ? own->getId() : 0;
}

PlayerData& SocialWindowLink::playerData() {
    return PlayerData::instance();
}

// Selects the player first and then makes the same player the target. Without a screen or a main
// handler nothing happens, and neither half is done alone.
void SocialWindowLink::targetPlayer(int32_t id) {
    MainHandler* handler = MainWindow::existing() ? MainWindow::existing()->mainHandler() : nullptr;
    if (handler == nullptr) return;
    handler->selectActor(id, LINK_PLAYER);
    handler->setTarget(id, LINK_PLAYER);
}

void SocialWindowLink::setFollowTarget(int32_t id) {
    PlayerData::instance().setFollowTarget(static_cast<uint32_t>(id), LINK_PLAYER);
}

// The blink is started only after the line has gone into the log. With no log window the line is
// dropped, not kept for later.
void SocialWindowLink::addPartyLine(const std::string& text, uint32_t colour) {
    ChatOutputPanel* log = MainWindow::existingPart(&MainWindow::chatOutputPanel);
    if (log == nullptr) return;
    log->addLine(text.c_str(), PartyPanel::CHAT_CHANNEL, colour);
    log->startTabBlink(true);
}

// Each window is tested for itself: the name is added to the whisper targets and the tab is
// switched even when there is no chat line to fill. For a player called Abc, both the target entry
// and the chat line get "Abc " with the blank, so typing can go on straight after the name.
void SocialWindowLink::startWhisper(const std::string& name) {
    MainWindow* screen = MainWindow::existing();
    if (screen == nullptr) return;
    if (SecretMemPanel* targets = screen->secretMemPanel()) targets->addTarget(name + " ");
    ChatPanel* line = screen->chatPanel();
    if (ChatOutputPanel* log = screen->chatOutputPanel()) log->selectTab(LINK_WHISPER_TAB);
    if (line == nullptr) return;
    line->focusInput();
    // The mark tells that the text was put there by the program and not typed. endChatLine takes
    // it away again once the line has been sent.
    line->markPrefilled();
    line->setLine(name + " ");
}

void SocialWindowLink::startDrag(Vantrel::GUPanel* window, int offsetX, int offsetY) {
    if (MainWindow* screen = MainWindow::existing()) screen->startDrag(window, offsetX, offsetY);
}

void SocialWindowLink::showControlHint(int windowKind, int controlId) {
    if (MainWindow* screen = MainWindow::existing()) screen->showControlHint(windowKind, controlId);
}

void SocialWindowLink::requestTrade(int32_t id) {
    ItemActionManager::instance().requestPcTrade(SocialState::KIND_REQUEST, id);
}

void SocialWindowLink::requestVisitStall(int32_t id) {
    ItemActionManager::instance().requestVisitStall(id);
}

void SocialWindowLink::toggleFriendWindow() {
    if (DefaultMenu* menu = MainWindow::existingPart(&MainWindow::defaultMenu)) menu->toggleFriendPanel();
}

// Does nothing unless the text entry is bound to this very box, so a line left standing in an
// unfocused chat box is not sent by accident. The mark is cleared after the send, so the line goes
// out with its mark still set.
void SocialWindowLink::endChatLine() {
    ChatPanel* line = MainWindow::existingPart(&MainWindow::chatPanel);
    if (line == nullptr || line->inputBox() == nullptr) return;
    if (Vantrel::ImeInput::instance().getTextbox() != line->inputBox()) return;
    line->send();
    line->clearPrefilled();
}

// With no inventory window the answer is the screen's width, the x just past the right edge. A
// window placed beside the inventory then lands against the edge of the screen.
int SocialWindowLink::inventoryX() {
    const ItemPanel* inventory = MainWindow::existingPart(&MainWindow::itemPanel);
    return inventory ? inventory->getPosition().x : Vantrel::guiScreenWidth();
}

// ---- The social replies ----

bool WindowSocialServices::isPartyLeader() {
    if (const PartyPanel* p = party()) return p->isLeader();
    return SocialState::instance().leadsParty();
}

int32_t WindowSocialServices::partyLeaderId() {
    const PartyPanel* p = party();
    return p ? p->getLeaderId() : 0;
}

// On false, `name` keeps what the caller had in it. The text is copied out, so the caller does not
// depend on the window's record staying in place.
bool WindowSocialServices::partyMemberName(int32_t id, std::string& name) {
    const PartyPanel* p = party();
    const std::string* found = p ? p->findMemberName(id) : nullptr;
    if (found == nullptr) return false;
    name = *found;
    return true;
}

void WindowSocialServices::setPartyMembers(const int32_t (&ids)[8]) {
    if (PartyPanel* p = party()) p->setMembers(ids);
}

void WindowSocialServices::removePartyMember(int32_t id) {
    if (PartyPanel* p = party()) p->removeMember(id);
}

void WindowSocialServices::clearPartyMembers() {
    if (PartyPanel* p = party()) p->clearMembers();
}

void WindowSocialServices::setPartyOpen(bool open) {
    if (PartyPanel* p = party()) p->setOpen(open);
}

// The highlight and the remembered id are cleared together. Clearing only one would leave a marked
// row without a player behind it, or a selected player without a mark.
void WindowSocialServices::clearPartySelection() {
    PartyPanel* p = party();
    if (p == nullptr) return;
    p->hideSelection();
    p->setSelectedId(0);
}

void WindowSocialServices::updatePartyMember(const PartyMemberValues& v) {
    if (PartyPanel* p = party())
        p->updateMember(v.actorId, v.name, v.job, v.level, v.outer, v.inner, v.vigor, v.maxOuter, v.maxInner,
                        v.maxVigor);
}

void WindowSocialServices::showCompactParty() {
    showWhole(MainWindow::existingPart(&MainWindow::miniParty));
}

void WindowSocialServices::hidePlayerMenu() {
    hidePlayerMenuWindow();
}

void WindowSocialServices::setDuelKind(int kind) {
    if (ShowDownReq* d = duelDialog()) d->setDuelKind(kind);
}

void WindowSocialServices::setDuelGroup(const DuelGroupMember (&members)[8]) {
    if (ShowDownReq* d = duelDialog()) d->setGroupRequest(members);
}

void WindowSocialServices::setDuelAcceptQuestion(int32_t requesterId) {
    if (ShowDownReq* d = duelDialog()) d->setAcceptQuestion(requesterId);
}

void WindowSocialServices::showDuelWindow() {
    showWhole(duelDialog());
}

void WindowSocialServices::hideDuelWindow() {
    hideShown(duelDialog());
}

void WindowSocialServices::showPlayerInfo(int32_t actorId) {
    if (OtherInfo* info = MainWindow::existingPart(&MainWindow::otherInfo)) info->showActor(actorId);
}

// Windows with a closing method of their own go through setOpen(false) or close(), and the friend
// and emoticon windows are just hidden. The visibility tests keep the closing steps from running
// again on a window that is already away.
void WindowSocialServices::closeWindowsForInfo() {
    MainWindow* screen = MainWindow::existing();
    if (screen == nullptr) return;
    if (PartyPanel* p = screen->partyPanel(); p && p->isVisible()) p->setOpen(false);
    // The shop and the journal lie where the information window slides in beside the inventory.
    if (TradePanel* shop = screen->tradePanel(); shop && shop->isVisible()) shop->close();
    if (SkillPanel* s = screen->skillPanel(); s && s->isVisible()) s->setOpen(false);
    hideShown(screen->friendPanel());
    if (QuestPanel* journal = screen->questPanel(); journal && journal->isVisible()) journal->setOpen(false);
    hideShown(screen->emoticonPanel());
}

// Without a friend window there is no list to search, so nobody counts as blocked.
bool WindowSocialServices::isBlocked(std::string_view name) {
    const FriendPanel* f = friends();
    return f && f->isBlocked(name);
}

// The kind plays no part here: the window is searched by name alone. The answer is -1 when there
// is no window, so callers must test for a negative result before using it as a place in the list.
int WindowSocialServices::findListed(int /*kind*/, std::string_view name) {
    const FriendPanel* f = friends();
    return f ? f->findList(name) : -1;
}

void WindowSocialServices::setFriendEntry(int kind, std::string_view name, int slot) {
    if (FriendPanel* f = friends()) f->setEntry(kind, name, slot, SOCIAL_LINK_WHITE);
}

void WindowSocialServices::clearFriendEntry(int kind, std::string_view name, int slot) {
    // The window's delete kinds follow the add kinds: 2 the friend list, 3 the block list.
    if (FriendPanel* f = friends()) f->clearEntry(kind + 2, name, slot);
}

// If the box of this kind already holds the text entry, it gives it up first, so that the focusing
// that follows starts afresh. A box that does not hold the entry is left alone, and the focus call
// still runs.
void WindowSocialServices::refocusFriendName(int kind) {
    FriendPanel* f = friends();
    if (f == nullptr) return;
    if (Vantrel::GUTextbox* box = f->nameBox(kind); box && Vantrel::ImeInput::instance().getTextbox() == box)
        box->loseFocus();
    f->focusNameInput();
}

// Kinds 0 and 1 are the two name boxes, and both are emptied whichever list is on show. The text
// entry stays where it is.
void WindowSocialServices::clearFriendName() {
    FriendPanel* f = friends();
    if (f == nullptr) return;
    for (int kind = 0; kind < 2; ++kind)
        if (Vantrel::GUTextbox* box = f->nameBox(kind)) box->setText("");
}

void WindowSocialServices::hideFriendDeleteConfirms() {
    hideShown(MainWindow::existingPart(&MainWindow::friendConfirm));
    hideShown(MainWindow::existingPart(&MainWindow::cutConfirm));
}

void WindowSocialServices::clearFriendSelection() {
    if (FriendPanel* f = friends()) f->clearSelection();
}

void WindowSocialServices::setOnlineStates(const uint8_t (&states)[30]) {
    if (FriendPanel* f = friends()) f->setOnlineStates(states);
}

void WindowSocialServices::clearPet() {
    if (PetPanel* pet = petWindow()) pet->clearPet();
}

// The records are cleared before the id is passed on to the windowless services, which also do
// their part when there is no screen. The local variable hides the helper function of the same
// name, so the lookup is written out in full.
void WindowScreenServices::clearPartyId() {
    // The party window's records go with the party.
    if (PartyPanel* party = MainWindow::existingPart(&MainWindow::partyPanel)) party->clearMembers();
    windowless_.clearPartyId();
}

// ---- The combat packets and the skill-use controller ----

void WindowCombatServices::setPet(int32_t actorId) {
    if (PetPanel* pet = petWindow()) pet->setPet(actorId);
}

void WindowCombatServices::clearPet() {
    if (PetPanel* pet = petWindow()) pet->clearPet();
}

// 0 means no pet, either because none is set or because there is no pet window.
int32_t WindowHudServices::petActorId() const {
    const PetPanel* pet = petWindow();
    return pet ? pet->getPetActorId() : 0;
}

// Walks the records in list order, passing over the empty ones. The visitor's result steers the
// walk: true goes on to the next member, false ends it at once, so a search can stop at its first
// match.
void WindowHudServices::forEachPartyMember(const std::function<bool(int32_t)>& visit) {
    const PartyPanel* p = party();
    for (int i = 0; p && i < PartyPanel::MEMBERS; ++i) {
        const PartyMemberInfo* m = p->record(i);
        if (m && m->actorId != 0 && !visit(m->actorId)) return;
    }
}

void WindowPartyGauges::setMemberGauges(int32_t actorId, int outer, int inner) {
    if (PartyPanel* p = party()) p->setMemberGauges(actorId, outer, inner);
}

// ---- The main game's input ----

void WindowMainHandlerServices::showPlayerMenu() {
    showWhole(MainWindow::existingPart(&MainWindow::pcPanel));
}

bool WindowMainHandlerServices::friendWindowShown() {
    const FriendPanel* f = friends();
    return f && f->isVisible();
}

void WindowMainHandlerServices::pasteFriendName(std::string_view name) {
    if (FriendPanel* f = friends()) f->pasteName(name);
}

// ---- The chat, the overlays, the map, the screen's own input ----

int32_t WindowChatWindows::findPartyMemberId(std::string_view name) const {
    const PartyPanel* p = party();
    return p ? p->findMemberId(name) : 0;
}

// Packs the ids: records holding 10, 0 and 12 give {10, 12}. A place in the result is therefore
// not a place in the party window, unlike in WindowMapViewSource::partyMembers.
std::vector<int32_t> WindowOverlayWorld::partyMemberIds() {
    std::vector<int32_t> ids;
    const PartyPanel* p = party();
    for (int i = 0; p && i < PartyPanel::MEMBERS; ++i) {
        const PartyMemberInfo* m = p->record(i);
        if (m && m->actorId != 0) ids.push_back(m->actorId);
    }
    return ids;
}

// Keeps each member at its own place, with 0 for an empty record: records 10, 0 and 12 give 10, 0,
// 12 and zeros after them. Callers must skip the zeros.
std::array<int32_t, MapViewSource::GROUP_SIZE> WindowMapViewSource::partyMembers() const {
    std::array<int32_t, GROUP_SIZE> ids{};
    const PartyPanel* p = party();
    // Both bounds are needed: one keeps the write inside the returned array, the other keeps the
    // read inside the party window's records, whichever of the two is shorter.
    for (int i = 0; p && i < GROUP_SIZE && i < PartyPanel::MEMBERS; ++i) {
        const PartyMemberInfo* m = p->record(i);
        ids[static_cast<size_t>(i)] = m ? m->actorId : 0;
    }
    return ids;
}

bool WindowInGameLinks::friendListVisible() const {
    const FriendPanel* f = friends();
    return f && f->isVisible();
}

void WindowInGameLinks::friendListTab() {
    if (FriendPanel* f = friends()) f->switchList();
}

void WindowHudServices::showFriendList() {
    if (FriendPanel* f = friends()) f->showFriendList();
}

// ---- The text commands ----

void WindowTextCommandLinks::showDuelQuestion(uint32_t id) {
    ShowDownReq* d = duelDialog();
    if (d == nullptr) return;
    d->setRequestQuestion(static_cast<int32_t>(id));
    showWhole(d);
}

void WindowTextCommandLinks::toggleFriendWindow() {
    // Goes through the current link and not straight to the menu bar, so an installed recorder
    // sees the text command as well.
    SocialWindowLink::current().toggleFriendWindow();
}

// The friend list is brought up before the name is pasted, so the name arrives with the right list
// showing. The test spares the window a second showing when that list is already up.
void WindowTextCommandLinks::setFriendNameInput(std::string_view name) {
    FriendPanel* f = friends();
    if (f == nullptr) return;
    if (!f->friendListShown()) f->showFriendList();
    f->pasteName(name);
}

void WindowTextCommandLinks::showBlockList() {
    if (FriendPanel* f = friends()) f->showBlockList();
}

// The counterpart of setFriendNameInput for the block list, with the same order: first the list,
// then the name.
void WindowTextCommandLinks::setBlockNameInput(std::string_view name) {
    FriendPanel* f = friends();
    if (f == nullptr) return;
    if (!f->blockListShown()) f->showBlockList();
    f->pasteName(name);
}

// Only stores the name in the friend window. The delete confirmations are shown by the two methods
// below, so this has to be called before them for the name to be in place.
void WindowTextCommandLinks::setPendingFriendName(std::string_view name) {
    if (FriendPanel* f = friends()) f->setSelectedName(name);
}

void WindowTextCommandLinks::showFriendDeleteConfirm() {
    showWhole(MainWindow::existingPart(&MainWindow::friendConfirm));
}

void WindowTextCommandLinks::showBlockDeleteConfirm() {
    showWhole(MainWindow::existingPart(&MainWindow::cutConfirm));
}

// ---- The item replies ----

void WindowItemReplies::hidePlayerMenu() {
    hidePlayerMenuWindow();
}

void WindowItemReplies::hideFriendWindow() {
    hideShown(friends());
}
