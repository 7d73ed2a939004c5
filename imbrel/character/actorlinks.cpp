/*
 * Keeps one replaceable link per interface. Each current() returns the installed object, or a
 * do-nothing idle one while none is installed, so callers never have to test for null.
 */
#include "imbrel/character/actorlinks.h"

namespace {

IdleMoveRequests idleMoveRequests;
MoveRequestLink* installedMoveRequests = nullptr;
IdleMainHandler idleMainHandler;
MainHandlerLink* installedMainHandler = nullptr;
IdleSkillToggles idleSkillToggles;
SkillToggleLink* installedSkillToggles = nullptr;

}  // namespace

MoveRequestLink& MoveRequestLink::current() {
    return installedMoveRequests ? *installedMoveRequests : idleMoveRequests;
}

void MoveRequestLink::install(MoveRequestLink* link) {
    // Only the pointer is kept, so null has to be installed before the object is destroyed.
    installedMoveRequests = link;
}

MainHandlerLink& MainHandlerLink::current() {
    return installedMainHandler ? *installedMainHandler : idleMainHandler;
}

void MainHandlerLink::install(MainHandlerLink* link) {
    installedMainHandler = link;
}

SkillToggleLink& SkillToggleLink::current() {
    return installedSkillToggles ? *installedSkillToggles : idleSkillToggles;
}

void SkillToggleLink::install(SkillToggleLink* link) {
    installedSkillToggles = link;
}
