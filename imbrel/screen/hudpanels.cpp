/*
 * Holds the program's single HudLinks, created with null links on first use.
 */
#include "imbrel/screen/hudpanels.h"

HudLinks& hudLinks() {
    static HudLinks links;
    return links;
}
