// taxi-mapscript generate: the shipped city template is exactly what its layout text makes, and a
// broken layout is refused with the file, the line and the reason, writing nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Tests/Support/ToolRun.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps line endings as they are, so comparisons are byte for byte. A file that can't
// be opened reads as empty.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The process id keeps programs running at the same time apart. Nothing is created or deleted
// here, so each test removes its own files.
fs::path TempPath(const std::string& name) {
    return fs::temp_directory_path() / ("mapscript-" + std::to_string(::getpid()) + "-" + name);
}

// Built from the source directory fixed at compile time, so the tests work from any working
// directory.
const fs::path kAssets = fs::path(TAXI_SOURCE_DIR) / "Assets";

TEST(MapGenerate, TheShippedCityIsWhatItsLayoutMakes) {
    const fs::path out = TempPath("City.json");
    auto run = Mirth::Testing::RunTool(TAXI_MAPSCRIPT_BIN, {"generate", (kAssets / "Maps" / "City.txt").string(), out.string()});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    // EXPECT_TRUE on the comparison, not EXPECT_EQ, so a mismatch prints the hint below instead of
    // both files in full.
    EXPECT_TRUE(ReadAll(out) == ReadAll(kAssets / "Templates" / "Map" / "City.json"))
        << "Assets/Templates/Map/City.json is stale: run taxi-mapscript generate";
    fs::remove(out);
}

TEST(MapGenerate, ABrokenLayoutIsRefusedWithItsLineAndReason) {
    const std::string city = ReadAll(kAssets / "Maps" / "City.txt");
    // The 8 is the length of the marker with its two newlines, so grid points at the first cell of
    // the first row. For objects only the leading newline is skipped, which keeps the [objects]
    // heading in the text that is put back.
    const std::size_t grid = city.find("\n[grid]\n") + 8;
    const std::size_t objects = city.find("\n[objects]\n") + 1;
    // The row keeps its newline, so copies of it can be joined directly.
    const std::string firstRow = city.substr(grid, city.find('\n', grid) + 1 - grid);
    struct Case {
        const char* what;
        std::string text;
        const char* expect;
    };
    std::string topOff = city;
    // The 11 is the length of "gridtop 189". 189 is 63 * 3, while 190 leaves a remainder of 1 and
    // so falls between two rows.
    topOff.replace(topOff.find("gridtop 189"), 11, "gridtop 190");
    std::string oneRow = city.substr(0, grid) + firstRow + city.substr(objects);
    std::string shortRow = city;
    // Dropping the first character takes the row from 21 cells to 20 and keeps its newline, so the
    // rows after it are unchanged.
    shortRow.replace(grid, firstRow.size(), firstRow.substr(1));
    std::string tooMany = city.substr(0, grid);
    // 161 copies is one more than the limit, and each is a valid row, so only the count can be
    // refused.
    for (int i = 0; i < 161; ++i) tooMany += firstRow;
    tooMany += city.substr(objects);
    const Case cases[] = {
        {"far row between two rows", topOff, "gridtop needs a multiple of 3"},
        {"a single row", oneRow, "the grid needs from 2 to 160 rows, has 1"},
        {"too many rows", tooMany, "the grid needs from 2 to 160 rows, has 161"},
        {"a row one cell short", shortRow, "a grid row needs 21 cells, has 20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path layout = TempPath("Broken.txt"), out = TempPath("Broken.json");
        // The temporary stream is closed at the end of this statement, so the tool finds the full
        // text.
        std::ofstream(layout, std::ios::binary) << c.text;
        auto run = Mirth::Testing::RunTool(TAXI_MAPSCRIPT_BIN, {"generate", layout.string(), out.string()});
        EXPECT_EQ(run.exitCode, 1) << run.out;
        EXPECT_NE(run.out.find(c.expect), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(layout.filename().string()), std::string::npos) << run.out;
        EXPECT_FALSE(fs::exists(out));
        fs::remove(layout);
    }
}

}  // namespace
