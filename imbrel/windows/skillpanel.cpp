/*
 * Builds the skill window's tab pages from the skill records of the player's class and keeps their
 * icons, marks and links in step with what the player has learned. A rebuild clears the pages,
 * picks the records and the icon atlas, makes the entries and joins them; later refreshes touch a
 * tab or a single entry. Entries only point at widgets that the pages delete, so both are cleared
 * together. Clicks and hovers arrive as control ids, are matched to an entry of the page on show,
 * and end in a picked skill, the learning dialog or the tooltip. Drawing also moves the sliding
 * window.
 */
#include "imbrel/windows/skillpanel.h"

#include <string>

#include "imbrel/character/playerdata.h"
#include "imbrel/character/skilltooltip.h"
#include "imbrel/character/tooltipline.h"
#include "imbrel/data/item.h"
#include "imbrel/data/skill.h"
#include "imbrel/data/uitex.h"
#include "imbrel/screen/actorstatepanel.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/linkpanel.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/windows/descriptor.h"
#include "imbrel/windows/skilldialogs.h"
#include "platform/pclock.h"
#include "vantrel/gui/vgucontrols.h"

namespace {

constexpr uint32_t SKW_WHITE = 0xFFFFFFFFu;
constexpr int SKW_RIGHT_BUTTON = 2;
constexpr int SKW_HELP_COLUMN = 2;
constexpr int SKW_TOOLTIP_DX = -100, SKW_TOOLTIP_DY = 100;
constexpr int SKW_WEAPON_PART = 7;
constexpr int SKW_PAGE_HEIGHT = 563;
constexpr int16_t SKW_KIND_UPGRADE = 11;
constexpr int SKW_FOLLOW_UPS = 5;

// The tab buttons: place, width, then the layout's normal and over atlas places (UI texture 3).
struct SkillTabButton {
    int x, width, normalX, normalY, overX, overY;
};
constexpr SkillTabButton SKW_TABS[SkillPanel::TABS] = {{3, 62, 0, 770, 0, 791},
                                                       {65, 62, 62, 770, 62, 791},
                                                       {127, 62, 124, 770, 124, 791},
                                                       {189, 63, 0, 959, 63, 959}};

// The class icon atlas stays registered in the UI texture table between windows (the table lives as
// long as the program); the next rebuild replaces it. -1: none.
int32_t& skillAtlasRegistration() {
    static int32_t id = -1;
    return id;
}

// Returns null for a part the layout lacks, so an entry's widget pointers may be null; skwPlace
// and skwShow accept that.
Vantrel::GUComponent* skwPicture(Vantrel::GUPanel& parent, Platform::GfxTexture* texture,
                                 const SkillTrees::Part& p, bool shown) {
    if (!p.exists) return nullptr;
    auto* picture =
        new Vantrel::GUComponent(texture, p.x, p.y, p.width, p.height, p.atlasX, p.atlasY, SKW_WHITE);
    parent.addChild(picture);
    if (!shown) picture->setVisible(false);
    return picture;
}

void skwPlace(Vantrel::GUComponent* c, const SkillTrees::Part& p) {
    if (c == nullptr) return;
    c->setRect(p.x, p.y, p.width, p.height);
    if (!c->isVisible()) c->setVisible(true);
}

void skwShow(Vantrel::GUComponent* c, bool shown) {
    if (c && c->isVisible() != shown) c->setVisible(shown);
}

}  // namespace

bool SkillPanel::loadSkillIcons(const std::string& path) {
    return SkillTrees::loadIconList(path);
}

int32_t SkillPanel::registeredIconAtlas() {
    return skillAtlasRegistration();
}

// Starts with its whole height above the top edge (y is -HEIGHT), so the first opening slides in
// from there.
SkillPanel::SkillPanel() : GamePanel(nullptr, X, -HEIGHT, WIDTH, HEIGHT, 0, 0, false) {
    setMenuBarWindow(true);
}

SkillPanel::~SkillPanel() = default;

PlayerData& SkillPanel::player() const {
    return HudServices::current().player();
}

