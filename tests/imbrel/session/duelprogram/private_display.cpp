// The duel program test injects input: it runs on an X server of its own.
#include "../../../support/privatedisplay.h"
