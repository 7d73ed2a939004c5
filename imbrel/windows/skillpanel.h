#pragma once
// The skill window: a 964 x 655 sheet that slides down from above the screen with four tabs of skill
// trees for the player's class. Each tree is laid out from the class's skill-button file (the
// skill-assist table), chosen by class, faction and alignment; each entry shows the skill's icon, its
// name image and, once learned, its level. The window shows the free skill points, opens the learning
// confirmation for a learned skill that is not complete yet, lets the player pick a learned skill up
// for the quick-slot bar, and answers the other windows' questions about the learned skills (the
// weapon's general skill, the tactics skill, the upgrade skill, a learned skill's icon).
//
// Tabs, skill ids and learned indexes handed in by the replies are server values: a tab above 3
// selects nothing, an index outside the learned list answers "none".
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imbrel/data/skillassist.h"
#include "imbrel/screen/gamepanel.h"
#include "imbrel/windows/skilltrees.h"

class Descriptor;
class PlayerData;
class SkillData;
namespace Vantrel {
class GUButton;
class GULabel;
}  // namespace Vantrel

class SkillPanel : public GamePanel {
public:
    static constexpr int WIDTH = 964, HEIGHT = 655, X = 43;
    static constexpr int TABS = SkillTrees::TABS;
    static constexpr int ID_FIRST_TAB = 311, ID_CLOSE = 315, ID_HELP = 316, ID_POINTS = 317;
    static constexpr int SHEET_TEXTURE = 3, LINK_TEXTURE = 10;
    static constexpr int SLIDE_STEP = 60, OPEN_Y = 11;
    static constexpr uint8_t NO_SKILL = SkillTrees::NO_SKILL;
    static constexpr uint8_t TAB_LOOK_LAST = 255;
    static constexpr uint32_t SOUND_PICK = 862030103;

    // One tree entry: its button record and skill, and its parts (null where its shape has none).
    struct Entry {
        explicit Entry(const SkillAssist& r) : record(r) {}
        SkillAssist record;
        int32_t skillId = 0;
        int16_t kind = 0;
        SkillTrees::Shape shape = SkillTrees::Shape::TREE;
        // The entry's place on its page.
        int x = 0, y = 0;
        Vantrel::GUComponent* frame = nullptr;
        Vantrel::GUButton* icon = nullptr;
        Vantrel::GUComponent* name = nullptr;
        Vantrel::GULabel* level = nullptr;
        Vantrel::GUComponent* connector = nullptr;
        std::array<Vantrel::GUComponent*, SkillTrees::MARKS> marks{};
        std::array<Vantrel::GUComponent*, SkillTrees::ARROWS> arrows{};
        std::array<Vantrel::GUComponent*, SkillTrees::PIECES> pieces{};
        std::array<Vantrel::GUComponent*, SkillTrees::LINKS> links{};
    };

    // Reads "data/ui/skillicon/skillicon.txt" into the class icon atlases (once, while loading).
    static bool loadSkillIcons(const std::string& path = SkillTrees::ICON_LIST);
    // The UI texture id the class icon atlas is registered under (-1 none): the registration
    // outlives the window, and the next rebuild replaces it.
    static int32_t registeredIconAtlas();

    // At (43, -655), 964 x 655, no texture, not modal.
    SkillPanel();
    ~SkillPanel() override;

    void createChildren() override;
    bool onEvent(Vantrel::Event* event) override;
    void draw() override;

    // Every entry deleted; the skill-button file of the player's class loaded, the class icon atlas
    // registered, the four pages built and joined, tab 0 refreshed and selected, the status refreshed.
    void rebuild();
    // true shows the window and lets it slide down; false lets it slide up and hide.
    void setOpen(bool open);
    bool isOpen() const { return open_ != 0; }
    // One frame of the slide.
    void slideStep();
    // Shows a page and gives the tabs their looks; a tab above 3 selects nothing.
    void selectTab(int tab);
    // The general trees' marks against the learned general skill of the tab.
    void refreshTab(int tab);
    // After a skill book: the entry of the skill's group, shown learned.
    void showLearnedSkill(int tab, int32_t skillId);
    // After a skill book of another kind: the entry holding the skill, shown learned.
    void updateSkillButton(int tab, int32_t skillId);
    // After a learning reply: the entry by skill or by group, made complete when its entry is.
    void refreshSkillById(int tab, int32_t skillId);
    void refreshSkillByGroup(int tab, int32_t skillId);
    void setLearnBlink(bool on);