void SkillPanel::createChildren() {
    // No child is made in this case, which is why later methods test the pages, the tab buttons
    // and the tooltip for null.
    if (!uiEntry(SHEET_TEXTURE)) return;
    Platform::GfxTexture* sheet = uiAtlas(SHEET_TEXTURE);
    background_ = new Vantrel::GUComponent(sheet, 0, 0, WIDTH, HEIGHT, 0, 0, SKW_WHITE);
    addChild(background_);
    pointsBar_ = new Vantrel::GUComponent(sheet, 587, 606, 251, 34, 212, 662, SKW_WHITE);
    addChild(pointsBar_);
    sideBar_ = new Vantrel::GUComponent(sheet, 935, 116, 17, 458, 965, 0, SKW_WHITE);
    addChild(sideBar_);
    for (int t = 0; t < TABS; ++t) {
        pages_[t] = new Vantrel::GUPanel(nullptr, 0, SkillTrees::PAGE_TOP, WIDTH, SKW_PAGE_HEIGHT, 0, 0,
                                         false, SKW_WHITE);
        addChild(pages_[t]);
        // Pages start hidden, and selectTab shows one at a time.
        pages_[t]->setVisible(false);
    }
    for (int t = 0; t < TABS; ++t) {
        const SkillTabButton& b = SKW_TABS[t];
        tabButtons_[t] = new Vantrel::GUButton(sheet, b.x, 71, b.width, 21, b.normalX, b.normalY, b.normalX,
                                               b.normalY, b.overX, b.overY, SKW_WHITE);
        // The ids run on from ID_FIRST_TAB, so onControl gets the tab back by subtracting it.
        addChild(tabButtons_[t], ID_FIRST_TAB + t);
    }
    helpButton_ = new Vantrel::GUButton(uiAtlas(1), 938, 48, 29, 26, 354, 596, 354, 596, 354, 622, SKW_WHITE);
    addChild(helpButton_, ID_HELP);
    closeButton_ =
        new Vantrel::GUButton(uiAtlas(2), 865, 605, 59, 77, 301, 947, 360, 947, 301, 947, SKW_WHITE);
    addChild(closeButton_, ID_CLOSE);
    // The button has no texture of its own; draw writes the player's skill points into its caption
    // each time.
    pointsButton_ = new Vantrel::GUButton(nullptr, 726, 616, 31, 16, 0, 0, SKW_WHITE);
    addChild(pointsButton_, ID_POINTS);
    tooltip_ = new Descriptor(uiAtlas(Descriptor::UI_TEXTURE));
    tooltip_->createChildren();
    // The tooltip is a child of the window and not of a page, so its coordinates are the window's;
    // onHover converts for that.
    addChild(tooltip_);
    tooltip_->setVisible(false);
    updateTransform();
}

// ---- Building the trees ----

void SkillPanel::clearEntries() {
    // Deleting a page's children also frees the widgets that the entries, divider_ and
    // currentEntry_ point at. All of them are dropped in this one call, or they would be left
    // dangling.
    for (Vantrel::GUPanel* page : pages_)
        if (page) page->deleteAllChildren();
    for (auto& tab : entries_) tab.clear();
    divider_ = nullptr;
    currentEntry_ = nullptr;
}

void SkillPanel::registerIconAtlas() {
    const CharInfo& info = player().info;
    const SkillTrees::IconAtlas* atlas = SkillTrees::chooseIconAtlas(
        SkillTrees::iconAtlases(), info.characterClass(), info.alignment(), info.karma());
    // A class without an atlas leaves the earlier registration and iconTextureId_ as they were.
    if (atlas == nullptr) return;
    int32_t& registered = skillAtlasRegistration();
    UITexCollector& table = UITexCollector::instance();
    // The last registration goes before the new one is added, so the table holds one class atlas
    // from here at a time, even when both have the same id.
    if (registered >= 0) table.remove(registered);
    registered = atlas->id;
    table.add(atlas->id, atlas->file);
    iconTextureId_ = atlas->id;
    iconFileName_ = atlas->file;
}

