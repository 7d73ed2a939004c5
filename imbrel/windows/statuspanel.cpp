/*
 * Shows the player's character sheet and lets the player spread unspent points over the stats
 * before sending them to the server. Plus and minus clicks change only added_ and pointsLeft_; the
 * player's record is read here but not written, and apply() turns the distribution into a request.
 * refresh() throws a distribution away, while updateTexts() keeps one that the unspent points
 * still cover. Each draw of the visible window copies the gauge, experience, attack and defence
 * texts again, moves the window and draws the five-sided chart over it.
 */
#include "imbrel/windows/statuspanel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "imbrel/character/menulinks.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/character/playerstats.h"
#include "imbrel/character/tooltipline.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/screen/defaultmenu.h"
#include "imbrel/screen/gagepanel.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/windows/itempanel.h"
#include "platform/gfx/pgfxdevice.h"
#include "vantrel/gui/vgucontrols.h"
#include "vantrel/gui/vgudraw.h"
#include "vantrel/render/vtexture.h"
#include "vantrel/runtime/vgdevice.h"
#include "vantrel/runtime/vinput.h"

namespace {

constexpr uint32_t STATUS_WHITE = 0xFFFFFFFFu;
constexpr int STATUS_LABEL_SIZE = 12;
constexpr const char* STATUS_HELP_TOPIC = "캐릭터 정보 (단축키 C)";
constexpr int STATUS_HELP_COLUMN = 2;
constexpr float STATUS_PI = 3.14159265358979f;
// The chart: its centre in the window, its depth, its radius in pixels, and the fixed share of the
// radius each outer point reaches (the sixth closes the fan at the first point's angle).
constexpr int STATUS_FAN_X = 138, STATUS_FAN_Y = 628;
constexpr float STATUS_FAN_Z = 20.0f, STATUS_FAN_RADIUS = 64.0f;
constexpr float STATUS_FAN_REACH[StatusPanel::FAN_VERTICES - 1] = {1.0f, 0.8f, 0.9f, 0.7f, 0.6f, 0.8f};
// Must agree with the member order of FanVertex: position, diffuse colour, one pair of texture
// coordinates.
constexpr uint32_t STATUS_FAN_FORMAT = Platform::FVF_XYZ | Platform::FVF_DIFFUSE | Platform::FVF_TEX1;
// What the interface's sprite draws in: screen positions with a diffuse colour and one texture set.
constexpr uint32_t STATUS_GUI_FORMAT = Platform::FVF_XYZRHW | Platform::FVF_DIFFUSE | Platform::FVF_TEX1;

// The job titles, UTF-8: per class 1-4, ranks 0 and 1, rank 2 in factions 0-2, rank 3.
constexpr const char* STATUS_JOB_TITLES[4][6] = {
    {"예비무사", "정식무사", "중파무사", "정파무사", "사파무사", "무사"},
    {"예비자객", "정식자객", "중파자객", "정파자객", "사파자객", "자객"},
    {"예비도사", "정식도사", "중파도사", "정파도사", "사파도사", "도사"},
    {"예비승려", "정식승려", "중파승려", "정파승려", "사파승려", "승려"},
};
constexpr const char* STATUS_JOBLESS = "무직";

// The point buttons in id order, the stat each one adds to, and where its plus button sits (the
// minus button is 10 pixels lower).
struct StatusPointButton {
    StatusPanel::Stat stat;
    int x, y;
};
// The order here is that of the button ids, not of Stat: AGIL comes before VITAL. A button's
// offset must therefore go through this table before it can index added_ or stats_.
constexpr StatusPointButton STATUS_POINT_BUTTONS[StatusPanel::POINT_BUTTONS] = {
    {StatusPanel::STR, 145, 209},  {StatusPanel::INTE, 296, 209},  {StatusPanel::DEX, 145, 236},
    {StatusPanel::AGIL, 296, 236}, {StatusPanel::VITAL, 145, 263},
};

// Where each stat's label sits, in the window's stat order.
constexpr int STATUS_STAT_LABEL_AT[StatusPanel::STAT_COUNT][2] = {
    {98, 213}, {249, 213}, {98, 240}, {98, 267}, {249, 240}};

// Anything that is not one of the four named stats falls to the default and gives the AGIL total.
int statusTotal(const PlayerData& player, StatusPanel::Stat stat) {
    switch (stat) {
        case StatusPanel::STR:
            return totalStr(player);
        case StatusPanel::INTE:
            return totalInte(player);
        case StatusPanel::DEX:
            return totalDex(player);
        case StatusPanel::VITAL:
            return totalVital(player);
        default:
            return totalAgil(player);
    }
}

// The sum is formed in int and then held to the 16-bit range of the request field, so a base of
// 32767 with 1 added stays 32767 instead of wrapping to a negative value.
int16_t statusRequestValue(int16_t base, int added) {
    return static_cast<int16_t>(std::clamp<int>(base + added, std::numeric_limits<int16_t>::min(),
                                                std::numeric_limits<int16_t>::max()));
}

// The player's unspent points; a negative count from the server counts as none.
int statusUnspent(const PlayerData& player) {
    return std::max<int>(player.stats.statPoints, 0);
}

// The label may be null: createChildren() leaves before making any when its atlas entry is absent,
// and the text updates still run.
void statusSetLabel(Vantrel::GULabel* label, const std::string& text) {
    if (label) label->setText(text.c_str(), 0);
}

}  // namespace

