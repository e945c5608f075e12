// The bundle file, the manifest, the 128-bit hash, bundle locations and the version cache:
// round trips, a manifest written byte by byte, and tables of damaged files.
#include <gtest/gtest.h>

#include "BundleTestSupport.h"
#include "Engine/Assets/Assets.h"
#include "Engine/Audio/Audio.h"
#include "Framework/AssetBundle/Bundle.h"
#include "Framework/AssetBundle/AssetBundleConfig.h"
#include "Framework/AssetBundle/BinaryIO.h"
#include "Framework/AssetBundle/BundleCache.h"
#include "Framework/AssetBundle/BundleFile.h"
#include "Framework/AssetBundle/CustomAssetBundleManifest.h"
#include "Framework/AssetBundle/Hash128.h"

using namespace QK::AssetBundle;
using namespace BundleTest;

namespace {

// Checks the formats from both sides: what the library writes must read back equal, and damaged
// input must be refused with a telling message. RawManifest encodes the manifest table
// independently, so Sample serves as a known good file and, after one edit at a time, as the
// source of most damaged ones. The location, cache and asset tests work through process-wide
// settings such as the configuration override, platform and data folder, so they restore them at
// the end, and cached locations need a reset after a change.
Hash128 H(const char* text) { return *Hash128::Parse(text); }

// The manifest table of the columnar layout, written by hand (not by the code under test).
struct RawManifest {
    std::vector<std::string> names;
    std::vector<std::vector<std::int32_t>> deps;
    std::vector<std::string> hashes;
    std::vector<std::int64_t> sizes;
    std::vector<std::uint8_t> flags;
    // Writes one column after another, not one bundle after another: count, names, dependency
    // counts, dependency indexes, hash texts, sizes, flags. Row i is found at position i of each
    // column, so the vectors must have equal lengths.
    Bytes Content() const {
        Bytes out;
        // Low byte first: 4 becomes 04 00 00 00 and -1 becomes ff ff ff ff. The cast to unsigned
        // keeps the shift free of sign questions.
        auto i32 = [&](std::int32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
        };
        auto str = [&](const std::string& s) {
            std::size_t n = s.size();
            // The length goes out in groups of seven bits, lowest first, with the top bit set
            // while more follow. A length of 300 gives ac, then 300 >> 7 = 2 gives 02.
            while (n >= 0x80) {
                out.push_back(static_cast<std::uint8_t>(n | 0x80));
                n >>= 7;
            }
            out.push_back(static_cast<std::uint8_t>(n));
            out.insert(out.end(), s.begin(), s.end());
        };
        i32(static_cast<std::int32_t>(names.size()));
        for (const auto& n : names) str(n);
        // The counts come before any index because the indexes form one flat list that can be
        // split only with them. Sample writes counts 2, 1, 0, 0 and then indexes 1, 2, 2.
        for (const auto& d : deps) i32(static_cast<std::int32_t>(d.size()));
        for (const auto& d : deps)
            for (auto idx : d) i32(idx);
        for (const auto& h : hashes) str(h);
        // Eight bytes, low byte first, so 1 << 40 has its single set bit in the sixth byte.
        for (auto s : sizes)
            for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(s) >> (8 * i)));
        for (auto f : flags) out.push_back(f);
        return out;
    }
    Bytes File() const { return Gzip(Content()); }
};

RawManifest Sample() {
    RawManifest m;
    m.names = {"a", "b", "c", std::string(200, 'n')};  // a 200-byte name has the two-byte prefix c8 01
    // Dependencies are positions in names: a needs b and c, b needs c, and the last two need
    // nothing.
    m.deps = {{1, 2}, {2}, {}, {}};
    // The last hash is in capitals on purpose, so that reading a manifest also covers upper-case
    // digits.
    m.hashes = {"0123456789abcdef0123456789abcdef", "ffffffffffffffffffffffffffffffff",
                "00000000000000000000000000000001", "ABCDEF0123456789ABCDEF0123456789"};
    // The second size does not fit in 32 bits and would come back wrong if a reader narrowed it.
    m.sizes = {10, 1ll << 40, 0, 7};
    m.flags = {1, 0, 1, 0};
    return m;
}

}  // namespace

