// The safe area inside a letterboxed play area: the screen's insets (a notch, a home bar) reduce
// the play area only where its bars do not already cover them.
#include <gtest/gtest.h>

#include "Engine/Platform/Platform.h"
#include "Engine/Platform/PlatformInternal.h"

using namespace Engine;
using Engine::Platform::LetterboxRect;
using Engine::Platform::SafeAreaWithin;

TEST(SafeArea, InsetsBeyondTheBarsReduceThePlayArea) {
    struct Case {
        const char* what;
        int w, h;                         // drawable
        float top, right, bottom, left;   // insets from the drawable's edges
        Rect want;                        // in play-area pixels, origin bottom-left
    };
    // 900 x 1600 fills a 9:16 drawable; 900 x 1800 has 100-pixel bars top and bottom; 1000 x 1600
    // has 50-pixel bars left and right.
    const Case cases[] = {
        {"no insets", 900, 1600, 0, 0, 0, 0, {0, 0, 900, 1600}},
        {"notch and home bar, no bars", 900, 1600, 120, 0, 60, 0, {0, 60, 900, 1420}},
        {"bars cover the insets", 900, 1800, 80, 0, 100, 0, {0, 0, 900, 1600}},
        {"notch deeper than the bar", 900, 1800, 150, 0, 0, 0, {0, 0, 900, 1550}},
        {"side insets in landscape bars", 1000, 1600, 0, 70, 0, 40, {0, 0, 880, 1600}},
        {"insets swallow everything", 900, 1600, 1000, 0, 1000, 0, {0, 1000, 900, 0}},
    };
    for (const Case& c : cases) {
        Rect area = LetterboxRect(c.w, c.h);
        Rect got = SafeAreaWithin(area, c.w, c.h, c.top, c.right, c.bottom, c.left);
        EXPECT_FLOAT_EQ(got.x, c.want.x) << c.what;
        EXPECT_FLOAT_EQ(got.y, c.want.y) << c.what;
        EXPECT_FLOAT_EQ(got.width, c.want.width) << c.what;
        EXPECT_FLOAT_EQ(got.height, c.want.height) << c.what;
    }
}