// Class 0 has one title whatever the rank. For classes 1 to 4 the row is class - 1, and the
// faction counts only at rank 2: class 2, rank 2, faction 1 reads row 1, column 2 + 1 = 3. Rank 3
// skips the three faction columns and reads column 5. Values outside the table give no title, so
// the index never leaves it.
std::optional<std::string_view> statusJobTitle(int characterClass, int rank, int faction) {
    if (characterClass == 0) return tooltipText(STATUS_JOBLESS);
    if (characterClass < 1 || characterClass > 4 || rank < 0 || rank > 3) return std::nullopt;
    int column = rank == 3 ? 5 : rank;
    if (rank == 2) {
        if (faction < 0 || faction > 2) return std::nullopt;
        column = 2 + faction;
    }
    return tooltipText(STATUS_JOB_TITLES[characterClass - 1][column]);
}

// Only the sign of the alignment matters, and zero counts as positive. Factions 1 and 2 share one
// name below zero; any other faction gets the neutral name whatever the alignment.
std::string_view statusAlignmentName(int faction, float alignment) {
    if (faction == 1) return tooltipText(alignment < 0.0f ? "마교" : "정도");
    if (faction == 2) return tooltipText(alignment < 0.0f ? "마교" : "사도");
    return tooltipText("중도");
}

StatusPanel::StatusPanel() {
    setMenuBarWindow(true);
}

StatusPanel::~StatusPanel() = default;

PlayerData& StatusPanel::player() const {
    return HudServices::current().player();
}

// The plus buttons fill the first half of the array and the minus buttons the second, so this
// lookup needs the minus ids to follow the plus ids directly. An id outside both rows gives null.
Vantrel::GUButton* StatusPanel::pointButton(int id) const {
    const int index = id - ID_FIRST_PLUS;
    return index >= 0 && index < 2 * POINT_BUTTONS ? pointButtons_[index] : nullptr;
}