void SkillPanel::rebuild() {
    clearEntries();
    // clearEntries deleted the divider along with the page's other children, so it is made anew
    // before that page's entries.
    if (pages_[3]) {
        divider_ = new Vantrel::GUComponent(uiAtlas(SHEET_TEXTURE), 349, 13, 7, 504, 982, 0, SKW_WHITE);
        pages_[3]->addChild(divider_);
    }
    const CharInfo& info = player().info;
    // Every class clears the table first: a class without trees (0) keeps none of the last class's.
    selectSkillAssistFile(info.characterClass(), info.alignment(), info.karma());
    // Must come before the pages are built, because makeEntry takes the class icons from
    // iconTextureId_, which is set here.
    registerIconAtlas();
    for (int t = 0; t < TABS; ++t) buildPage(t);
    // Runs after the pages are filled, because a connector needs the entry of the next skill to
    // exist. The last tab is left out.
    for (int t = 0; t < TABS - 1; ++t) joinConnectors(t);
    // refreshTab returns without selecting anything when no general skill is learned on the tab,
    // so the selection is made separately afterwards.
    refreshTab(0);
    selectTab(0);
    HudServices::current().refreshStatus();
    updateTransform();
}

void SkillPanel::buildPage(int tab) {
    Vantrel::GUPanel* page = pages_[tab];
    if (page == nullptr) return;
    // Sized by the records found, however many the file holds.
    forEachSkillAssist([&](const SkillAssist& record) {
        // Returning true moves on to the next record. Records of other tabs and those whose skill
        // is not found make no entry.
        if (record.category() != tab) return true;
        const SkillData* skill = findSkill(record.skillId());
        if (skill == nullptr) return true;
        Entry& e = *makeEntry(*page, record, *skill);
        // GENERAL entries get no state here, since their marks depend on the one learned general
        // skill of the tab; refreshTab sets them together.
        if (e.shape == SkillTrees::Shape::GROUP) showGroupState(e);
        if (e.shape == SkillTrees::Shape::TREE) showTreeState(e);
        return true;
    });
    // Needs a second pass: a follow-up's record may come after the record that leads to it, and
    // refreshLinks finds only entries already made.
    for (const auto& e : entries_[tab])
        if (e->shape == SkillTrees::Shape::TREE && SkillTrees::findLearned(player(), e->skillId) >= 0)
            refreshLinks(tab, *e);
}

SkillPanel::Entry* SkillPanel::makeEntry(Vantrel::GUPanel& page, const SkillAssist& record,
                                         const SkillData& skill) {
    auto entry = std::make_unique<Entry>(record);
    Entry& e = *entry;
    e.skillId = skill.id();
    e.kind = skill.kind();
    e.shape = SkillTrees::shapeOf(e.kind);
    e.x = SkillTrees::coord(record.x());
    // The page itself sits at PAGE_TOP, so that offset is taken off the record's y. Subtracting in
    // 64 bits keeps an extreme value from overflowing before coord gets it.
    e.y = SkillTrees::coord(int64_t{record.y()} - SkillTrees::PAGE_TOP);
    const SkillTrees::EntryLayout l = SkillTrees::layoutEntry(e.shape, record);
    Platform::GfxTexture* sheet = uiAtlas(SHEET_TEXTURE);
    Platform::GfxTexture* classIcons = uiAtlas(iconTextureId_);
    const bool tree = e.shape == SkillTrees::Shape::TREE;
    e.frame = skwPicture(page, sheet, l.frame, true);
    // Connector, line pieces, arrows and links are made hidden. The line pieces and the connector
    // appear when skwPlace positions them, the links when showLinks turns them on.
    e.connector = skwPicture(page, sheet, l.connector, false);
    for (int i = 0; i < SkillTrees::PIECES; ++i) e.pieces[i] = skwPicture(page, sheet, l.pieces[i], false);
    for (int i = 0; i < SkillTrees::ARROWS; ++i) e.arrows[i] = skwPicture(page, sheet, l.arrows[i], false);
    for (int i = 0; i < SkillTrees::LINKS; ++i)
        e.links[i] = skwPicture(page, uiAtlas(LINK_TEXTURE), l.links[i], false);
    const SkillTrees::Part& icon = l.icon;
    // A tree entry's icon has no texture until learnedIcon gives it one, while the other shapes
    // show the class icon from the start.
    e.icon = new Vantrel::GUButton(tree ? nullptr : classIcons, icon.x, icon.y, icon.width, icon.height,
                                   icon.atlasX, icon.atlasY, icon.atlasX, icon.atlasY, icon.atlasX,
                                   icon.atlasY, SKW_WHITE);
    // The record's button number becomes the control id, which entryByButton later matches for
    // clicks and hovers.
    page.addChild(e.icon, record.button());
    e.name = skwPicture(page, classIcons, l.name, true);
    if (l.level.exists) {
        e.level = new Vantrel::GULabel(nullptr, l.level.x, l.level.y, l.level.width, l.level.height, 0, 0,
                                       SKW_WHITE);
        page.addChild(e.level);
    }
    // Marks start shown, except a tree's not-learned mark. The state methods then hide those that
    // the player's progress has settled.
    for (int m = 0; m < SkillTrees::MARKS; ++m)
        e.marks[m] = skwPicture(page, sheet, l.marks[m], !(tree && m == SkillTrees::MARK_NOT_LEARNED));
    // The list owns the entry through a pointer, so a growing list does not move the Entry itself;
    // e and the returned address stay valid until clearEntries.
    entries_[static_cast<size_t>(record.category())].push_back(std::move(entry));
    return &e;
}

