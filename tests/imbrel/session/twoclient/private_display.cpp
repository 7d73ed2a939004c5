// The two-client runs inject input: they run on an X server of their own.
#include "../../../support/privatedisplay.h"
