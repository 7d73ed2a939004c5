#pragma once
// The in-game screen's windows as it creates them: creation order (the table's), drawing order (the
// order column), place, size, atlas, modal flag, control id and whether each starts shown. The
// screen resolves the symbolic places against the screen size when it creates them.
#include <cstddef>
#include <cstdint>

enum class InGamePlace : uint8_t {
    FIXED,       // (x, y) as given
    CENTRED,     // ((W - w) / 2, (H - h) / 2)
    CENTRED_X,   // ((W - w) / 2, y)
    OFF_RIGHT,   // (W + 318, 0): side windows wait off the screen
    INVENTORY,   // the inventory's x at creation (W + 318), 0
    MENU_BAR,    // (0, H - 60)
    RIGHT_EDGE,  // (W - 135, y)
    CHAT_LINE,   // the chat log's input anchor + (126, 0)
    WHISPERS,    // the chat log's input anchor + (0, -72)
    BANNER,      // (0, menu bar y - 70)
    FULL,        // (0, 0), W x H
    WIDE,        // (x, y), W x h
};

// Which member a row is; the screen builds the windows it has and hidden placeholders for the rest.
enum class InGameWindow : uint8_t {
    ACTOR_CHAT,
    DROP_ITEM,
    GAGE_3D,
    ITEM,
    UPGRADE_PROCESS,
    TRADE,
    KEEP,
    PC_TRADE,
    STALL_KEEPER,
    EMOTICON,
    DEFAULT_MENU,
    NPC,
    QUEST_NPC,
    KEEP_NPC,
    PC,
    TEACHER,
    GAGE,
    LINK,
    CHAT_OUTPUT,
    CHAT,
    SECRET_MEM,
    STATUS,
    MAP,
    TIME,
    FRIEND,
    PET,
    ACTOR_STATE,
    ACTOR_STATE_PASSIVE,
    OPTION,
    MOP_GAGE,
    SURVIVE,
    EXIT,
    RE_ASK,
    SETUP,
    ERROR,
    JOIN,
    TALK,
    CONFIRM,
    DESCRIPTOR,
    STACK_COUNT,
    HELP,
    SKILL,
    QUEST,
    REQUEST,
    PARTY_REQ,
    PARTY,
    MINI_PARTY,
    OTHER_INFO,
    SHOW_DOWN_REQ,
    PRODUCE,
    MESSAGE,
    SKILL_CONFIRM,
    STALL_NAME_CONFIRM,
    STALL_PRICE_CONFIRM,
    QUEST_CONFIRM,
    QUEST_ITEM_KEEP,
    QUEST_GIVE_UP,
    NPC_QUEST,
    NPC_QUEST_MSG,
    NPC_QUEST_TALK,
    CAST_TIME,
    UPGRADE,
    ITEM_CONFIRM,
    JOB_JOIN_CONFIRM,
    FRIEND_CONFIRM,
    CUT_CONFIRM,
    QUEST_RESULT,
    KEY_BACK_SETUP,
    TOTAL_MAP,
    ANNOUNCE,
    LOTTO,
    PICKED_ICON,
    HINT_BACKGROUND,
    HINT_LABEL1,
    HINT_LABEL2,
    GROUND_ITEM_LABEL,
    STATUS_LABEL,
    COUNT
};

struct InGameWindowRow {
    InGameWindow window;
    const char* name;
    InGamePlace place;
    int x, y, width, height;
    int uiTexture;  // 0: none
    int atlasX, atlasY;
    bool modal;
    int id;  // -1: none
    bool shown;
    int order;
};

constexpr size_t IN_GAME_WINDOW_COUNT = static_cast<size_t>(InGameWindow::COUNT);
extern const InGameWindowRow IN_GAME_WINDOWS[IN_GAME_WINDOW_COUNT];
