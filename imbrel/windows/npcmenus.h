#pragma once
// The small menu an NPC opens, one per family of NPC functions: NpcPanel (shop, talk, quests),
// QuestNpcPanel (talk, quests), KeepNpcPanel (storage, talk, quests) and TeacherPanel (join a job or
// a faction, talk). Each is a centred modal window built once by the in-game screen; which one opens
// is the item rules' choice by the current NPC's function kind (ItemActionManager::openNpc). A menu
// keeps nothing but its buttons: the NPC it serves is the item rules' current NPC, and the windows it
// opens are the screen's (the conversation, the job and faction choice) or those of NpcMenuLinks.
//
// The first three act on the left button's press on a button, the teacher's menu on the click; Esc
// hides any of them.
#include <cstdint>

#include "imbrel/screen/gamepanel.h"

namespace Vantrel {
class GUButton;
}  // namespace Vantrel

// What the menus ask of the NPC shop, the NPC's quest list and the storage window. The shop and the
// storage are the in-game screen's while it is built; the quest list is the quest windows'
// (imbrel/windows/questwindowlinks.cpp).
class NpcMenuLinks {
public:
    virtual ~NpcMenuLinks() = default;
    // The current NPC's shop, which closes the menu itself (the shop window's, tradewindowlinks.cpp).
    virtual void openShop();
    // Fills and shows the current NPC's quest list (imbrel/windows/questwindowlinks.cpp); false only
    // when the current NPC has no NPC record. Without the in-game screen nothing shows, and the
    // answer is still whether the record exists (the one refusal the list makes).
    virtual bool fillQuestList();
    // Empties the storage window's cells before it opens.
    virtual void clearStorageCells();

    static NpcMenuLinks& current();
    // Null goes back to the defaults. The caller keeps ownership.
    static void install(NpcMenuLinks* links);
};

// The buttons' common shape: 113 x 40 at x 25, on the window's atlas for its size and place.
class NpcMenu : public GamePanel {
public:
    static constexpr int WIDTH = 167;
    static constexpr int BUTTON_X = 25, BUTTON_WIDTH = 113, BUTTON_HEIGHT = 40;
    static constexpr int NOTICE_NO_NPC_RECORD = 142;

    NpcMenu(Platform::GfxTexture* atlas, int height, int atlasX, int atlasY);

protected:
    static constexpr int ANY_KIND = -1, NO_BUTTON = -2;
    // A button's image: UI texture, normal and pressed at (nx, ny), under the mouse at (ox, oy).
    struct Image {
        int32_t uiTexture;
        int nx, ny, ox, oy;
    };
    // The same image stands for the same function in every menu.
    static constexpr Image TALK_IMAGE{2, 825, 927, 825, 687};
    static constexpr Image QUESTS_IMAGE{2, 825, 967, 825, 727};
    static constexpr Image CLOSE_IMAGE{2, 825, 807, 825, 767};

    void addButton(int id, int y, const Image& image);
    // The two background pieces of UI texture 4 of a menu without a texture of its own: the upper
    // `split` rows, then the 63-row foot.
    void addBackground(int split);
    // The talk, quest and close buttons the menus share (NO_BUTTON for one a menu lacks); false for
    // other ids. Talk: the conversation emptied, filled for the current NPC and shown in place of the
    // menu, only at an NPC of `talkKind` (ANY_KIND: any); at another kind the press is taken and
    // nothing happens. Quests: the current NPC's quest list in place of the menu; without an NPC
    // record notice 142 and the menu stays.
    bool sharedButton(int id, int talkId, int questsId, int closeId, int talkKind);
    // The talk action alone (the conversation shown; the menu stays).
    static void talk();
};

class NpcPanel : public NpcMenu {
public:
    static constexpr int HEIGHT = 243;
    static constexpr int ID_SHOP = 0, ID_TALK = 1, ID_QUESTS = 2, ID_NOTICE = 3, ID_CLOSE = 4;
    static constexpr int NOTICE_BUTTON_CODE = 1;

    // Centred on `atlas` (UI texture 2) at (658, 647).
    explicit NpcPanel(Platform::GfxTexture* atlas);
    void createChildren() override;

protected:
    bool onControl(int id) override;
};

class QuestNpcPanel : public NpcMenu {
public:
    static constexpr int HEIGHT = 163;
    static constexpr int ID_TALK = 0, ID_QUESTS = 1, ID_CLOSE = 2;
    static constexpr uint8_t OWN_KIND = 10;

    // Centred, without a texture of its own: two background pieces of UI texture 4.
    QuestNpcPanel();
    void createChildren() override;

protected:
    bool onControl(int id) override;
};

class KeepNpcPanel : public NpcMenu {
public:
    static constexpr int HEIGHT = 203;
    static constexpr int ID_TALK = 0, ID_STORAGE = 1, ID_QUESTS = 2, ID_CLOSE = 3;
    static constexpr uint8_t OWN_KIND = 9;

    // Centred, without a texture of its own: two background pieces of UI texture 4.
    KeepNpcPanel();
    void createChildren() override;
    // While another character's information window is up, every event is that window's.
    bool onEvent(Vantrel::Event* event) override;

protected:
    bool onControl(int id) override;

private:
    // Inventory and storage side by side; the windows that would cover them close.
    void openStorage();
};

class TeacherPanel : public NpcMenu {
public:
    static constexpr int HEIGHT = 203;
    static constexpr int ID_JOIN = 410, ID_TALK = 411, ID_QUESTS = 412, ID_CLOSE = 413;

    // Centred on `atlas` (UI texture 4) at (118, 802).
    explicit TeacherPanel(Platform::GfxTexture* atlas);
    void createChildren() override;

protected:
    // The quest button has no function: its click is left to the toolkit and the menu stays.
    bool onControl(int id) override;
};
