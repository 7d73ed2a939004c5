/*
 * Builds the single WindowItemServices on first use, opens the world map, and passes questions
 * about duels, the target and the own actor to session_, so those need no window.
 */
#include "imbrel/windows/windowitemservices.h"

#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/mappanels.h"

WindowItemServices& windowItemServices() {
    static WindowItemServices services;
    return services;
}

void WindowItemServices::openWorldMap() {
    TotalMapPanel* map = MainWindow::existingPart(&MainWindow::totalMapPanel);
    if (map == nullptr) return;
    map->setVisible(true);
    // Runs on each call, so asking for a map that is already showing resets its view too.
    map->resetView();
}

bool WindowItemServices::isInDuel() const {
    return session_.isInDuel();
}

int WindowItemServices::duelKind() const {
    return session_.duelKind();
}

int32_t WindowItemServices::targetId() const {
    return session_.targetId();
}

uint8_t WindowItemServices::targetType() const {
    return session_.targetType();
}

bool WindowItemServices::targetCaptureState(uint8_t& state) const {
    return session_.targetCaptureState(state);
}

int32_t WindowItemServices::ownActorId() const {
    return session_.ownActorId();
}

CharInfo* WindowItemServices::ownActorInfo() {
    return session_.ownActorInfo();
}
