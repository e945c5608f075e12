// The layer check on a fixture tree (Tests/Tools/LayerCheck/fixture, given as the argument
// --fixture=DIR): every wrong include is caught with its file and line, nothing else is.
#include "Tools/LayerCheck/LayerCheck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Set by main from --fixture= before the tests run. Only the fixture test reads it; the other two
// need no files.
std::filesystem::path g_fixture;

// Results are compared by index, so Check must return them in a fixed order: by file path, then by
// line. The second expected entry includes from Tests, a folder without a rank, which is still
// wrong for Common.
TEST(LayerCheck, CatchesEveryWrongIncludeOfTheFixtureAndNothingElse) {
    ASSERT_TRUE(std::filesystem::is_directory(g_fixture / "Engine")) << g_fixture;
    const auto found = LayerCheck::Check(g_fixture);
    const struct {
        const char* file;
        int line;
        const char* included;
    } expected[] = {
        {"Common/Device/Reach.cpp", 4, "Game/Run/GameModel.h"},
        {"Common/Device/Reach.cpp", 5, "Tests/Engine/Assets/TempAssets.h"},
        {"Engine/Core/Wrong.h", 3, "Game/Run/GameModel.h"},
        {"Framework/Core/UsesCommon.cpp", 3, "Common/Save/SaveDataManager.h"},
    };
    // An ASSERT, because the loop and found[2] below index both lists by the same number.
    ASSERT_EQ(found.size(), std::size(expected));
    for (std::size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(found[i].message);
        EXPECT_EQ(found[i].file, expected[i].file);
        EXPECT_EQ(found[i].line, expected[i].line);
        EXPECT_EQ(found[i].included, expected[i].included);
    }
    // rfind with position 0 only matches at the start, so this tests the beginning of the message
    // and leaves its ending free.
    EXPECT_EQ(found[2].message.rfind("Engine/Core/Wrong.h:3: Engine may not include Game/Run/GameModel.h", 0), 0u)
        << found[2].message;
}

TEST(LayerCheck, ReadsIncludesAsThePreprocessorDoes) {
    const auto includes = LayerCheck::Includes(
        "#include \"A/B.h\"\n"
        "  #  include <C/D.h>\n"
        "// #include \"E/F.h\"\n"
        "/* #include \"G/H.h\" */ #include \"I/J.h\"\n"
        "int x; /* begins\n"
        "#include \"K/L.h\"\n"
        "ends */\n"
        "#define include \"M/N.h\"\n"
        "#include \"O/P.h\"");
    const std::vector<std::pair<int, std::string>> expected{{1, "A/B.h"}, {2, "C/D.h"}, {4, "I/J.h"}, {9, "O/P.h"}};
    EXPECT_EQ(includes, expected);
}

TEST(LayerCheck, RanksTheLayersFromTheEngineUp) {
    EXPECT_EQ(LayerCheck::LayerOf("Engine"), 0);
    EXPECT_EQ(LayerCheck::LayerOf("Framework"), 1);
    EXPECT_EQ(LayerCheck::LayerOf("Common"), 2);
    for (const char* game : {"Game", "Skin", "Title", "Boot"}) EXPECT_EQ(LayerCheck::LayerOf(game), 3) << game;
    // These folders have no rank at all, which is different from Engine's rank 0.
    for (const char* free : {"App", "Tests", "Tools", "Bench", "Assets"}) EXPECT_FALSE(LayerCheck::LayerOf(free)) << free;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already taken its own flags out of argv, so the loop sees what is left.
    // The 10 is the length of "--fixture=", and the rest of the argument is the path.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--fixture=", 10) == 0) g_fixture = argv[i] + 10;
    }
    return RUN_ALL_TESTS();
}
