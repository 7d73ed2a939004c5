// The lightness program's tests inject input: they run on an X server of their own.
#include "../../../support/privatedisplay.h"