void SkillPanel::learnedIcon(Entry& e) {
    if (e.icon) e.icon->setTexture(uiAtlas(e.record.iconTexture()));
}

void SkillPanel::setMark(Entry& e, int mark, bool shown) {
    skwShow(e.marks[static_cast<size_t>(mark)], shown);
}

void SkillPanel::showLinks(Entry& e, bool shown) {
    for (Vantrel::GUComponent* link : e.links) skwShow(link, shown);
}

// One button stands for all forms of a group, so the learned form is looked up through the
// button's skill and its form number goes on the level label. A learned value of 0 means the form
// is not complete yet: the incomplete mark stays and the passives of the form below are applied.
// With form 3 learned at value 0, the label reads 3 and the lower form's passives count.
void SkillPanel::showGroupState(Entry& e) {
    const SkillData* button = findSkill(e.skillId);
    const int index = button ? SkillTrees::learnedEntryFor(player(), *button) : -1;
    if (index < 0) return;
    const LearnedSkill& learned = player().skills[index];
    const SkillData* skill = findSkill(learned.skillId);
    if (skill == nullptr) return;
    if (e.level) e.level->setText(std::to_string(skill->form()).c_str(), 0);
    learnedIcon(e);
    setMark(e, SkillTrees::MARK_NOT_LEARNED, false);
    if (learned.value != 0) {
        setMark(e, SkillTrees::MARK_INCOMPLETE, false);
        applyPassives(skill);
    } else {
        applyPassives(SkillTrees::lowerForm(*skill));
    }
}

// Matches the exact skill id, unlike the group version. A learned skill with value 0 gets its icon
// and links, but keeps the incomplete mark and applies no passives.
void SkillPanel::showTreeState(Entry& e) {
    const int index = SkillTrees::findLearned(player(), e.skillId);
    if (index < 0) return;
    learnedIcon(e);
    showLinks(e, true);
    if (player().skills[index].value != 0) {
        applyPassives(findSkill(e.skillId));
        setMark(e, SkillTrees::MARK_INCOMPLETE, false);
    }
}

void SkillPanel::applyPassives(const SkillData* skill) {
    if (skill == nullptr) return;
    if (skill->kind() == SkillData::KIND_PASSIVE) {
        PlayerData& data = player();
        // An index outside the player's passive values is skipped by the player data.
        for (size_t i = 0; i < skill->entryCount(); ++i)
            data.raisePassiveSkill(skill->passiveIndex(i), static_cast<int16_t>(skill->passiveValue(i)));
    }
    // Reached for a skill of any kind, not just a passive one; only a null skill returns before
    // the icons are rebuilt.
    if (ActorStatePassivePanel* passives = MainWindow::existingPart(&MainWindow::actorStatePassivePanel))
        passives->rebuildIcons();
}

void SkillPanel::refreshLinks(int tab, Entry& e) {
    const SkillData* skill = findSkill(e.skillId);
    if (skill == nullptr) return;
    for (size_t i = 0; i < SKW_FOLLOW_UPS; ++i) {
        Entry* target = findEntry(tab, skill->followUp(i));
        // An empty follow-up (id 0), a skill without an entry on this tab and the entry itself are
        // passed over.
        if (target == nullptr || target == &e) continue;
        const SkillTrees::Pieces p = SkillTrees::linkPieces(e.x, e.y, target->x, target->y);
        // The line down belongs to the entry it starts from and the line across to the follow-up
        // it reaches. Both were made hidden, and skwPlace shows them.
        skwPlace(e.pieces[1], p.down);
        skwPlace(target->pieces[0], p.across);
    }
}

