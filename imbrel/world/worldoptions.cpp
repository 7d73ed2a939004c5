#include "imbrel/world/worldoptions.h"

namespace {

const WorldOptions defaultWorldOptions;
const WorldOptions* installedWorldOptions = &defaultWorldOptions;

}  // namespace

void setWorldOptions(const WorldOptions* options) {
    installedWorldOptions = options ? options : &defaultWorldOptions;
}

const WorldOptions& worldOptions() {
    return *installedWorldOptions;
}
