#pragma once
// The data rules every text entry of the set keeps, as a check over one entry's name and bytes.
#include <string>
#include <vector>

namespace demoset {

enum class TextKind { NONE, LIST, KEYED, WORDS };
// How the client reads the entry: lists through its token reader (one tab between fields), keyed
// files through its script reader, word streams (block scripts, UiTex, product) split at white space.
TextKind textKind(const std::string& name);
// Every broken rule, one line each; empty when the entry keeps them all.
std::vector<std::string> lintText(const std::string& name, const std::string& text);

}  // namespace demoset
