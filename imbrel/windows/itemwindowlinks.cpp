// Where the links of the other folders reach the item windows of the in-game screen: the quick-slot
// bar's tooltip. It reaches the window only while the screen is built and does nothing otherwise.
#include "imbrel/character/playerdata.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/linkpanel.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/windows/descriptor.h"

void HudServices::showSlotTooltip(int kind, int value, int x, int y) {
    Descriptor* tip = MainWindow::existingPart(&MainWindow::descriptor);
    const LinkPanel* bar = MainWindow::existingPart(&MainWindow::linkPanel);
    if (tip == nullptr) return;
    // The bar gives its slot in its own coordinates; the screen's tooltip lies in the screen's.
    const Vantrel::GUPoint at = bar ? bar->getAbsolutePosition() : Vantrel::GUPoint{};
    const int px = at.x + x, py = at.y + y;
    switch (kind) {
        case LinkPanel::ITEM:
            tip->showItem(Descriptor::QUICK_SLOT, value, 0, {px, py});
            break;
        case LinkPanel::SKILL:
        case LinkPanel::INNER_ART:
        case LinkPanel::LIGHTNESS: {
            if (value < 0 || value >= LEARNED_SKILL_COUNT) break;
            // A learned skill the bar links is known: the value requirement shows only while its
            // learning is not complete (value 0).
            const LearnedSkill& learned = player().skills[value];
            tip->showSkill(learned.skillId, px, py, learned.value != 0 ? 1 : 0);
            break;
        }
        case LinkPanel::EMOTE:
            tip->showAction(value, px, py);
            break;
        default:
            tip->setShown(false);
            break;
    }
}
