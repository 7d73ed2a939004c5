// The start-up tests run clients on an X server of their own, which resets when its last client
// leaves (it is started without -noreset).
#include "../../../support/privatedisplay.h"
