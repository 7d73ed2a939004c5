/*
 * Builds the small NPC menus and turns presses on their buttons into actions. Each createChildren
 * lays out buttons under that menu's own ids. onControl handles the ids peculiar to the menu and
 * passes the rest to sharedButton, which talks, shows the quest list or closes. The shop, the
 * quest list and the emptying of the storage cells go through NpcMenuLinks::current(), asked anew
 * at each use, so a newly installed object takes effect at the next press. Screen windows are also
 * looked up at the moment of use and skipped when absent.
 */
#include "imbrel/windows/npcmenus.h"

#include "imbrel/data/npc.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/windows/itempanel.h"
#include "imbrel/windows/npcdialogs.h"
#include "vantrel/gui/vgucontrols.h"

namespace {

constexpr uint32_t NPC_MENU_WHITE = 0xFFFFFFFFu;
// Texture 2 carries most button images; texture 4 carries the background pieces and also the
// storage and join buttons.
constexpr int32_t NPC_MENU_UI = 2, NPC_MENU_BACKGROUND_UI = 4;

// Returns a reference to the one stored pointer, so install() writes the same variable that
// current() reads.
NpcMenuLinks*& installedNpcMenuLinks() {
    static NpcMenuLinks* links = nullptr;
    return links;
}

}  // namespace

// ---- The links' defaults

NpcMenuLinks& NpcMenuLinks::current() {
    // The fallback object lives until the program ends, so it can be handed out by reference
    // whenever nothing is installed.
    static NpcMenuLinks defaults;
    NpcMenuLinks* installed = installedNpcMenuLinks();
    return installed ? *installed : defaults;
}

// Only the pointer is stored: the object must stay alive until another one, or null, is installed
// in its place.
void NpcMenuLinks::install(NpcMenuLinks* links) {
    installedNpcMenuLinks() = links;
}

// ---- The common shape

NpcMenu::NpcMenu(Platform::GfxTexture* atlas, int height, int atlasX, int atlasY)
    : GamePanel(atlas, centerX(WIDTH), centerY(height), WIDTH, height, atlasX, atlasY, true) {}

// The normal image is passed twice, so only the mouse over the button changes its look. In the
// menus below the first button stands at y 29 and each next one 40 lower, the button height, so
// they touch without overlapping.
void NpcMenu::addButton(int id, int y, const Image& image) {
    addChild(
        new Vantrel::GUButton(uiAtlas(image.uiTexture), BUTTON_X, y, BUTTON_WIDTH, BUTTON_HEIGHT, image.nx,
                              image.ny, image.nx, image.ny, image.ox, image.oy, NPC_MENU_WHITE),
        id);
}

// The two pieces are consecutive rows of one atlas picture, and the menu's height must be split +
// 63. For a split of 100 the upper piece takes atlas rows 695 to 794 and the foot starts at 795,
// filling a menu 163 high.
void NpcMenu::addBackground(int split) {
    Platform::GfxTexture* background = uiAtlas(NPC_MENU_BACKGROUND_UI);
    addChild(new Vantrel::GUComponent(background, 0, 0, WIDTH, split, 0, 695, NPC_MENU_WHITE));
    addChild(new Vantrel::GUComponent(background, 0, split, WIDTH, 63, 0, 695 + split, NPC_MENU_WHITE));
}

// The old lines are cleared before open() fills the panel, and it is shown last, so no earlier
// NPC's text appears.
void NpcMenu::talk() {
    TalkPanel* conversation = MainWindow::existingPart(&MainWindow::talkPanel);
    if (conversation == nullptr) return;
    conversation->clearLines();
    conversation->open();
    conversation->setVisible(true);
}

// Ids are compared with those the calling menu passes in, since the same function has different
// ids in different menus. The result says whether the press was taken, not whether anything
// happened: a talk press refused for the NPC's kind still returns true.
bool NpcMenu::sharedButton(int id, int talkId, int questsId, int closeId, int talkKind) {
    if (id == talkId) {
        if (talkKind == ANY_KIND || ItemActionManager::instance().currentNpcKind() == talkKind) {
            talk();
            setVisible(false);
        }
    } else if (id == questsId) {
        // The list is filled first because its answer decides whether the menu may go away.
        if (NpcMenuLinks::current().fillQuestList())
            setVisible(false);
        else
            MessageNotifier::instance().showError(NOTICE_NO_NPC_RECORD);
    } else if (id == closeId) {
        setVisible(false);
    } else {
        return false;
    }
    return true;
}

// ---- NpcPanel

NpcPanel::NpcPanel(Platform::GfxTexture* atlas) : NpcMenu(atlas, HEIGHT, 658, 647) {
    setActivation(Vantrel::EVENT_MOUSE_DOWN);
}

void NpcPanel::createChildren() {
    // Without the entry for UI texture 2 the menu is left with no children at all.
    if (!uiEntry(NPC_MENU_UI)) return;
    addButton(ID_SHOP, 29, {NPC_MENU_UI, 825, 887, 825, 647});
    addButton(ID_TALK, 69, TALK_IMAGE);
    addButton(ID_QUESTS, 109, QUESTS_IMAGE);
    addButton(ID_NOTICE, 149, {NPC_MENU_UI, 712, 890, 825, 847});
    addButton(ID_CLOSE, 189, CLOSE_IMAGE);
    updateTransform();
}

