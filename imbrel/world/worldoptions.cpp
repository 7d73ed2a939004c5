/*
 * Keeps an unowned, never-null pointer to the current options, so an installed object must outlive
 * its use here.
 */
#include "imbrel/world/worldoptions.h"

namespace {

const DefaultWorldOptions defaultWorldOptions;
const WorldOptions* installedWorldOptions = &defaultWorldOptions;

}  // namespace

void setWorldOptions(const WorldOptions* options) {
    installedWorldOptions = options ? options : &defaultWorldOptions;
}

const WorldOptions& worldOptions() {
    return *installedWorldOptions;
}
