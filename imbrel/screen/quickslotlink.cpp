/*
 * Keeps one program-wide pointer to the quick-slot bar and falls back to a do-nothing link while
 * it is null.
 */
#include "imbrel/screen/quickslotlink.h"

namespace {

QuickSlotBarLink absentQuickSlotBar;
QuickSlotBarLink* installedQuickSlotBar = nullptr;

}  // namespace

QuickSlotBarLink& QuickSlotBarLink::current() {
    return installedQuickSlotBar ? *installedQuickSlotBar : absentQuickSlotBar;
}

void QuickSlotBarLink::install(QuickSlotBarLink* link) {
    installedQuickSlotBar = link;
}