bool NpcPanel::onControl(int id) {
    if (id == ID_SHOP) {
        // The menu is not hidden here, as closing it is part of openShop().
        NpcMenuLinks::current().openShop();
        return true;
    }
    if (id == ID_NOTICE) {
        MessageNotifier::instance().showError(NOTICE_BUTTON_CODE);
        return true;
    }
    return sharedButton(id, ID_TALK, ID_QUESTS, ID_CLOSE, ANY_KIND);
}

// ---- QuestNpcPanel

QuestNpcPanel::QuestNpcPanel() : NpcMenu(nullptr, HEIGHT, 0, 0) {
    setActivation(Vantrel::EVENT_MOUSE_DOWN);
}

void QuestNpcPanel::createChildren() {
    if (!uiEntry(NPC_MENU_UI)) return;
    addBackground(100);
    addButton(ID_TALK, 29, TALK_IMAGE);
    addButton(ID_QUESTS, 69, QUESTS_IMAGE);
    addButton(ID_CLOSE, 109, CLOSE_IMAGE);
    updateTransform();
}

bool QuestNpcPanel::onControl(int id) {
    // Talk works here only while the current NPC's kind is 10; quests and close do not look at the
    // kind.
    return sharedButton(id, ID_TALK, ID_QUESTS, ID_CLOSE, OWN_KIND);
}

// ---- KeepNpcPanel

KeepNpcPanel::KeepNpcPanel() : NpcMenu(nullptr, HEIGHT, 0, 0) {
    setActivation(Vantrel::EVENT_MOUSE_DOWN);
}

void KeepNpcPanel::createChildren() {
    if (!uiEntry(NPC_MENU_UI)) return;
    addBackground(140);
    // The storage button stands first, yet the ids follow the order 0-3.
    addButton(ID_TALK, 69, TALK_IMAGE);
    addButton(ID_STORAGE, 29, {NPC_MENU_BACKGROUND_UI, 630, 828, 743, 828});
    addButton(ID_QUESTS, 109, QUESTS_IMAGE);
    addButton(ID_CLOSE, 149, CLOSE_IMAGE);
    updateTransform();
}

// Visibility is checked for each event, and the information window's answer is returned as it is,
// so the menu's buttons see nothing while that window is up.
bool KeepNpcPanel::onEvent(Vantrel::Event* event) {
    const MainWindow* screen = MainWindow::existing();
    Vantrel::GUComponent* info = screen ? screen->window(InGameWindow::OTHER_INFO) : nullptr;
    if (info && info->isVisible()) return info->onEvent(event);
    return NpcMenu::onEvent(event);
}

bool KeepNpcPanel::onControl(int id) {
    if (id == ID_STORAGE) {
        openStorage();
        return true;
    }
    return sharedButton(id, ID_TALK, ID_QUESTS, ID_CLOSE, OWN_KIND);
}

// The storage cells are emptied before the storage window opens, so contents from an earlier visit
// do not show. The inventory and the screen are optional: without them only their transform
// updates are skipped.
void KeepNpcPanel::openStorage() {
    if (ItemPanel* inventory = MainWindow::existingPart(&MainWindow::itemPanel)) inventory->updateTransform();
    NpcMenuLinks::current().clearStorageCells();
    setVisible(false);
    HudServices& windows = HudServices::current();
    windows.setOpen(InGameWindow::ITEM, true);
    windows.setOpen(InGameWindow::KEEP, true);
    for (InGameWindow covering :
         {InGameWindow::STATUS, InGameWindow::SKILL, InGameWindow::QUEST, InGameWindow::PARTY})
        windows.setOpen(covering, false);
    windows.hide(InGameWindow::FRIEND);
    windows.hide(InGameWindow::EMOTICON);
    // The whole screen is laid out last, once every window has been opened or closed.
    if (MainWindow* screen = MainWindow::existing()) screen->updateTransform();
}

// ---- TeacherPanel

TeacherPanel::TeacherPanel(Platform::GfxTexture* atlas) : NpcMenu(atlas, HEIGHT, 118, 802) {}

void TeacherPanel::createChildren() {
    if (!uiEntry(NPC_MENU_UI)) return;
    addButton(ID_JOIN, 29, {NPC_MENU_BACKGROUND_UI, 0, 894, 199, 736});
    // Talk and quests have normal images of their own here, while their images under the mouse are
    // those of the shared buttons.
    addButton(ID_TALK, 69, {NPC_MENU_UI, 683, 716, 825, 687});
    addButton(ID_QUESTS, 109, {NPC_MENU_UI, 683, 756, 825, 727});
    addButton(ID_CLOSE, 149, CLOSE_IMAGE);
    updateTransform();
}

bool TeacherPanel::onControl(int id) {
    if (id == ID_JOIN) {
        // The menu closes even when there is no choice panel to show, so a press on this button
        // always ends the menu.
        if (JoinPanel* choice = MainWindow::existingPart(&MainWindow::joinPanel)) {
            choice->setVisible(true);
            choice->open();
        }
        setVisible(false);
        return true;
    }
    // The quest button (412) is none of the shared ones: its click is left to the toolkit.
    return sharedButton(id, ID_TALK, NO_BUTTON, ID_CLOSE, ANY_KIND);
}