void StatusPanel::createChildren() {
    if (!uiEntry(2)) return;
    Platform::GfxTexture* frame = uiAtlas(2);
    Platform::GfxTexture* atlas = uiAtlas(4);
    addChild(new Vantrel::GUComponent(frame, 0, 0, WIDTH, 85, 0, 647, STATUS_WHITE));
    addChild(new Vantrel::GUComponent(atlas, 0, 85, WIDTH, 647, 634, 0, STATUS_WHITE));
    addChild(new Vantrel::GUComponent(atlas, 114, 20, 93, 17, 194, 704, STATUS_WHITE));
    addChild(new Vantrel::GUButton(uiAtlas(1), 286, 9, 29, 26, 354, 596, 354, 596, 354, 622, STATUS_WHITE),
             ID_HELP);
    auto label = [this](int x, int y) {
        auto* l =
            new Vantrel::GULabel(nullptr, x, y, STATUS_LABEL_SIZE, STATUS_LABEL_SIZE, 0, 0, STATUS_WHITE);
        addChild(l);
        return l;
    };
    name_ = label(94, 121);
    recordText_ = label(94, 148);
    job_ = label(94, 175);
    level_ = label(249, 175);
    for (int s = 0; s < STAT_COUNT; ++s)
        stats_[s] = label(STATUS_STAT_LABEL_AT[s][0], STATUS_STAT_LABEL_AT[s][1]);
    points_ = label(228, 274);
    // The index is the GagePanel pool number that updateFrameTexts() casts back, so pools 1 and 2
    // share the upper row and pool 0 sits below them.
    gauges_[1] = label(94, 317);
    gauges_[2] = label(250, 317);
    gauges_[0] = label(94, 344);
    experience_ = label(250, 344);
    attack_ = label(94, 371);
    defence_ = label(250, 371);
    alignment_ = label(94, 435);
    blanks_[0] = label(94, 462);
    blanks_[1] = label(94, 489);
    label(94, 409);
    label(94, 516);
    // The loop index fixes the array place, the id and the table row together. For b = 2 the plus
    // button sits at (145, 236) in place 2, and its minus button at (145, 246) in place
    // POINT_BUTTONS + 2.
    for (int b = 0; b < POINT_BUTTONS; ++b) {
        const StatusPointButton& at = STATUS_POINT_BUTTONS[b];
        pointButtons_[b] =
            new Vantrel::GUButton(atlas, at.x, at.y, 9, 9, 296, 702, 296, 702, 287, 702, STATUS_WHITE);
        addChild(pointButtons_[b], ID_FIRST_PLUS + b);
        pointButtons_[POINT_BUTTONS + b] =
            new Vantrel::GUButton(atlas, at.x, at.y + 10, 9, 9, 296, 711, 296, 711, 287, 711, STATUS_WHITE);
        addChild(pointButtons_[POINT_BUTTONS + b], ID_FIRST_MINUS + b);
    }
    addChild(new Vantrel::GUButton(atlas, 271, 262, 40, 35, 907, 179, 907, 179, 208, 669, STATUS_WHITE),
             ID_APPLY);
    addChild(new Vantrel::GUButton(frame, 259, 655, 59, 77, 301, 947, 360, 947, 301, 947, STATUS_WHITE),
             ID_CLOSE);
    // The chart draws between the interface's batches; the canvas brackets it and takes no events.
    canvas_ = new Vantrel::GUCanvas3D(nullptr, 0, 0, 0, 0, 0, 0, STATUS_WHITE);
    addChild(canvas_);
    // Kept for the window's life: no idle time, so the sweep never unloads it.
    fiveTexture_ = std::make_unique<Vantrel::GHTex>(FIVE_TEXTURE,
                                                    Vantrel::GDevice::instance().getAlphaTextureFormat(), 0);
    showPointButtons(false);
    // Hidden before refresh() runs: refresh() takes a visible window as one the player has looked
    // at, and would stop the blink while points are still unspent.
    setVisible(false);
    refresh();
}

// ---- Points and texts ----

void StatusPanel::showPointButtons(bool shown) {
    for (Vantrel::GUButton* b : pointButtons_)
        if (b) b->setVisible(shown);
}

// Shows each stat as it would stand after the request: a total of 20 with 3 points put on it reads
// 23. It has to run after every change to added_ or pointsLeft_, as the labels do not follow them
// by themselves.
void StatusPanel::writeStatLabels() {
    const PlayerData& p = player();
    for (int s = 0; s < STAT_COUNT; ++s)
        statusSetLabel(stats_[s], std::to_string(statusTotal(p, static_cast<Stat>(s)) + added_[s]));
    statusSetLabel(points_, std::to_string(pointsLeft_));
}

// Drops the points put on stats without sending anything, and offers the whole unspent count
// again.
void StatusPanel::resetPoints() {
    added_.fill(0);
    pointsLeft_ = statusUnspent(player());
    writeStatLabels();
    showPointButtons(pointsLeft_ > 0);
    updateTransform();
}

void StatusPanel::updateTexts() {
    const PlayerData& p = player();
    const int unspent = statusUnspent(p);
    // Points put on stats stay while the unspent points still cover them; a change that leaves
    // fewer than were put (the server spent or took some) starts the distribution again, so no
    // point is offered twice.
    int put = 0;
    for (int a : added_) put += a;
    // With 5 unspent and 3 put, 2 are left and the distribution stays. If the unspent count falls
    // to 2, the result is -1, so the 3 are cleared and the 2 are offered.
    pointsLeft_ = unspent - put;
    if (pointsLeft_ < 0) {
        added_.fill(0);
        pointsLeft_ = unspent;
    }
    statusSetLabel(name_, std::string(p.info.name()));
    statusSetLabel(recordText_, std::string(p.info.recordText()));
    statusSetLabel(level_, std::to_string(p.info.level()));
    // A combination without a title leaves the job label as it was.
    if (const auto title = statusJobTitle(p.info.characterClass(), p.info.stage(), p.info.alignment()))
        statusSetLabel(job_, std::string(*title));
    // The record's alignment() is the faction here, and its karma() is the signed value that
    // chooses between a faction's two names.
    statusSetLabel(alignment_, std::string(statusAlignmentName(p.info.alignment(), p.info.karma())));
    for (Vantrel::GULabel* blank : blanks_) statusSetLabel(blank, "");
    updateFrameTexts();
    writeStatLabels();
    // Tests the unspent count, not pointsLeft_: once every point has been put, pointsLeft_ is 0,
    // but the minus buttons must stay so that points can be taken back.
    showPointButtons(unspent > 0);
    updateTransform();
}

