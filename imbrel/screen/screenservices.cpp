#include "imbrel/screen/screenservices.h"

#include <atomic>

namespace {
ScreenServices defaultScreenServices;
std::atomic<ScreenServices*> installedScreenServices{nullptr};
}  // namespace

ScreenServices& ScreenServices::current() {
    ScreenServices* s = installedScreenServices.load();
    return s ? *s : defaultScreenServices;
}

void ScreenServices::install(ScreenServices* services) {
    installedScreenServices.store(services);
}
