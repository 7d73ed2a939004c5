#pragma once
// The character status window: name, job title, level, faction standing, the five stats with the
// unspent stat points, the pools, experience, attack and defence, and a five-sided chart. Plus and
// minus buttons put unspent points on stats; apply sends the new stats in one request, and the
// server's answer refreshes the window. A side window sliding in from the right edge, or standing
// at once left of the inventory while the inventory shows.
//
// Points put on stats live in the window only, until a refresh, a reset or closing.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "imbrel/screen/gamepanel.h"

class PlayerData;
namespace Vantrel {
class GHTex;
class GUButton;
class GUCanvas3D;
class GULabel;
}  // namespace Vantrel

// The job title of a class (0 none, 1-4) at a job rank (rank 2 also by the faction 0-2), CP949;
// none where the window leaves its label as it was (another class, a rank above 3, a faction above
// 2 at rank 2).
std::optional<std::string_view> statusJobTitle(int characterClass, int rank, int faction);
// The name of the player's standing: by the faction byte and the sign of the alignment value, CP949.
std::string_view statusAlignmentName(int faction, float alignment);

class StatusPanel : public SideWindow {
public:
    // The stats in the order the window keeps the points put on them.
    enum Stat { STR = 0, INTE = 1, DEX = 2, VITAL = 3, AGIL = 4, STAT_COUNT = 5 };
    // Control ids: plus 300-304 and minus 305-309 in button order (STR, INTE, DEX, AGIL, VITAL).
    static constexpr int ID_FIRST_PLUS = 300, ID_FIRST_MINUS = 305, ID_CLOSE = 310, ID_APPLY = 311,
                         ID_HELP = 312;
    static constexpr int POINT_BUTTONS = 5;
    static constexpr uint32_t SOUND_BUTTON = 862020102;
    static constexpr int FAN_VERTICES = 7, FAN_TRIANGLES = 5;
    static constexpr const char* FIVE_TEXTURE = "data/ui/five.tga";

    // {x, y, z, colour, u, v}: 24 bytes, position + diffuse + one texture coordinate set.
    struct FanVertex {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    static_assert(sizeof(FanVertex) == 24);

    // At (screen width + 318, 0), 318 x 732, no texture.
    StatusPanel();
    ~StatusPanel() override;

    void createChildren() override;
    bool onEvent(Vantrel::Event* event) override;
    void draw() override;

    // resetPoints, updateTexts, the menu bar's status blink, the layout.
    void refresh();
    // No points put on stats; the point buttons show while the player has unspent points.
    void resetPoints();
    // Every label from the player's values.
    void updateTexts();
    // The points go, and the window slides out.
    void close();
    // The point buttons' work, by the stat.
    void addPoint(Stat stat);
    void takePoint(Stat stat);
    // The new stats to the server (nothing without unspent points or without a point put).
    void apply();

    int pointsLeft() const { return pointsLeft_; }
    int added(Stat stat) const { return added_[stat]; }
    const std::array<FanVertex, FAN_VERTICES>& fanVertices() const { return fanVertices_; }
    // The chart around the window's place: (x + 138, y + 628) its centre.
    void layOutFan();
    Vantrel::GULabel* nameLabel() const { return name_; }
    Vantrel::GULabel* recordTextLabel() const { return recordText_; }
    Vantrel::GULabel* jobLabel() const { return job_; }
    Vantrel::GULabel* levelLabel() const { return level_; }
    Vantrel::GULabel* alignmentLabel() const { return alignment_; }
    Vantrel::GULabel* statLabel(Stat stat) const { return stats_[stat]; }
    Vantrel::GULabel* pointsLabel() const { return points_; }
    // The pools' texts: 0 the first gauge, 1 the second, 2 the third.
    Vantrel::GULabel* gaugeLabel(int gauge) const {
        return gauge >= 0 && gauge < 3 ? gauges_[gauge] : nullptr;
    }
    Vantrel::GULabel* experienceLabel() const { return experience_; }
    Vantrel::GULabel* attackLabel() const { return attack_; }
    Vantrel::GULabel* defenceLabel() const { return defence_; }
    // A point button by its id (300-309), null for another id.
    Vantrel::GUButton* pointButton(int id) const;

protected:
    void onEscape() override;
    bool onControl(int id) override;

private:
    PlayerData& player() const;
    void writeStatLabels();
    void showPointButtons(bool shown);
    // The pools, experience, attack and defence: what changes without a refresh.
    void updateFrameTexts();
    void slide();
    void drawFan();

    std::array<int, STAT_COUNT> added_{};
    int pointsLeft_ = 0;
    std::unique_ptr<Vantrel::GHTex> fiveTexture_;
    std::array<FanVertex, FAN_VERTICES> fanVertices_{};

    Vantrel::GULabel* name_ = nullptr;
    Vantrel::GULabel* recordText_ = nullptr;
    Vantrel::GULabel* job_ = nullptr;
    Vantrel::GULabel* level_ = nullptr;
    std::array<Vantrel::GULabel*, STAT_COUNT> stats_{};
    Vantrel::GULabel* points_ = nullptr;
    std::array<Vantrel::GULabel*, 3> gauges_{};
    Vantrel::GULabel* experience_ = nullptr;
    Vantrel::GULabel* attack_ = nullptr;
    Vantrel::GULabel* defence_ = nullptr;
    Vantrel::GULabel* alignment_ = nullptr;
    std::array<Vantrel::GULabel*, 2> blanks_{};
    std::array<Vantrel::GUButton*, 2 * POINT_BUTTONS> pointButtons_{};
    Vantrel::GUCanvas3D* canvas_ = nullptr;
};
