// Debug GUI registration headless: windows register and unregister; nothing runs without a window.
#include <gtest/gtest.h>

#include "Engine/DebugGui/DebugGui.h"

using namespace Engine;

TEST(DebugGui, RegistrationWorksHeadlessAndCallsNothing) {
    ASSERT_FALSE(DebugGui::Active());
    int calls = 0;
    size_t before = DebugGui::Count();
    DebugGui::Id log = DebugGui::AddWindow("Log", [&] { ++calls; });
    DebugGui::Id raw = DebugGui::AddCallback([&] { ++calls; });
    EXPECT_EQ(DebugGui::Count(), before + 2);
    EXPECT_TRUE(DebugGui::IsVisible(log));
    DebugGui::SetVisible(log, false);
    EXPECT_FALSE(DebugGui::IsVisible(log));
    DebugGui::Render();  // headless: no context, so no callback runs
    EXPECT_EQ(calls, 0);
    DebugGui::Remove(log);
    EXPECT_FALSE(DebugGui::IsVisible(log));
    EXPECT_EQ(DebugGui::Count(), before + 1);
    DebugGui::Remove(raw);
    DebugGui::Remove(raw);  // twice is harmless
    EXPECT_EQ(DebugGui::Count(), before);
}
