/*
 * Hands callers whichever bar is installed, or a shared idle one, so no caller needs a null check.
 */
#include "imbrel/session/quickslotlink.h"

namespace {

ScreenlessQuickSlotBar idleQuickSlotBar;
QuickSlotBarLink* installedQuickSlotBar = nullptr;

}  // namespace

QuickSlotBarLink& QuickSlotBarLink::current() {
    return installedQuickSlotBar ? *installedQuickSlotBar : idleQuickSlotBar;
}

void QuickSlotBarLink::install(QuickSlotBarLink* link) {
    installedQuickSlotBar = link;
}
