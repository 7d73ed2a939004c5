// The screen tests' fixtures (recording device, UI texture table, recording services), built into
// this program as well: the item windows are tested on the same stage as the heads-up windows.
#include "../screen/hudfixture.cpp"
#include "../screen/screenfixture.cpp"
