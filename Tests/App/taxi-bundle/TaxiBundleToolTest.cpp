// taxi-bundle as a real program: bundles built from a folder and from the game's own Assets/,
// their listings, the manifest as JSON, damaged files refused, and a fetch from a local server
// that downloads, caches, loads and releases.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include <cstdio>

#include "BundleTestSupport.h"
#include "Tests/Support/ToolRun.h"
#include "Engine/Assets/Assets.h"
#include "Framework/AssetBundle/BundleFile.h"
#include "Framework/AssetBundle/CustomAssetBundleManifest.h"

using namespace BundleTest;
using namespace QK::AssetBundle;

namespace {

using Mirth::Testing::ToolRun;

ToolRun Tool(const std::vector<std::string>& args) { return Mirth::Testing::RunTool(TAXI_BUNDLE_BIN, args); }

// A file that cannot be opened gives an empty result, not an error, so a missing file shows up in
// the caller's next check.
Bytes Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const fs::path kGameAssets = Engine::Assets::DefaultRoot();

}  // namespace

// Builds a three-folder tree and checks the result from three sides: the manifest read by the
// library, the tool's own listing, and the manifest printed as JSON. Each top-level folder becomes
// one bundle named in lower case, so Sound/SE/Horn.wav ends up in "sound".
TEST(TaxiBundleTool, BuildsBundlesWithDependenciesFromAFolder) {
    TempDir dir;
    const fs::path in = dir.path() / "in", out = dir.path() / "out";
    WriteFile(in / "Textures" / "Road.png", ToBytes("not really a png"));
    // The texture value names Road.png by its address without the extension. This reference is
    // what makes "templates" depend on "textures" below.
    WriteFile(in / "Templates" / "Car.json", ToBytes(R"({"name":"Car","components":[{"type":"X","texture":"Textures/Road"}]})"));
    WriteFile(in / "Templates" / ".hidden", ToBytes("skipped"));
    WriteFile(in / "Sound" / "SE" / "Horn.wav", ToBytes("RIFF"));
    auto run = Tool({"build", in.string(), out.string(), "--platform", "Android"});
    ASSERT_EQ(run.exitCode, 0) << run.out;

    // The platform is part of the manifest's file name: Android here, Linux in the tests that
    // build without --platform.
    CustomAssetBundleManifest manifest(Read(out / "CustomAndroidManifest"));
    ASSERT_EQ(manifest.LastError(), "");
    EXPECT_EQ(manifest.GetAllAssetBundles(), (std::vector<std::string>{"sound", "templates", "textures"}));
    EXPECT_EQ(*manifest.GetDirectDependencies("templates"), (std::vector<std::string>{"textures"}));
    const Bytes templates = Read(out / "templates");
    // Hash and size describe the bundle file as written to disk, so both are compared with the
    // bytes read back from it.
    EXPECT_EQ(manifest.GetAssetBundleHash("templates"), Hash128::Compute(templates));
    EXPECT_EQ(manifest.GetAssetBundleFileSize("templates"), static_cast<std::int64_t>(templates.size()));

    auto list = Tool({"list", (out / "sound").string()});
    EXPECT_EQ(list.exitCode, 0);
    // A listing line is the size in bytes, a tab and the address with its extension; "RIFF" is 4
    // bytes long.
    EXPECT_EQ(list.out, "4\tSound/SE/Horn.wav\n");
    list = Tool({"list", (out / "templates").string()});
    EXPECT_EQ(list.out.find(".hidden"), std::string::npos) << list.out;

    auto json = Tool({"manifest", (out / "CustomAndroidManifest").string()});
    ASSERT_EQ(json.exitCode, 0) << json.out;
    // nlohmann::json sorts object keys when it parses, so this table cannot show the order in
    // which members were written. The order checks at the end search the raw text instead.
    const auto table = nlohmann::json::parse(json.out);
    ASSERT_EQ(table.size(), 3u);
    // Index 1 is "templates" because the bundles are listed by name: sound, templates, textures.
    EXPECT_EQ(table[1]["name"], "templates");
    EXPECT_EQ(table[1]["dependencies"], nlohmann::json::array({"textures"}));
    EXPECT_EQ(table[1]["hash"], Hash128::Compute(templates).ToString());
    EXPECT_EQ(table[1]["size"], templates.size());
    EXPECT_EQ(table[1]["byPlatform"], true);
    // Members in this order in every object.
    EXPECT_LT(json.out.find("\"name\""), json.out.find("\"dependencies\""));
    EXPECT_LT(json.out.find("\"hash\""), json.out.find("\"size\""));
}

// Runs the same build on real content, where the exact set of bundles may grow. Only four expected
// names are looked up, and each archive must parse and hold at least one entry.
TEST(TaxiBundleTool, BuildsTheGamesOwnAssets) {
    TempDir dir;
    auto run = Tool({"build", kGameAssets.string(), dir.path().string()});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    CustomAssetBundleManifest manifest(Read(dir.path() / "CustomLinuxManifest"));
    ASSERT_EQ(manifest.LastError(), "");
    for (const char* name : {"templates", "sound", "textures", "dataasset"}) {
        // Stops the test at the first missing bundle, since reading its file would only fail in a
        // less telling way.
        ASSERT_NE(manifest.GetInfo(name), nullptr) << name;
        std::string error;
        auto archive = BundleArchive::Read(Read(dir.path() / name), &error);
        ASSERT_TRUE(archive) << name << ": " << error;
        EXPECT_FALSE(archive->entries().empty());
    }
    auto list = Tool({"list", (dir.path() / "templates").string()});
    EXPECT_NE(list.out.find("Templates/Taxi/PlayerCharacter.json"), std::string::npos) << list.out;
}