TEST(Hash128, TextFormRoundTripsAndRejectsOtherTexts) {
    const auto h = Hash128::Compute(std::string_view("abc"));
    EXPECT_EQ(h.ToString().size(), 32u);
    EXPECT_EQ(Hash128::Parse(h.ToString()), h);
    // Both cases are accepted on input, but the text form is written in lower case.
    EXPECT_EQ(H("ABCDEF0123456789ABCDEF0123456789").ToString(), "abcdef0123456789abcdef0123456789");
    // In turn: empty, too short, 32 characters ending in a non-digit, and one character too many.
    for (const char* bad : {"", "0123", "0123456789abcdef0123456789abcdeg", "0123456789abcdef0123456789abcdef0"})
        EXPECT_FALSE(Hash128::Parse(bad)) << bad;
    // A default hash counts as invalid, which lets GetAssetBundleHash use it as the answer for an
    // unknown name.
    EXPECT_FALSE(Hash128{}.IsValid());
}

TEST(Manifest, ReadsAFileWrittenByHand) {
    CustomAssetBundleManifest m(Sample().File());
    ASSERT_EQ(m.LastError(), "");
    EXPECT_EQ(m.GetAllAssetBundles(), (std::vector<std::string>{"a", "b", "c", std::string(200, 'n')}));
    // Indexes 1 and 2 in the file come back as the names at those positions.
    EXPECT_EQ(*m.GetDirectDependencies("a"), (std::vector<std::string>{"b", "c"}));
    EXPECT_TRUE(m.GetDirectDependencies("c")->empty());
    EXPECT_EQ(m.GetAssetBundleHash("b"), H("ffffffffffffffffffffffffffffffff"));
    EXPECT_EQ(m.GetAssetBundleFileSize("b"), 1ll << 40);
    EXPECT_TRUE(m.GetAssetBundleByPlayformFlag("a"));
    EXPECT_FALSE(m.GetAssetBundleByPlayformFlag("b"));
    // The file name hash is not stored in the table. It is computed from the bundle name wrapped
    // in these literal characters.
    EXPECT_EQ(m.GetAssetBundleFileNameHash("a"), Hash128::Compute(std::string_view("_{a}_")));
    EXPECT_EQ(m.GetAssetBundleFileSize(std::string(200, 'n')), 7);
    // Lookups lower-case the query.
    EXPECT_EQ(m.GetInfo("A"), m.GetInfo("a"));
    // Unknown names answer with empty values.
    EXPECT_EQ(m.GetInfo("zz"), nullptr);
    // Null means that the bundle is unknown, unlike the non-null empty list for c, which is known
    // and has no dependencies. Callers have to check before dereferencing.
    EXPECT_EQ(m.GetDirectDependencies("zz"), nullptr);
    EXPECT_FALSE(m.GetAssetBundleHash("zz").IsValid());
    EXPECT_EQ(m.GetAssetBundleFileSize("zz"), 0);
    EXPECT_TRUE(m.GetAllDependencies("zz").empty());
}

