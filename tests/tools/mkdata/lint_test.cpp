// The data rules as a lint: first shown to catch each broken rule on a small entry, then run over
// every text entry of the demo set.
#include <gtest/gtest.h>

#include "demoset.h"
#include "lint.h"

namespace {

// Runs each small entry through lintText and compares the outcome with the single problem
// expected, or with none.
TEST(DemoLint, EachBrokenRuleIsFound) {
    struct Case {
        const char* name;
        std::string text;
        // Matched as a substring, so the name and line number in front of it go unchecked.
        const char* problem;  // empty: no problem
    };
    // Each bad entry breaks just one rule. The list with an empty line therefore declares 2 rows:
    // the empty line counts as one, and a count of 1 would add a second problem.
    const Case cases[] = {
        {"data/char/userjoint.txt", "1\r\n1\t7\t5\t2\t1\r\n", ""},
        {"data/char/userjoint.txt", "1\n1\t7\t5\t2\t1", "last line without LF"},
        {"data/char/userjoint.txt", "1\n1\t7\t5\t2\t1\t\n", "tab at a line's edge"},
        {"data/char/userjoint.txt", "1\n1\t7\t\t2\t1\n", "empty field"},
        {"data/char/userjoint.txt", "1\n1 7\t5\t2\t1\n", "blank in a list"},
        {"data/char/userjoint.txt", "2\n\n1\t7\t5\t2\t1\n", "empty line in a list"},
        {"data/char/userjoint.txt", "2\n1\t7\t5\t2\t1\n", "count 2 but 1 rows"},
        {"data/char/bindlist.txt", "a.bnd\n" + std::string(511, 'b') + "\n", "line of 511 bytes or more"},
        {"data/sky/map/fog0.txt", "FOG_START 0.1\n\nFOG_END 0.9\n", "empty line in a keyed file"},
        {"data/sky/map/fog0.txt", "FOG_START 0.1\n# free\n", "line starting with #"},
        {"data/sky/map/fog0.txt", "# fog of map 0\nFOG_START 0.1\n", ""},
        {"data/map000/dat/d000x1z1.map", "TERRAIN {\n\n  DATAFILE x.ted\n}\n", ""},
        {"data/script/items.scr", "binary\tbytes", ""},
        {"data/effect/totalmugong.txt", "2\n0\t1\t1101\t0\n", "count 2 but 1 rows"},
        // A mesh file starts with an unused number, not its row count.
        {"data/effect/xobj/quad.txt", "0\n1\n0\t1\t2\n", ""},
        {"data/effect/xobj/quad.txt", "0\n1\n0 1\t2\n", "blank in a list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<std::string> problems = demoset::lintText(c.name, c.text);
        if (c.problem[0] == '\0') {
            // front() is evaluated only when the expectation fails, so it never touches an empty
            // vector.
            EXPECT_TRUE(problems.empty()) << problems.front();
        } else {
            // An ASSERT, because the next line indexes problems[0]; a failure here ends the test
            // and skips the remaining cases.
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
        }
    }
}

// Lints the whole demo set and reports every problem as its own failure, so one run lists them
// all.
TEST(DemoLint, EveryTextEntryKeepsTheDataRules) {
    ASSERT_EQ(demoset::demo().error, "");
    size_t texts = 0;
    for (const auto& [name, bytes] : demoset::demo().entries) {
        if (demoset::textKind(name) == demoset::TextKind::NONE) continue;
        ++texts;
        for (const std::string& p : demoset::lintText(name, bytes)) ADD_FAILURE() << p;
    }
    // Keeps the test from passing on nothing: were textKind to answer NONE for every name, the
    // loop would find no problems.
    EXPECT_GT(texts, 10u);
}

}  // namespace