void SkillPanel::joinConnectors(int tab) {
    for (const auto& e : entries_[tab]) {
        if (e->connector == nullptr) continue;
        const SkillData* skill = findSkill(e->skillId);
        Entry* next = skill ? findEntry(tab, skill->nextSkill()) : nullptr;
        const SkillData* upper = next ? findSkill(next->skillId) : nullptr;
        // The order of these tests matters: a null skill gives a null next, so sameGroup is
        // reached only when both skills were found. A next skill from another group gets no
        // connector.
        if (next == nullptr || next == e.get() || upper == nullptr ||
            !SkillTrees::sameGroup(*skill, *upper)) {
            skwShow(e->connector, false);
            continue;
        }
        skwPlace(e->connector, SkillTrees::connectorLine(e->x, e->y, next->y));
    }
}

// ---- Tabs and the replies' refreshes ----

const std::vector<std::unique_ptr<SkillPanel::Entry>>& SkillPanel::entries(int tab) const {
    // An out-of-range tab gets this shared empty list, so the returned reference is valid for any
    // argument.
    static const std::vector<std::unique_ptr<Entry>> none;
    return tab >= 0 && tab < TABS ? entries_[tab] : none;
}

// Skill id 0 counts as no skill, so empty follow-up and next-skill fields find nothing.
SkillPanel::Entry* SkillPanel::findEntry(int tab, int32_t skillId) const {
    if (tab < 0 || tab >= TABS || skillId == 0) return nullptr;
    for (const auto& e : entries_[tab])
        if (e->skillId == skillId) return e.get();
    return nullptr;
}

// Compares groups instead of ids, so a higher form finds its group's button although the entry
// holds another skill id.
SkillPanel::Entry* SkillPanel::entryByGroup(int tab, const SkillData& skill) const {
    if (tab < 0 || tab >= TABS) return nullptr;
    for (const auto& e : entries_[tab]) {
        const SkillData* own = findSkill(e->skillId);
        if (own && SkillTrees::sameGroup(*own, skill)) return e.get();
    }
    return nullptr;
}

SkillPanel::Entry* SkillPanel::entryByButton(int id, int tab) const {
    if (tab < 0 || tab >= TABS || id == -1) return nullptr;
    for (const auto& e : entries_[tab])
        if (e->icon && e->record.button() == id) return e.get();
    return nullptr;
}

void SkillPanel::selectTab(int tab) {
    if (tab < 0 || tab >= TABS) return;
    for (int t = 0; t < TABS; ++t) skwShow(pages_[t], t == tab);
    currentPage_ = tab;
    currentTab_ = static_cast<uint8_t>(tab);
    tabLook_ = tab == TABS - 1 ? TAB_LOOK_LAST : static_cast<uint8_t>(tab);
    // Read only when tabLooks returns true.
    std::array<SkillTrees::TabLook, TABS> looks;
    // Classes without their own tab looks keep the layout's.
    if (SkillTrees::tabLooks(player().info.characterClass(), tab, looks))
        for (int t = 0; t < TABS; ++t)
            if (tabButtons_[t])
                tabButtons_[t]->setTexturePositions(looks[t].normalX, looks[t].normalY, looks[t].pressedX,
                                                    looks[t].pressedY, looks[t].overX, looks[t].overY);
    updateTransform();
}

void SkillPanel::refreshTab(int tab) {
    if (tab < 0 || tab >= TABS) return;
    const PlayerData& data = player();
    // Without a learned general skill on this tab, the marks stay as they are and the tab is not
    // selected.
    const int index = SkillTrees::learnedGeneralOnTab(data, data.info.characterClass(), tab);
    const SkillData* learned = index >= 0 ? findSkill(data.skills[index].skillId) : nullptr;
    if (learned == nullptr) {
        updateTransform();
        return;
    }
    selectTab(tab);
    // All general entries first return to the unlearned look, and the second loop then sets each
    // one by comparing its form with the learned form. An entry whose skill is not found keeps the
    // unlearned look.
    for (const auto& e : entries_[tab]) {
        if (e->shape != SkillTrees::Shape::GENERAL) continue;
        setMark(*e, SkillTrees::MARK_INCOMPLETE, true);
        setMark(*e, SkillTrees::MARK_NOT_LEARNED, true);
        showLinks(*e, false);
    }
    for (const auto& e : entries_[tab]) {
        const SkillData* own = e->shape == SkillTrees::Shape::GENERAL ? findSkill(e->skillId) : nullptr;
        if (own == nullptr) continue;
        const SkillTrees::GeneralMarks m =
            SkillTrees::generalMarks(own->form(), learned->form(), data.skills[index].value != 0);
        setMark(*e, SkillTrees::MARK_INCOMPLETE, m.incomplete);
        setMark(*e, SkillTrees::MARK_NOT_LEARNED, m.notLearned);
        showLinks(*e, m.links);
    }
    updateTransform();
}