TEST(Manifest, RoundTripKeepsTheTableAndItsOrder) {
    CustomAssetBundleManifest m;
    // common is named as a dependency before it is added. Add accepts this because names are
    // turned into indexes only when the table is written.
    ASSERT_TRUE(m.Add("ui/title", {"common"}, H("0123456789abcdef0123456789abcdef"), 123, true));
    ASSERT_TRUE(m.Add("common", {}, H("00000000000000000000000000000002"), 5, false));
    ASSERT_TRUE(m.Add("日本語", {"common", "ui/title"}, Hash128{}, 0, true));
    std::string error;
    // A second entry of the same name is refused and the first one stays as it was, which the
    // column comparison below confirms through its size 5.
    EXPECT_FALSE(m.Add("common", {}, Hash128{}, 0, false, &error));
    EXPECT_NE(error.find("already"), std::string::npos);

    CustomAssetBundleManifest back(m.ToBytes());
    ASSERT_EQ(back.LastError(), "");
    EXPECT_EQ(back.GetAllAssetBundles(), m.GetAllAssetBundles());
    for (const auto& name : m.GetAllAssetBundles()) {
        EXPECT_EQ(*back.GetDirectDependencies(name), *m.GetDirectDependencies(name)) << name;
        EXPECT_EQ(back.GetAssetBundleHash(name), m.GetAssetBundleHash(name));
        EXPECT_EQ(back.GetAssetBundleFileSize(name), m.GetAssetBundleFileSize(name));
        EXPECT_EQ(back.GetAssetBundleByPlayformFlag(name), m.GetAssetBundleByPlayformFlag(name));
    }
    EXPECT_NE(back.GetInfo("UI/Title"), nullptr);

    // The decompressed bytes are the columnar table.
    RawManifest raw;
    raw.names = {"ui/title", "common", "日本語"};
    // Indexes follow the order in which the dependencies were given, so {"common", "ui/title"}
    // becomes 1, 0 and is not sorted.
    raw.deps = {{1}, {}, {1, 0}};
    // An invalid hash is still written as 32 digits, all zero, so the column has no gaps.
    raw.hashes = {"0123456789abcdef0123456789abcdef", "00000000000000000000000000000002", "00000000000000000000000000000000"};
    raw.sizes = {123, 5, 0};
    raw.flags = {1, 0, 1};
    const Bytes written = m.ToBytes();
    // The comparison is made on decompressed bytes, because the same table may compress to
    // different gzip bytes.
    EXPECT_EQ(Gunzip(written.data(), written.size(), 1 << 20), raw.Content());
}

TEST(Manifest, EmptyTableIsValid) {
    RawManifest empty;
    // The content here is just the four-byte count of 0, with all other columns empty.
    CustomAssetBundleManifest m(empty.File());
    EXPECT_EQ(m.LastError(), "");
    EXPECT_TRUE(m.GetAllAssetBundles().empty());
}