// Copies the texts already shown by the gauge panel and the menu's meter instead of formatting the
// values again, so both places read the same. A part that does not exist gives an empty label.
// draw() calls this each time, so no change has to be announced to this window.
void StatusPanel::updateFrameTexts() {
    const GagePanel* gauges = MainWindow::existingPart(&MainWindow::gagePanel);
    for (int g = 0; g < 3; ++g) {
        const Vantrel::GULabel* source = gauges ? gauges->label(static_cast<GagePanel::Pool>(g)) : nullptr;
        statusSetLabel(gauges_[g], source ? source->getText() : std::string());
    }
    const DefaultMenu* menu = MainWindow::existingPart(&MainWindow::defaultMenu);
    statusSetLabel(experience_, menu && menu->meterLabel() ? menu->meterLabel()->getText() : std::string());
    const PlayerData& p = player();
    statusSetLabel(attack_, std::to_string(totalAttack(p)));
    statusSetLabel(defence_, std::to_string(totalDefence(p)));
}

void StatusPanel::refresh() {
    // Clearing first means that updateTexts() finds nothing put and offers the full unspent count.
    resetPoints();
    updateTexts();
    // The blink tells of points the player has not looked at: it stops once the window shows them
    // or none are left. A refresh while the window is away (a level reached) keeps it going.
    if (isVisible() || statusUnspent(player()) == 0) MenuLink::current().setStatusBlink(false);
    updateTransform();
}

// Each point moves between pointsLeft_ and added_, so their sum stays the unspent count last read.
// With none left the click does nothing.
void StatusPanel::addPoint(Stat stat) {
    if (pointsLeft_ <= 0) return;
    ++added_[stat];
    --pointsLeft_;
    writeStatLabels();
}

// Takes back only points put since the last reset, so a stat can never be brought below the value
// the player already has.
void StatusPanel::takePoint(Stat stat) {
    if (added_[stat] <= 0) return;
    --added_[stat];
    ++pointsLeft_;
    writeStatLabels();
}

// The request carries whole new values, not increments: a base of 20 with 3 points put sends 23.
// It adds to the base stats, not to the totals the labels show.
void StatusPanel::apply() {
    const PlayerData& p = player();
    if (p.stats.statPoints <= 0) return;
    // With nothing put the request would only repeat the present values, so none is sent.
    if (std::all_of(added_.begin(), added_.end(), [](int a) { return a == 0; })) return;
    // The request's order: STR, DEX, VITAL, INTE, AGIL.
    uint8_t record[10] = {};
    // Each value is two bytes at a fixed offset and is picked by its Stat name, so the record's
    // order does not depend on the numbering of Stat.
    RecordBytes::putI16(record, 0, statusRequestValue(p.stats.str, added_[STR]));
    RecordBytes::putI16(record, 2, statusRequestValue(p.stats.dex, added_[DEX]));
    RecordBytes::putI16(record, 4, statusRequestValue(p.stats.vital, added_[VITAL]));
    RecordBytes::putI16(record, 6, statusRequestValue(p.stats.inte, added_[INTE]));
    RecordBytes::putI16(record, 8, statusRequestValue(p.stats.agil, added_[AGIL]));
    NetHandler::instance().sendStatPoints(record);
}

// Points put but not applied are lost on closing; the next opening starts with the full unspent
// count.
void StatusPanel::close() {
    resetPoints();
    setOpen(false);
}

// ---- Events ----

bool StatusPanel::onEvent(Vantrel::Event* event) {
    // The base class sees the event first so that the buttons get their clicks. After that a mouse
    // press counts as taken while the window is visible, even where no control was hit, which
    // keeps it from being passed on.
    const bool taken = GamePanel::onEvent(event);
    if (event && isVisible() && event->type == Vantrel::EVENT_MOUSE_DOWN) return true;
    return taken;
}

// The close button comes here too, so both ways out play the sound and drop the points not
// applied.
void StatusPanel::onEscape() {
    playOpenCloseSound();
    close();
}