void SkillPanel::showLearnedSkill(int tab, int32_t skillId) {
    const SkillData* skill = findSkill(skillId);
    Entry* e = skill ? entryByGroup(tab, *skill) : nullptr;
    if (e == nullptr) return;
    selectTab(tab);
    currentEntry_ = e->icon;
    learnedIcon(*e);
    // The state methods below only ever hide these marks, so both are shown first. Otherwise,
    // after a complete form 2, a newly learned form 3 with value 0 would still look complete.
    setMark(*e, SkillTrees::MARK_INCOMPLETE, true);
    setMark(*e, SkillTrees::MARK_NOT_LEARNED, true);
    switch (e->shape) {
        case SkillTrees::Shape::GROUP:
            showGroupState(*e);
            break;
        case SkillTrees::Shape::TREE:
            // showTreeState does not touch this mark, so the one just shown has to be hidden here.
            setMark(*e, SkillTrees::MARK_NOT_LEARNED, false);
            showTreeState(*e);
            break;
        case SkillTrees::Shape::GENERAL:
            refreshTab(tab);
            break;
    }
    updateTransform();
}

// Puts the entry into the learned but incomplete look without consulting the player's learned
// skills, and draws the lines to its follow-ups. It finds the entry by exact id.
void SkillPanel::updateSkillButton(int tab, int32_t skillId) {
    Entry* e = findEntry(tab, skillId);
    if (e == nullptr) return;
    selectTab(tab);
    currentEntry_ = e->icon;
    learnedIcon(*e);
    setMark(*e, SkillTrees::MARK_INCOMPLETE, true);
    showLinks(*e, true);
    refreshLinks(tab, *e);
    updateTransform();
}

// Meant for an entry already on show as learned: it selects no tab and changes a mark only once
// the learned value is nonzero.
void SkillPanel::refreshSkillById(int tab, int32_t skillId) {
    Entry* e = findEntry(tab, skillId);
    if (e == nullptr) return;
    currentEntry_ = e->icon;
    const int index = SkillTrees::findLearned(player(), skillId);
    if (index < 0 || player().skills[index].value == 0) return;
    applyPassives(findSkill(skillId));
    setMark(*e, SkillTrees::MARK_INCOMPLETE, false);
}

void SkillPanel::refreshSkillByGroup(int tab, int32_t skillId) {
    const SkillData* skill = findSkill(skillId);
    Entry* e = skill ? entryByGroup(tab, *skill) : nullptr;
    if (e == nullptr) return;
    currentEntry_ = e->icon;
    const int index = SkillTrees::learnedEntryFor(player(), *skill);
    if (index < 0 || player().skills[index].value == 0) return;
    // Applies the passives of the form the player has learned, which may differ from the skillId
    // passed in.
    applyPassives(findSkill(player().skills[index].skillId));
    setMark(*e, SkillTrees::MARK_INCOMPLETE, false);
}

void SkillPanel::setLearnBlink(bool on) {
    blinkOn_ = on;
    // The time is taken when switching off as well as on.
    blinkStart_ = Platform::timeGetTime();
}

// ---- The questions of the other windows ----