TEST(Manifest, SaveWritesMinusOneForAMissingDependencyWhichLoadRejects) {
    TempDir dir;
    CustomAssetBundleManifest m;
    m.Add("a", {"gone"}, Hash128{}, 1, false);
    // Saving succeeds although "gone" was never added; the problem shows up only when the file is
    // loaded.
    ASSERT_TRUE(m.Save(dir.path() / "CustomLinuxManifest"));
    std::ifstream in(dir.path() / "CustomLinuxManifest", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Bytes content = Gunzip(file.data(), file.size(), 1 << 20);
    // N, "a", count 1, then the index -1.
    ASSERT_GE(content.size(), 14u);
    // The index starts at 4 bytes of count + 2 of name + 4 of dependency count = 10.
    EXPECT_EQ(Bytes(content.begin() + 10, content.begin() + 14), (Bytes{0xff, 0xff, 0xff, 0xff}));
    CustomAssetBundleManifest back;
    EXPECT_FALSE(back.Load(file));
    EXPECT_NE(back.LastError().find("dependency index -1"), std::string::npos) << back.LastError();
}

TEST(Manifest, AllDependenciesComeDependenciesFirstEachOnce) {
    CustomAssetBundleManifest m;
    m.Add("a", {"b", "c"}, Hash128{}, 0, false);
    m.Add("b", {"c"}, Hash128{}, 0, false);
    m.Add("c", {}, Hash128{}, 0, false);
    m.Add("top", {"left", "right"}, Hash128{}, 0, false);
    m.Add("left", {"base"}, Hash128{}, 0, false);
    m.Add("right", {"base"}, Hash128{}, 0, false);
    m.Add("base", {}, Hash128{}, 0, false);
    m.Add("x", {"y"}, Hash128{}, 0, false);
    m.Add("y", {"x"}, Hash128{}, 0, false);
    // a lists b first, but b itself needs c, so c comes out ahead of b. Loading in this order
    // means that a bundle's needs are met before it is opened.
    EXPECT_EQ(m.GetAllDependencies("a"), (std::vector<std::string>{"c", "b"}));
    EXPECT_EQ(m.GetAllDependencies("A"), (std::vector<std::string>{"c", "b"}));
    // base is reached through both left and right, and is listed once, at its first visit.
    EXPECT_EQ(m.GetAllDependencies("top"), (std::vector<std::string>{"base", "left", "right"}));
    // x and y need each other. The walk still ends, and the bundle asked about is left out of its
    // own result.
    EXPECT_EQ(m.GetAllDependencies("x"), (std::vector<std::string>{"y"}));
    EXPECT_TRUE(m.GetAllDependencies("c").empty());
}

// Every damaged manifest is refused with a message, and leaves the table empty.
TEST(Manifest, DamagedFilesAreRefused) {
    const Bytes good = Sample().File();
    struct Case {
        const char* what;
        Bytes file;
        const char* message;
    };
    std::vector<Case> cases;
    cases.push_back({"empty file", {}, "truncated"});
    cases.push_back({"not gzip", ToBytes("plain text, not compressed"), "damaged"});
    cases.push_back({"gzip cut short", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2)), "truncated"});
    // A gzip stream ends with a four-byte checksum and a four-byte length, so this cut removes
    // just the length.
    cases.push_back({"gzip without its trailer", Bytes(good.begin(), good.end() - 4), "truncated"});
    Bytes flipped = good;
    // XOR with 0x55 flips four bits, so the byte is sure to change whatever it held.
    flipped[flipped.size() / 2] ^= 0x55;
    cases.push_back({"a flipped byte", flipped, "gzip"});
    const Bytes content = Sample().Content();
    // From here on the table is damaged first and compressed afterwards. The gzip layer then
    // accepts the file and the checks on the table itself are reached.
    cases.push_back({"table cut in the flags", Gzip(Bytes(content.begin(), content.end() - 1)), "by-platform flag"});
    // Eight bytes hold the count of 4 and the names a and b, so two of the promised names are
    // absent.
    cases.push_back({"table cut in the names", Gzip(Bytes(content.begin(), content.begin() + 8)), "does not fit"});
    // Each edit starts from a new Sample, so a case has one fault and its message can be matched
    // to it.
    auto with = [](auto edit) {
        RawManifest m = Sample();
        edit(m);
        return m.File();
    };
    // With four names the valid indexes are 0 to 3, so 4 is the first one out of range.
    cases.push_back({"index past the end", with([](RawManifest& m) { m.deps[0][0] = 4; }), "dependency index 4"});
    cases.push_back({"negative index", with([](RawManifest& m) { m.deps[1][0] = -2; }), "dependency index -2"});
    cases.push_back({"short hash text", with([](RawManifest& m) { m.hashes[2] = "abc"; }), "hexadecimal"});
    cases.push_back({"hash text with a non-digit", with([](RawManifest& m) { m.hashes[0][5] = 'x'; }), "hexadecimal"});
    cases.push_back({"repeated name", with([](RawManifest& m) { m.names[2] = "a"; }), "appears twice"});
    cases.push_back({"flag neither 0 nor 1", with([](RawManifest& m) { m.flags[1] = 2; }), "not 0 or 1"});
    {
        RawManifest m;
        Bytes c = m.Content();
        c[0] = 0xff, c[1] = 0xff, c[2] = 0xff, c[3] = 0xff;  // N = -1
        cases.push_back({"negative count", Gzip(c), "bundle count -1"});
        // These bytes read as 2147483647, the largest int32. The count has to be judged against
        // the bytes that remain, before anything is sized from it.
        c[0] = 0xff, c[1] = 0xff, c[2] = 0xff, c[3] = 0x7f;  // N far beyond the data
        cases.push_back({"huge count", Gzip(c), "does not fit"});
    }
    {
        Bytes c = Sample().Content();
        // a's dependency count (the first int32 after the names) made huge
        const std::size_t countAt = 4 + 2 + 2 + 2 + 202;
        c[countAt] = 0xff, c[countAt + 1] = 0xff, c[countAt + 2] = 0xff, c[countAt + 3] = 0x7f;
        cases.push_back({"huge dependency count", Gzip(c), "dependency count"});
    }
    for (const auto& c : cases) {
        // Loading over a table that is already filled shows that a failed Load clears the old
        // entries too, rather than leaving stale ones behind.
        CustomAssetBundleManifest m(good);
        ASSERT_FALSE(m.GetAllAssetBundles().empty());
        std::string error;
        EXPECT_FALSE(m.Load(c.file, &error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(m.GetAllAssetBundles().empty()) << c.what;
        EXPECT_EQ(m.GetInfo("a"), nullptr) << c.what;
    }
    // Every truncation of the content is refused, none crashes.
    for (std::size_t n = 0; n < content.size(); ++n) {
        CustomAssetBundleManifest m;
        // The cut content is compressed again, so each length from 0 to one short of the whole
        // reaches the table reader.
        EXPECT_FALSE(m.Load(Gzip(Bytes(content.begin(), content.begin() + static_cast<long>(n))))) << n;
    }
}

TEST(BundleFile, RoundTripFindsEntriesWithoutRegardToCase) {
    const Bytes file = MakeBundle({{"Sound/SE/Crash.wav", "RIFF...."}, {"DataAsset/Game/A.json", "{}"}, {"Empty.bin", ""}});
    std::string error;
    auto archive = BundleArchive::Read(file, &error);
    ASSERT_TRUE(archive) << error;
    ASSERT_EQ(archive->entries().size(), 3u);
    // The name keeps the case it was written with; only the lookup ignores case.
    EXPECT_EQ(archive->entries()[0].name, "Sound/SE/Crash.wav");
    const auto* e = archive->Find("sound/se/CRASH.wav");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ToText(archive->EntryBytes(*e)), "RIFF....");
    // An empty file is a real entry of size 0, while a name that is not there gives null.
    EXPECT_EQ(archive->Find("Empty.bin")->size, 0u);
    EXPECT_EQ(archive->Find("nothing"), nullptr);
}

