/*
 * Passes calls from the session and the actors on to the HUD panels that have been attached, and
 * asks HudServices for what those panels don't hold. Each panel pointer may be null, in which case
 * a command does nothing and a query gives a fixed fallback. The panels are borrowed, never
 * deleted here.
 */
#include "imbrel/screen/hudwiring.h"

#include "imbrel/screen/actorstatepanel.h"
#include "imbrel/screen/castpanels.h"
#include "imbrel/screen/defaultmenu.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/linkpanel.h"
#include "imbrel/session/quickslotlink.h"

void HudWiring::install() {
    MenuLink::install(this);
    SkillWindowLink::install(this);
    // The bar's pointer is handed over as it is now, so the bar must be attached before this call;
    // attaching another one later does not change the installed link.
    QuickSlotBarLink::install(bar_);
}

void HudWiring::uninstall() {
    if (&MenuLink::current() == this) MenuLink::install(nullptr);
    if (&SkillWindowLink::current() == this) SkillWindowLink::install(nullptr);
    // This compares with the bar attached now. If the bar was swapped or cleared since install,
    // the link to the earlier one stays, so uninstall before attaching a different bar.
    if (bar_ && &QuickSlotBarLink::current() == bar_) QuickSlotBarLink::install(nullptr);
}

void HudWiring::updateModeIcon(int) {
    if (menu_) menu_->updateModeIcon();
}

void HudWiring::setLightnessButton(bool) {
    if (bar_) bar_->refreshSlots();
}

void HudWiring::refreshCooldowns(int) {
    if (bar_) bar_->refreshCooldowns();
}

void HudWiring::refreshStateIcons() {
    if (states_) states_->rebuildIcons();
}

void HudWiring::refreshStateButton() {
    if (states_) states_->rebuildIcons();
}

void HudWiring::clearStateIcons() {
    if (states_) states_->clearIcons();
}

void HudWiring::addStateIcon(int kind) {
    if (menu_) menu_->addStateIcon(kind);
}

void HudWiring::setStatusBlink(bool on) {
    if (menu_) menu_->setStatusBlink(on);
}

int32_t HudWiring::generalSkill() {
    return HudServices::current().generalSkill();
}

uint8_t HudWiring::generalSkillIndex() {
    return HudServices::current().generalSkillIndex();
}

int32_t HudWiring::tacticalSkill() {
    // No skill is 0 here because this is an id; the index queries use NO_SKILL, since 0 can be a
    // real index.
    return bar_ ? bar_->activeSkillId() : 0;
}

uint8_t HudWiring::tacticalSkillIndex() {
    const int index = bar_ ? bar_->activeSkill() : -1;
    // The sign is tested before narrowing, because -1 cast to uint8_t would become 255.
    return index < 0 ? NO_SKILL : static_cast<uint8_t>(index);
}

uint8_t HudWiring::findInnerArtSkill() {
    return bar_ ? bar_->findInnerArtSkill() : NO_SKILL;
}

uint8_t HudWiring::findLightnessSkill() {
    return bar_ ? bar_->findLightnessSkill() : NO_SKILL;
}

bool HudWiring::castRunning() {
    return cast_ && cast_->isCasting();
}

void HudWiring::startCast(const SkillData&) {
    if (cast_) cast_->start();
}

void HudWiring::stopCast() {
    if (cast_) cast_->stop();
}

float HudWiring::castRatio() {
    // Without a casting bar the ratio is 1.0, while castRunning answers false.
    return cast_ ? cast_->fraction() : 1.0f;
}

int32_t HudWiring::petActorId() {
    return HudServices::current().petActorId();
}

void HudWiring::forEachPartyMember(const std::function<bool(int32_t)>& visit) {
    HudServices::current().forEachPartyMember(visit);
}
