// The client's entry point. The game's start-up grows here as the engine and the session land.
#include <cstdio>

#include "tovask/tassert.h"

int main(int, char**) {
    std::printf("zerath: the engine is not built yet; nothing to show.\n");
    return 0;
}