    // The icon of learned entry `index` in the class icon atlas ((0, 0) without a button), and the
    // atlas's UI texture id.
    Vantrel::GUPoint getSkillIconUV(int index) const;
    int32_t getIconTextureId() const { return iconTextureId_; }
    const std::string& iconFileName() const { return iconFileName_; }
    // The learned index picked up for the quick-slot bar (-1 none).
    int32_t getPickedSkill() const { return pickedSkill_; }
    void clearPickedSkill() { pickedSkill_ = -1; }
    // The learned general skill for the weapon worn, the quick-slot bar's tactics skill and the first
    // learned upgrade skill: the skill usable now (0 none) and the learned index (255 none).
    int32_t getGeneralSkill() const;
    uint8_t getGeneralSkillIndex() const;
    int32_t getTacticsSkill() const;
    uint8_t getTacticsSkillIndex() const;
    int32_t getKind11Skill() const;
    uint8_t getKind11SkillIndex() const;
    int countLearnedSkills() const;
    void hideTooltip();

    // ---- State ----
    int currentPage() const { return currentPage_; }
    uint8_t currentTab() const { return currentTab_; }
    uint8_t tabLook() const { return tabLook_; }
    bool blinkOn() const { return blinkOn_; }
    uint32_t blinkStart() const { return blinkStart_; }
    const std::vector<std::unique_ptr<Entry>>& entries(int tab) const;
    // The entry on a tab whose record holds the skill, null when none.
    Entry* findEntry(int tab, int32_t skillId) const;
    Vantrel::GUButton* currentEntry() const { return currentEntry_; }
    Vantrel::GUPanel* page(int tab) const { return tab >= 0 && tab < TABS ? pages_[tab] : nullptr; }
    Vantrel::GUButton* tabButton(int tab) const {
        return tab >= 0 && tab < TABS ? tabButtons_[tab] : nullptr;
    }
    Vantrel::GUButton* pointsButton() const { return pointsButton_; }
    Vantrel::GUComponent* divider() const { return divider_; }
    Descriptor* tooltip() const { return tooltip_; }

protected:
    bool onControl(int id) override;
    void onEscape() override;
    void onHover(int id) override;

private:
    PlayerData& player() const;
    void clearEntries();
    void registerIconAtlas();
    void buildPage(int tab);
    Entry* makeEntry(Vantrel::GUPanel& page, const SkillAssist& record, const SkillData& skill);
    // What the page builder does for a learned entry of each shape.
    void showGroupState(Entry& e);
    void showTreeState(Entry& e);
    void applyPassives(const SkillData* skill);
    void refreshLinks(int tab, Entry& e);
    void joinConnectors(int tab);
    void showLinks(Entry& e, bool shown);
    void learnedIcon(Entry& e);
    void setMark(Entry& e, int mark, bool shown);
    // The entry of a button id on a tab, null when none.
    Entry* entryByButton(int id, int tab) const;
    Entry* entryByGroup(int tab, const SkillData& skill) const;
    void clickEntry(Entry& e);
    bool refusedWhileWaiting();

    Descriptor* tooltip_ = nullptr;
    Vantrel::GUButton* currentEntry_ = nullptr;
    bool blinkOn_ = false;
    uint32_t blinkStart_ = 0;
    std::array<std::vector<std::unique_ptr<Entry>>, TABS> entries_;
    Vantrel::GUComponent* background_ = nullptr;
    Vantrel::GUButton* helpButton_ = nullptr;
    std::array<Vantrel::GUPanel*, TABS> pages_{};
    std::array<Vantrel::GUButton*, TABS> tabButtons_{};
    Vantrel::GUButton* closeButton_ = nullptr;
    Vantrel::GUButton* pointsButton_ = nullptr;
    Vantrel::GUComponent* pointsBar_ = nullptr;
    Vantrel::GUComponent* sideBar_ = nullptr;
    Vantrel::GUComponent* divider_ = nullptr;
    int currentPage_ = 0;
    int32_t iconTextureId_ = 0;
    std::string iconFileName_;
    int32_t pickedSkill_ = -1;
    uint8_t open_ = 0;
    uint8_t currentTab_ = 0;
    uint8_t tabLook_ = 0;
};
