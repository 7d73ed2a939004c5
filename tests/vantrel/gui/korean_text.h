#pragma once
// The interface takes CP949; the tests write their Korean texts in UTF-8 and convert them with k().
#include <string>

#include "platform/pcodepage.h"

inline std::string k(const char* utf8) {
    return Platform::utf8ToCp949(utf8);
}