bool StatusPanel::onControl(int id) {
    if (id >= ID_FIRST_PLUS && id < ID_FIRST_MINUS + POINT_BUTTONS) {
        ScreenServices::current().playSound(SOUND_BUTTON);
        const bool plus = id < ID_FIRST_MINUS;
        // The remainder folds the minus row onto the plus row: with five buttons, offset 7 gives
        // 2, the DEX entry, and the id test above makes it a minus.
        const Stat stat = STATUS_POINT_BUTTONS[(id - ID_FIRST_PLUS) % POINT_BUTTONS].stat;
        if (plus)
            addPoint(stat);
        else
            takePoint(stat);
        return true;
    }
    switch (id) {
        case ID_CLOSE:
            onEscape();
            return true;
        case ID_APPLY:
            apply();
            return true;
        case ID_HELP:
            HudServices::current().openHelp(STATUS_HELP_COLUMN, tooltipText(STATUS_HELP_TOPIC).c_str());
            return true;
        default:
            return false;
    }
}

// ---- Drawing ----

void StatusPanel::slide() {
    // While this window is open beside a visible inventory it is set straight against the
    // inventory's left edge and follows it without a sliding step. A window that is closing fails
    // the isOpen() test and goes on with its own slide.
    const ItemPanel* inventory = MainWindow::existingPart(&MainWindow::itemPanel);
    if (isOpen() && inventory && inventory->isVisible()) {
        x_ = inventory->getPosition().x - WIDTH;
        updateTransform();
        return;
    }
    slideStep();
}

// Works from the window's present position, so it must run again for each draw while the window
// can move. Vertex 0 is the centre; the outer points start straight up and go clockwise in steps
// of 72 degrees.
void StatusPanel::layOutFan() {
    const Vantrel::GUPoint at = getAbsolutePosition();
    const float cx = static_cast<float>(at.x + STATUS_FAN_X), cy = static_cast<float>(at.y + STATUS_FAN_Y);
    fanVertices_[0] = {cx, cy, STATUS_FAN_Z, STATUS_WHITE, 0.5f, 0.5f};
    for (int k = 0; k < FAN_VERTICES - 1; ++k) {
        const float a = static_cast<float>(k) * 2.0f * STATUS_PI / 5.0f;
        // The same reach scales both the screen offset and the texture offset, so a shorter point
        // cuts the picture off instead of squeezing it. For k = 1, reach 0.8 gives about 48.7
        // pixels right and 15.8 up, with texture coordinates of about (0.88, 0.38).
        const float r = STATUS_FAN_REACH[k], s = std::sin(a), c = std::cos(a);
        fanVertices_[k + 1] = {cx + STATUS_FAN_RADIUS * r * s,
                               cy - STATUS_FAN_RADIUS * r * c,
                               STATUS_FAN_Z,
                               STATUS_WHITE,
                               0.5f + 0.5f * r * s,
                               0.5f - 0.5f * r * c};
    }
}

void StatusPanel::drawFan() {
    Platform::GfxDevice* d = Vantrel::GDevice::instance().getDevice();
    if (!d || !canvas_ || !fiveTexture_ || !isVisible()) return;
    // Without its picture the chart is not drawn (the handle logged the failed load once).
    Platform::GfxTexture* five = fiveTexture_->getTexture();
    if (!five) return;
    layOutFan();
    using namespace Platform;
    // Identity world and view, the screen's pixels as the projection, no depth test, no lighting.
    canvas_->beginRender();
    // The fan winds clockwise on the screen: no culling.
    d->setRenderState(RS_CULLMODE, CULL_NONE);
    // The picture's own alpha decides how much of the window behind the chart shows through.
    d->setRenderState(RS_ALPHABLENDENABLE, 1);
    d->setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    d->setRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    Vantrel::GDevice::instance().setTexture(0, five);
    // Colour and alpha both come from the texture alone; the vertices' diffuse colour has no
    // effect on the result.
    d->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    d->setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    d->setTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
    d->setTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
    d->setVertexShader(STATUS_FAN_FORMAT);
    // A fan of n triangles reads n + 2 vertices, so FAN_TRIANGLES must stay two below
    // FAN_VERTICES. The stride is the size of FanVertex, which has to match the format set just
    // above.
    d->drawPrimitiveUP(PT_TRIANGLEFAN, FAN_TRIANGLES, fanVertices_.data(), sizeof(FanVertex));
    // Puts back the interface's 2D states and then the sprite's vertex format. Without the format,
    // screen-space vertices drawn afterwards would be read as the chart's untransformed ones.
    Vantrel::guiPrepare2DState();
    d->setVertexShader(STATUS_GUI_FORMAT);
    canvas_->endRender();
}

// The copied texts are renewed before the children draw, so they show in this same frame. The
// chart comes last because it is blended over the window's picture.
void StatusPanel::draw() {
    if (!isVisible()) return;
    updateFrameTexts();
    Vantrel::GUPanel::draw();
    slide();
    drawFan();
}