// The exit code tells two kinds of failure apart: 1 when a file or folder cannot be used, 2 when
// the command line itself is wrong. Each case also checks a piece of the message, so a run that
// fails for another reason does not pass.
TEST(TaxiBundleTool, RefusesDamagedFilesAndBadUsage) {
    TempDir dir;
    const fs::path in = dir.path() / "in", out = dir.path() / "out";
    WriteFile(in / "Data" / "a.json", ToBytes("{}"));
    ASSERT_EQ(Tool({"build", in.string(), out.string()}).exitCode, 0);
    const Bytes bundle = Read(out / "data"), manifest = Read(out / "CustomLinuxManifest");
    // One byte less is enough to make the bundle's contents reach past the end of the file, which
    // is the message expected for this case.
    WriteFile(dir.path() / "cut-bundle", Bytes(bundle.begin(), bundle.end() - 1));
    WriteFile(dir.path() / "cut-manifest", Bytes(manifest.begin(), manifest.end() - 3));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    };
    // Besides the cut files, a sound manifest is given to list and a sound bundle to manifest, so
    // each reader must recognise the other's format as foreign.
    const std::vector<Case> cases = {
        {{"list", (dir.path() / "cut-bundle").string()}, 1, "outside the file"},
        {{"list", (out / "CustomLinuxManifest").string()}, 1, "QKAB"},
        {{"manifest", (dir.path() / "cut-manifest").string()}, 1, "truncated"},
        {{"manifest", (out / "data").string()}, 1, "not a readable bundle manifest"},
        {{"list", (dir.path() / "absent").string()}, 1, "cannot read"},
        {{"build", (dir.path() / "absent").string(), out.string()}, 1, "not a folder"},
        {{"build", in.string(), out.string(), "--platform", "Amiga"}, 2, "unknown platform"},
        {{"build", in.string()}, 2, "usage"},
        {{"frobnicate"}, 2, "unknown command"},
        {{}, 2, "no command"},
    };
    for (const auto& c : cases) {
        auto run = Tool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
    }
    // A file in the input whose name is not a clean address is refused.
    WriteFile(in / "Data" / "bad\\name.json", ToBytes("{}"));
    // The same folder built without trouble at the start of the test, so the added file is what
    // makes this build fail. Linux allows a backslash in a file name, which is why such a file can
    // be created at all.
    auto run = Tool({"build", in.string(), out.string()});
    EXPECT_EQ(run.exitCode, 1) << run.out;
}

// The game's own bundles served by a local HTTP server: downloaded, cached, loaded, released.
TEST(TaxiBundleTool, FetchesTheGamesBundleFromALocalServerThroughTheCache) {
    TempDir dir;
    const fs::path out = dir.path() / "out";
    ASSERT_EQ(Tool({"build", kGameAssets.string(), out.string()}).exitCode, 0);
    BundleServer server;
    // The served path is made of the folder, the asset version and the platform, matching
    // "--folder ab" and "--asset-version 7" in the command below.
    for (const auto& e : fs::directory_iterator(out)) server.Put("/ab/7/Linux/" + e.path().filename().string(), Read(e.path()));
    const std::vector<std::string> fetch = {"fetch", server.Root(), "templates", "PlayerCharacter", "--folder", "ab",
                                            "--asset-version", "7", "--data-dir", (dir.path() / "data").string()};
    // The data folder does not exist in the fresh temporary directory yet, so the first fetch has
    // to download.
    auto first = Tool(fetch);
    ASSERT_EQ(first.exitCode, 0) << first.out;
    EXPECT_NE(first.out.find("not in the cache: downloading"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("loaded templates - PlayerCharacter: " +
                             std::to_string(fs::file_size(kGameAssets / "Templates/Taxi/PlayerCharacter.json")) + " bytes"),
              std::string::npos)
        << first.out;
    // The tool must release the bundle and its dependencies before it ends.
    EXPECT_NE(first.out.find("bundles still loaded: 0"), std::string::npos) << first.out;
    EXPECT_EQ(server.CountOf("/ab/7/Linux/templates"), 1);
    // Its dependencies came first.
    const auto requests = server.Requests();
    EXPECT_EQ(requests.back(), "/ab/7/Linux/templates");

    // The second run is a new process with the same data folder, so only files on disk can spare
    // it the download. The request count staying at 1 proves that it did.
    auto second = Tool(fetch);
    ASSERT_EQ(second.exitCode, 0) << second.out;
    EXPECT_NE(second.out.find("templates is in the cache"), std::string::npos) << second.out;
    EXPECT_EQ(server.CountOf("/ab/7/Linux/templates"), 1);

    // The bundle is still cached, yet the fetch fails without the manifest: the cache alone does
    // not satisfy a fetch.
    server.Remove("/ab/7/Linux/CustomLinuxManifest");
    auto failed = Tool(fetch);
    EXPECT_EQ(failed.exitCode, 1) << failed.out;
    EXPECT_NE(failed.out.find("NotFound"), std::string::npos) << failed.out;
}
