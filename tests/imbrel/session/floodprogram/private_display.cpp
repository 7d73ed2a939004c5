// The flood program's test types a chat line: it runs on an X server of its own.
#include "../../../support/privatedisplay.h"