TEST(BundleFile, WriteRefusesBadAndRepeatedNames) {
    for (std::string bad : {"../escape.txt", "/abs.txt", "a/./b", "a\\b", "", "A.txt|a.txt"}) {
        std::vector<std::pair<std::string, Bytes>> files;
        // This text is a marker for a pair of files, not a name. The two differ only in case, and
        // Find could not tell them apart.
        if (bad == "A.txt|a.txt") {
            files = {{"A.txt", {}}, {"a.txt", {}}};
        } else {
            files = {{bad, {}}};
        }
        std::string error;
        EXPECT_FALSE(BundleArchive::Write(files, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

// Damaged bundle files: each is refused with a message naming what is wrong.
TEST(BundleFile, DamagedFilesAreRefused) {
    const Bytes good = MakeBundle({{"a.txt", "hello"}, {"b/c.json", "{\"x\":1}"}});
    // Offsets into good: magic 0-3, version 4-7, count 8-11, first row from 12: name "a.txt"
    // (1 + 5 bytes), offset at 18, size at 26.
    auto edited = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
        Bytes b = good;
        for (std::size_t i = 0; i < bytes.size(); ++i) b[at + i] = bytes[i];
        return b;
    };
    // "a.txt" and "b.txt", the second renamed to "A.txt" (its name starts at 12 + 6 + 16 + 1).
    Bytes twoNames = MakeBundle({{"a.txt", "x"}, {"b.txt", "y"}});
    // The name is patched in the finished file because Write itself refuses two names that differ
    // only in case.
    twoNames[35] = 'A';
    struct Case {
        const char* what;
        Bytes file;
        const char* message;
    };
    // Numbers are stored low byte first. The wrapping size is 2^64 - 1: added to an offset it
    // would give offset - 1, which looks as if it were inside the file, so a bounds check cannot
    // simply add the two. The climbing name has five characters like "a.txt", which keeps its
    // length byte right. The bad prefix has the continue bit set in all five bytes and so never
    // ends.
    const std::vector<Case> cases = {
        {"empty", {}, "unexpected end"},
        {"wrong magic", edited(0, {'Z'}), "QKAB"},
        {"other version", edited(4, {2}), "format version 2"},
        {"huge entry count", edited(8, {0xff, 0xff, 0xff, 0x0f}), "does not fit"},
        {"offset past the end", edited(18, {0xff, 0xff}), "outside the file"},
        {"offset inside the table", edited(18, {0x01, 0, 0, 0, 0, 0, 0, 0}), "outside the file"},
        {"size past the end", edited(26, {0xff}), "outside the file"},
        {"size that wraps around", edited(26, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}), "outside the file"},
        {"name climbing out", edited(13, {'.', '.', '/', 'x', 'y'}), "entry 0"},
        {"repeated name", twoNames, "appears twice"},
        {"bad length prefix", edited(12, {0xff, 0xff, 0xff, 0xff, 0xff}), "length"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(BundleArchive::Read(c.file, &error)) << c.what;
        // The message has two parts: a fixed opening that marks the file as unreadable, and the
        // particular reason checked next.
        EXPECT_NE(error.find("not a readable bundle"), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
    // Every truncation is refused.
    for (std::size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(BundleArchive::Read(Bytes(good.begin(), good.begin() + static_cast<long>(n)), nullptr)) << n;
}

TEST(Locations, CombineJoinsWithOneDelimiter) {
    struct Case {
        const char *url, *path, *expected;
    };
    // One delimiter results whether neither, one or both sides bring it. If either side is empty
    // the result is empty, not the other side alone.
    const Case cases[] = {
        {"base/", "/x", "base/x"}, {"base", "x", "base/x"}, {"base/", "x", "base/x"},
        {"base", "/x", "base/x"},  {"base", "", ""},        {"", "x", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(StringExtensions::UrlCombine(c.url, c.path), c.expected) << c.url << " + " << c.path;
    // PathCombine follows the same joining rule with a backslash, here on every platform.
    EXPECT_EQ(StringExtensions::PathCombine("a\\", "\\b"), "a\\b");
    EXPECT_EQ(StringExtensions::PathCombine("a", "b"), "a\\b");
}

class LocationsTest : public ::testing::Test {
protected:
    // These settings outlive a test, so they are put back here even when an assertion ends the
    // test early. Reset comes last to drop locations built from the test's values.
    void TearDown() override {
        AssetBundleConfig::Override(nullptr);
        AssetBundleConfig::SetAssetVersion("");
        AssetBundleUtil::SetCurrentPlatform(RuntimePlatform::LinuxPlayer);
        AssetBundleUtil::Reset();
    }
    void Use(LoadType type) {
        auto c = std::make_shared<AssetBundleConfig>();
        c->loadType = type;
        c->assetBundleFolderName = "ab";
        c->defaultServerAddress = "https://cdn.example.test/game/";
        c->defaultAssetVersion = "3";
        AssetBundleConfig::Override(c);
        // Locations are kept once built, so without this a test could still see those of the
        // previous configuration.
        AssetBundleUtil::Reset();
    }
};

TEST_F(LocationsTest, NetworkLocationsFollowServerFolderVersionAndPlatform) {
    Use(LoadType::Network);
    // Setting the platform after Use is early enough, because the location is built when it is
    // first asked for.
    AssetBundleUtil::SetCurrentPlatform(RuntimePlatform::Android);
    EXPECT_EQ(AssetBundleUtil::PlatformBaseUrl(), "https://cdn.example.test/game/ab/3/Android");
    EXPECT_EQ(AssetBundleUtil::ManifestUrl(), "https://cdn.example.test/game/ab/3/Android/CustomAndroidManifest");
    // The bundle name is lower-cased in the address, while the platform folder keeps its capitals.
    EXPECT_EQ(AssetBundleUtil::BundleUrl("UI/Title"), "https://cdn.example.test/game/ab/3/Android/ui/title");
    // Built once: a later run-time version does not move it until Reset.
    AssetBundleConfig::SetAssetVersion("4");
    EXPECT_EQ(AssetBundleUtil::PlatformBaseUrl(), "https://cdn.example.test/game/ab/3/Android");
    AssetBundleUtil::Reset();
    AssetBundleConfig::SetAssetVersion("4");
    // A server address set at run time takes the place of the configured one, just as version 4
    // takes the place of the default 3.
    AssetBundleUtil::SetResourceServerAddress("http://127.0.0.1:1/");
    EXPECT_EQ(AssetBundleUtil::PlatformBaseUrl(), "http://127.0.0.1:1/ab/4/Android");
}

TEST_F(LocationsTest, OtherLoadTypesAndPlatforms) {
    Use(LoadType::StreamingAssets);
    EXPECT_EQ(AssetBundleUtil::PlatformBaseUrl(), AssetBundleUtil::StreamingAssetsPath().string() + "/ab/3/Linux");
    Use(LoadType::ResourcesLoad);
    const auto url = AssetBundleUtil::PlatformBaseUrl().value_or("");
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(url.rfind("file://", 0), 0u) << url;
    EXPECT_EQ(url.find("Assets"), std::string::npos) << url;
    EXPECT_NE(url.find("/ab/3/Linux"), std::string::npos) << url;
    {
        // No configuration asset in the built-in resources: no location at all.
        TempDir emptyAssets;
        LogCapture log;
        Engine::Assets::SetRoot(emptyAssets.path());
        AssetBundleConfig::Override(nullptr);
        // Both the override and the instance already loaded have to go, so that the next request
        // looks in the empty folder.
        AssetBundleConfig::Drop();
        AssetBundleUtil::Reset();
        EXPECT_FALSE(AssetBundleUtil::PlatformBaseUrl());
        EXPECT_FALSE(AssetBundleUtil::ManifestUrl());
        EXPECT_TRUE(log.EngineHas("QK.AssetBundle.Config"));
        Engine::Assets::SetRoot({});
        // The failed state is dropped once more after the root is restored, so that the checks
        // below read the real asset.
        AssetBundleConfig::Drop();
    }
    // The game's own asset.
    AssetBundleUtil::Reset();
    ASSERT_NE(AssetBundleConfig::Instance(), nullptr);
    EXPECT_EQ(AssetBundleConfig::LoadType(), LoadType::Network);
    // These values come from the configuration shipped with the game, so editing that asset means
    // editing this line.
    EXPECT_EQ(AssetBundleUtil::ManifestUrl(), "http://127.0.0.1:8000/AssetBundles/1/Linux/CustomLinuxManifest");
    const std::pair<RuntimePlatform, const char*> folders[] = {
        {RuntimePlatform::OSXPlayer, "OSX"},   {RuntimePlatform::WindowsPlayer, "Windows"},
        {RuntimePlatform::IPhonePlayer, "iOS"}, {RuntimePlatform::Android, "Android"},
        {RuntimePlatform::WebGLPlayer, "WebGL"}, {RuntimePlatform::LinuxPlayer, "Linux"}};
    for (const auto& [p, name] : folders) EXPECT_EQ(AssetBundleUtil::PlatformFolderFor(p), name);
    // A platform without a folder gives no value instead of a guess.
    EXPECT_FALSE(AssetBundleUtil::PlatformFolderFor(RuntimePlatform::Other));
}

TEST(BundleCacheTest, KeepsOneIntactVersionPerLocation) {
    TempDir dir;
    // The cache lives below this folder, so the test works in a directory of its own.
    AssetBundleUtil::SetPersistentDataPath(dir.path());
    const Bytes v1 = ToBytes("version one"), v2 = ToBytes("version two");
    // The version of a file is the hash of its content, which is what lets the cache check bytes
    // against it.
    const Hash128 h1 = Hash128::Compute(v1), h2 = Hash128::Compute(v2);
    const std::string where = "http://127.0.0.1/ab/1/Linux/a";
    EXPECT_FALSE(BundleCache::IsCached(where, h1));
    ASSERT_TRUE(BundleCache::Store(where, h1, v1));
    EXPECT_TRUE(BundleCache::IsCached(where, h1));
    EXPECT_FALSE(BundleCache::IsCached(where, h2));
    EXPECT_FALSE(BundleCache::IsCached(where + "x", h1));
    // Bytes that are not the version's content are refused.
    EXPECT_FALSE(BundleCache::Store(where, h2, v1));
    // A new version replaces the old one.
    ASSERT_TRUE(BundleCache::Store(where, h2, v2));
    EXPECT_FALSE(BundleCache::IsCached(where, h1));
    EXPECT_EQ(BundleCache::Read(where, h2), v2);
    // A copy damaged on disk counts as absent and is removed.
    WriteFile(BundleCache::FileFor(where, h2), ToBytes("version tw0"));
    LogCapture log;
    std::string error;
    EXPECT_FALSE(BundleCache::Read(where, h2, &error));
    EXPECT_NE(error.find("damaged"), std::string::npos);
    EXPECT_FALSE(fs::exists(BundleCache::FileFor(where, h2)));
    // The setting is process-wide and must not keep pointing at a folder that is about to be
    // deleted.
    AssetBundleUtil::SetPersistentDataPath({});
}

// Assets of the engine's own kinds load from a bundle through their registered loaders; an
// unloaded bundle loads nothing more and removes what it unpacked.
TEST(BundleAssets, TheGamesSoundAndDataLoadFromABundle) {
    TempDir data;
    AssetBundleUtil::SetPersistentDataPath(data.path());
    // LoadAsset finds a loader by asset type, so AudioClip has to be registered before the first
    // clip is requested.
    Engine::Audio::RegisterAssetLoader();
    const fs::path assets = fs::path(TAXI_SOURCE_DIR) / "Assets";
    auto read = [&](const char* address) {
        std::ifstream in(assets / address, std::ios::binary);
        // A file that cannot be opened gives empty bytes here, and the failure appears later when
        // the asset is loaded.
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    std::string error;
    auto file = BundleArchive::Write({{"Sound/SE/GetOn.wav", read("Sound/SE/GetOn.wav")},
                                      {"Resources/QK.Basic.Config.json", read("Resources/QK.Basic.Config.json")}},
                                     &error);
    ASSERT_TRUE(file) << error;
    auto bundle = Bundle::FromBytes("sound", std::move(*file), &error);
    ASSERT_TRUE(bundle) << error;
    // The short name, without folder and extension, is enough to find the entry.
    auto clip = bundle->LoadAsset<Engine::AudioClip>("GetOn", &error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->name(), "GetOn");
    EXPECT_GT(clip->length(), 0.0f);
    // The full path in another case leads to the same object, so the clip is not loaded twice.
    EXPECT_EQ(bundle->LoadAsset<Engine::AudioClip>("sound/se/geton.wav"), clip);
    auto config = bundle->LoadAsset<Engine::JsonAsset>("QK.Basic.Config", &error);
    ASSERT_TRUE(config) << error;
    EXPECT_TRUE(config->json.is_object());
    // The entry exists but is not audio. Asking for the wrong type gives null and an error, not a
    // broken clip.
    EXPECT_EQ(bundle->LoadAsset<Engine::AudioClip>("QK.Basic.Config", &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(bundle->LoadAsset<Engine::AudioClip>("Nothing", &error), nullptr);
    EXPECT_NE(error.find("no asset named"), std::string::npos);

    const auto unpacked = data.path() / "AssetBundleCache" / ".unpacked";
    // Loading has unpacked files here. The check ensures that the emptiness seen after Unload is a
    // result of the removal.
    EXPECT_FALSE(fs::is_empty(unpacked));
    bundle->Unload(true);
    EXPECT_EQ(bundle->LoadAsset<Engine::AudioClip>("GetOn", &error), nullptr);
    EXPECT_NE(error.find("unloaded"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(unpacked));
    EXPECT_GT(clip->length(), 0.0f);  // holders keep what they hold
    AssetBundleUtil::SetPersistentDataPath({});
}
