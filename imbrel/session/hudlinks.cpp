/*
 * Holds the single set of panel links all callers share.
 */
#include "imbrel/session/hudlinks.h"

// Built on the first call, so it's usable during static initialisation.
HudLinks& hudLinks() {
    static HudLinks links;
    return links;
}
