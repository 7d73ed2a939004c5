#pragma once
// Korean composition for the text entry: the two-set keyboard over libhangul, fed with the keys'
// US-layout characters (Shift applied), giving CP949 texts. One composer per text entry; the system's
// own input method is kept from composing at the same time (stopSystemTextInput).
#include <cstddef>
#include <string>
#include <vector>

namespace Platform {

class HangulComposer {
public:
    HangulComposer();
    ~HangulComposer();
    HangulComposer(const HangulComposer&) = delete;
    HangulComposer& operator=(const HangulComposer&) = delete;

    // True for the keys that carry a jamo on the two-set keyboard (the ASCII letters).
    static bool isJamoKey(int ascii);
    // Feeds one jamo key. Afterwards `takeCommit` gives what the key completed (a syllable the next
    // jamo could not join) and `preedit` what is being composed. False for keys that are not jamo
    // (nothing changes then; the caller flushes and handles the key itself).
    bool process(int ascii);
    // What the last process committed, once (CP949).
    std::string takeCommit();
    // The composition under way (CP949, empty when none).
    std::string preedit() const;
    // Ends the composition and returns it (CP949).
    std::string flush();
    // Takes the last jamo off the composition; false when nothing was composing.
    bool backspace();
    bool isEmpty() const;
    void reset();

    // Up to `maximum` Hanja readings of one CP949 syllable (or word), CP949, in the dictionary's
    // order; candidates CP949 cannot hold are left out.
    static std::vector<std::string> hanjaCandidates(const std::string& cp949, size_t maximum);

private:
    struct Impl;
    Impl* impl_;
};

// Stops the window system's text input (and its input method), so that only the composer composes.
void stopSystemTextInput();

}  // namespace Platform
