// The input sanitiser on UTF-8 texts with UTF-16 character semantics, as one table of cases.
#include <gtest/gtest.h>

#include "Framework/Utility/InputStringUtility.h"

using QK::InputStringUtility;

namespace {

// One row states what all four functions give for the same input. The three flags are independent
// of one another: a character can be a surrogate without matching the pattern, and the other way
// round.
struct Case {
    const char* what;
    std::string input;
    std::string removed;  // RemovePattern
    bool pattern;         // CheckPattern
    bool surrogate;       // CheckSurrogate
    bool tag;             // CheckTag
};

// RemovePattern strips more than CheckPattern reports: U+1FA70 matches no pattern yet is removed
// for lying outside the BMP, and broken UTF-8 counts as a surrogate. Tags are reported but left in
// place. The literal "ab\xFF" "c" is split because the hex escape would otherwise swallow the c.
const Case kCases[] = {
    {"plain ASCII", "Taxi Driver 7", "Taxi Driver 7", false, false, false},
    {"empty", "", "", false, false, false},
    {"Japanese (inside the BMP)", "タクシー運転手", "タクシー運転手", false, false, false},
    {"sun symbol U+2600", "晴れ\u2600です", "晴れです", true, false, false},
    {"last of the symbol block U+27BF", "a\u27BFb", "ab", true, false, false},
    {"just outside the symbol block U+27C0", "a\u27C0b", "a\u27C0b", false, false, false},
    {"smiling face U+1F600 (a surrogate pair)", "hi\U0001F600!", "hi!", true, true, false},
    {"sun and smiling face together", "\u2600名前\U0001F600", "名前", true, true, false},
    {"characters outside the BMP that no pattern names", "x\U0001FA70\U00020BB7y", "xy", false, true, false},
    {"CJK extension B U+20BB7 alone", "\U00020BB7野家", "野家", false, true, false},
    {"markup tag", "<color=red>Bob</color>", "<color=red>Bob</color>", false, false, true},
    {"tag around an emoji", "<b>\U0001F600</b>", "<b></b>", true, true, true},
    {"brackets across a line break are no tag", "a <\n> b", "a <\n> b", false, false, false},
    {"a lone '<'", "1 < 2", "1 < 2", false, false, false},
    {"invalid UTF-8 byte", std::string("ab\xFF" "c"), "abc", false, true, false},
    {"UTF-8 encoded surrogate", std::string("a\xED\xA0\x80z"), "az", false, true, false},
    {"truncated sequence at the end", std::string("ok\xE3\x81"), "ok", false, true, false},
};

TEST(InputStringUtility, SanitiserCases) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(InputStringUtility::RemovePattern(c.input), c.removed);
        EXPECT_EQ(InputStringUtility::CheckPattern(c.input), c.pattern);
        EXPECT_EQ(InputStringUtility::CheckSurrogate(c.input), c.surrogate);
        EXPECT_EQ(InputStringUtility::CheckTag(c.input), c.tag);
        // Runs the check on the cleaned text, so it holds for the rows whose input had surrogates
        // or broken bytes too.
        EXPECT_FALSE(InputStringUtility::CheckSurrogate(InputStringUtility::RemovePattern(c.input)))
            << "nothing outside the BMP survives";
    }
}

TEST(InputStringUtility, ToPascalAndEncodeString) {
    // Underscore, slash and space are dropped and raise the next letter, while a hyphen raises it
    // but stays. Other letters keep their case, as the x after the digit in "case2x" does, and "é"
    // at the start is not raised.
    const std::pair<const char*, const char*> pascal[] = {
        {"player_name/first", "PlayerNameFirst"},
        {"already Pascal", "AlreadyPascal"},
        {"a_b_c", "ABC"},
        {"snake_case2x", "SnakeCase2x"},
        {"__lead/trail_", "LeadTrail"},
        {"x-ray", "X-Ray"},
        {"", ""},
        {"名前_first", "名前First"},
        {"é_a", "éA"},
    };
    for (const auto& [in, out] : pascal) EXPECT_EQ(InputStringUtility::ToPascal(in), out) << in;

    EXPECT_EQ(InputStringUtility::EncodeString(""), "");
    // Three bytes fill four Base64 characters exactly, so no padding appears: 4D 61 6E splits into
    // 19, 22, 5 and 46.
    EXPECT_EQ(InputStringUtility::EncodeString("Man"), "TWFu");
    // The UTF-8 bytes are what gets encoded: they split into 56, 56, 10 and 63, and 63 is "/" in
    // the standard alphabet.
    EXPECT_EQ(InputStringUtility::EncodeString("タ"), "44K/");  // E3 82 BF
}

}  // namespace
