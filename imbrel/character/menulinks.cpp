/*
 * Routes menu calls to the installed link, or to a do-nothing default without one.
 */
#include "imbrel/character/menulinks.h"

namespace {

ScreenlessMenu idleMenu;
MenuLink* installedMenu = nullptr;

}  // namespace

MenuLink& MenuLink::current() {
    return installedMenu ? *installedMenu : idleMenu;
}

void MenuLink::install(MenuLink* link) {
    installedMenu = link;
}
