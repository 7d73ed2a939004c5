#include "tovask/tassert.h"