Vantrel::GUPoint SkillPanel::getSkillIconUV(int index) const {
    // The index is a place in the player's learned table. A bad index, an empty place (id 0) or a
    // skill without a record all give a default point.
    if (index < 0 || index >= LEARNED_SKILL_COUNT) return {};
    const int32_t id = player().skills[index].skillId;
    const SkillAssist* record = id != 0 ? findSkillAssist(id) : nullptr;
    // A form learned above its group's button shows the group's icon.
    const SkillData* skill = record == nullptr && id != 0 ? findSkill(id) : nullptr;
    if (skill != nullptr)
        forEachSkillAssist([&](const SkillAssist& r) {
            const SkillData* own = findSkill(r.skillId());
            // Group 0 is not treated as a group, so ungrouped skills do not borrow each other's
            // icon. Setting record makes the next line return false, which ends the walk at the
            // first match.
            if (own && own->group() != 0 && SkillTrees::sameGroup(*own, *skill)) record = &r;
            return record == nullptr;
        });
    return record ? Vantrel::GUPoint{record->iconX(), record->iconY()} : Vantrel::GUPoint{};
}

uint8_t SkillPanel::getGeneralSkillIndex() const {
    const int32_t weapon = player().info.slotItem(SKW_WEAPON_PART);
    const ItemData* item = weapon != 0 ? findItem(weapon) : nullptr;
    // The general skill depends on the type of the item in hand: with an empty weapon slot, or an
    // item that is not found, there is none.
    return item ? SkillTrees::generalSkillIndex(player(), item->type()) : NO_SKILL;
}

int32_t SkillPanel::getGeneralSkill() const {
    const uint8_t index = getGeneralSkillIndex();
    // The methods that answer with an index use NO_SKILL for none, those that answer with a skill
    // id use 0; a learned entry with no usable skill also gives 0.
    const SkillData* usable = index != NO_SKILL ? SkillTrees::usableSkill(player().skills[index]) : nullptr;
    return usable ? usable->id() : 0;
}

int32_t SkillPanel::getTacticsSkill() const {
    const LinkPanel* bar = MainWindow::existingPart(&MainWindow::linkPanel);
    return bar ? bar->activeSkillId() : 0;
}

uint8_t SkillPanel::getTacticsSkillIndex() const {
    const LinkPanel* bar = MainWindow::existingPart(&MainWindow::linkPanel);
    const int index = bar ? bar->activeSkill() : -1;
    // The range is checked before narrowing to a byte, since -1 would otherwise turn into 255.
    return index >= 0 && index < LEARNED_SKILL_COUNT ? static_cast<uint8_t>(index) : NO_SKILL;
}

uint8_t SkillPanel::getKind11SkillIndex() const {
    return SkillTrees::firstLearnedOfKind(player(), SKW_KIND_UPGRADE);
}

int32_t SkillPanel::getKind11Skill() const {
    const uint8_t index = getKind11SkillIndex();
    const SkillData* usable = index != NO_SKILL ? SkillTrees::usableSkill(player().skills[index]) : nullptr;
    return usable ? usable->id() : 0;
}

int SkillPanel::countLearnedSkills() const {
    // The leading :: is needed: inside the class the plain name finds this method and not the free
    // function.
    return ::countLearnedSkills(player());
}

void SkillPanel::hideTooltip() {
    if (tooltip_) tooltip_->setShown(false);
}

// ---- Showing, sliding and the mouse ----

void SkillPanel::setOpen(bool open) {
    // Opening shows the window at once so that it is drawn while sliding in. Closing leaves it
    // visible, and slideStep hides it once it has left the screen.
    if (open && !isVisible()) setVisible(true);
    // A close by key leaves the pointer where it was: the tooltip would slide away with the window and
    // come back with it, over an icon nobody points at.
    if (!open) hideTooltip();
    open_ = open ? 1 : 0;
}

// Runs once per draw, so the speed of the slide follows the frame rate. A step that passes OPEN_Y
// is cut back to it, and an open window at rest stays there.
void SkillPanel::slideStep() {
    if (open_) {
        if (y_ <= OPEN_Y - 1) y_ += SLIDE_STEP;
        if (y_ > OPEN_Y) y_ = OPEN_Y;
    } else {
        y_ -= SLIDE_STEP;
        // The window is hidden once its bottom edge reaches the top of the screen: at y = -HEIGHT
        // the sum is 0, the same place the constructor starts from.
        if (y_ + height_ <= 0) setVisible(false);
    }
    updateTransform();
}

void SkillPanel::draw() {
    if (pointsButton_) pointsButton_->setCaption(std::to_string(player().stats.skillValue).c_str(), 0);
    GamePanel::draw();
    // Moves after drawing, so the new position shows from the next frame on.
    slideStep();
}

