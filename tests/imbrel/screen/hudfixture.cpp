/*
 * Finds a window's name in the shared table, with "?" for strays.
 */
#include "hudfixture.h"

namespace hudtest {

const char* windowName(InGameWindow w) {
    for (const InGameWindowRow& row : IN_GAME_WINDOWS)
        if (row.window == w) return row.name;
    return "?";
}

}  // namespace hudtest