bool SkillPanel::refusedWhileWaiting() {
    if (!ScreenServices::current().waitingForRevival()) return false;
    ScreenServices::current().showNotice(NOTICE_WAITING_FOR_REVIVAL);
    return true;
}

bool SkillPanel::onEvent(Vantrel::Event* event) {
    const bool taken = GamePanel::onEvent(event);
    // Visibility is tested after the base class has handled the event, because that handling may
    // have hidden the window.
    if (event == nullptr || !isVisible()) return taken;
    if (taken && event->type == Vantrel::EVENT_MOUSE_UP && event->args[2] == SKW_RIGHT_BUTTON) {
        // While the player waits for revival, the release counts as not taken and the picked skill
        // is kept.
        if (refusedWhileWaiting()) return false;
        pickedSkill_ = -1;
    }
    return taken;
}

void SkillPanel::onEscape() {
    setOpen(false);
    pickedSkill_ = -1;
}

bool SkillPanel::onControl(int id) {
    if (id >= ID_FIRST_TAB && id < ID_FIRST_TAB + TABS) {
        selectTab(id - ID_FIRST_TAB);
        // Comes after selectTab because refreshTab alone would not switch to a tab without a
        // learned general skill.
        refreshTab(id - ID_FIRST_TAB);
        return true;
    }
    if (id == ID_CLOSE) {
        playOpenCloseSound();
        setOpen(false);
        pickedSkill_ = -1;
        return true;
    }
    if (id == ID_HELP) {
        HudServices::current().openHelp(SKW_HELP_COLUMN, tooltipText("무공 (단축키 S)").c_str());
        return true;
    }
    // Only the page on show is searched; an id that matches no entry there is reported as not
    // handled.
    Entry* e = entryByButton(id, currentPage_);
    if (e == nullptr) return false;
    clickEntry(*e);
    return true;
}

void SkillPanel::clickEntry(Entry& e) {
    const SkillData* skill = findSkill(e.skillId);
    const int index = skill ? SkillTrees::learnedEntryFor(player(), *skill) : -1;
    // Nothing of the entry learned: nothing to pick and nothing to complete.
    if (index < 0) return;
    const Vantrel::GUComponent* incomplete = e.marks[SkillTrees::MARK_INCOMPLETE];
    // A hidden incomplete mark is what makes an entry pickable, so the marks must be kept up to
    // date by the refresh methods. An entry that has no such mark goes on to the value test below.
    if (incomplete && !incomplete->isVisible()) {
        // The pick is kept as a place in the learned table, not as a skill id.
        pickedSkill_ = index;
        ScreenServices::current().playSound(SOUND_PICK);
        const Vantrel::GUPoint uv = getSkillIconUV(index);
        if (MainWindow* screen = MainWindow::existing())
            screen->showPickedIcon(uiAtlas(iconTextureId_), uv.x, uv.y);
        return;
    }
    if (player().skills[index].value != 0) return;
    if (SkillConfirmPanel* confirm = MainWindow::existingPart(&MainWindow::skillConfirmPanel))
        confirm->open(player().skills[index].skillId);
}

void SkillPanel::onHover(int id) {
    Entry* e = entryByButton(id, currentPage_);
    if (e == nullptr || tooltip_ == nullptr) {
        hideTooltip();
        return;
    }
    int32_t shown = e->skillId;
    const SkillData* skill = findSkill(shown);
    const int index = skill ? SkillTrees::learnedEntryFor(player(), *skill) : -1;
    // A group's button describes the form the player has learned; the other shapes describe their
    // own skill.
    if (e->shape == SkillTrees::Shape::GROUP && index >= 0) shown = player().skills[index].skillId;
    // Complete holds only if the skill shown is exactly the learned one and its value is nonzero.
    // A general entry of another form than the learned one is therefore shown as not complete.
    const uint8_t complete =
        index >= 0 && player().skills[index].skillId == shown && player().skills[index].value != 0;
    const Vantrel::GUPoint icon = e->icon->getPosition();
    // The icon's position counts from its page, so PAGE_TOP is added to reach window coordinates.
    // An icon at (300, 50) puts the tooltip at x 300 - 100 = 200 and y PAGE_TOP + 50 + 100.
    tooltip_->showSkill(shown, icon.x + SKW_TOOLTIP_DX, SkillTrees::PAGE_TOP + icon.y + SKW_TOOLTIP_DY,
                        complete);
}
