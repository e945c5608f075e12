// taxi-save as a real program on a temporary data folder: round trip through the store, and bad
// input that must leave the stored record untouched.
#include "Common/Save/SaveDataManager.h"
#include "Tests/Support/ToolRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace {
namespace fs = std::filesystem;
using Mirth::Common::Save::TaxiJsonSaveData;

// A missing file reads as an empty string, so comparisons with earlier contents fail instead of
// throwing.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

using Mirth::Testing::ToolRun;

// Gives each test a temporary folder of its own, removed afterwards. data_ is only a path inside
// it: SetUp does not create the folder, so a test starts with nothing stored and can check whether
// the tool created it.
class TaxiSaveTool : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "taxi-save-test-XXXXXX").string();
        // mkdtemp overwrites the XXXXXX in place with a unique suffix, so it needs a writable
        // buffer, and root_ is taken from the pattern only after the call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        data_ = root_ / "data";
    }
    void TearDown() override { fs::remove_all(root_); }

    // `env` is an optional NAME=VALUE set for the tool only.
    ToolRun Tool(const std::vector<std::string>& args, bool withDataDir = true, const std::string& env = {}) {
        // The two extra strings are pieces of shell text, hence the single quotes around values.
        // Passing withDataDir as false lets a test place --data-dir among the arguments itself.
        return Mirth::Testing::RunTool(TAXI_SAVE_BIN, args, env.empty() ? std::string() : "env '" + env + "' ",
                                       withDataDir ? " --data-dir '" + data_.string() + "'" : std::string());
    }
    // The temporary stream is closed at the end of the statement, so the text is on file before a
    // tool is started to read it.
    void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

    fs::path root_;
    fs::path data_;
};

// A record that import accepts: the skin in use, 3, is among the owned ones, and the values are
// distinctive enough to recognise when read back.
const char* kEdited = R"({"Coin": 4321, "BestScore": 17, "OwnedSkinIds": [1, 3], "CurrentSkinId": 3,
  "IsUnlockList": [1], "TotalScore": 250, "TotalPlayCount": 2})";

// Follows one record through the four commands, each a separate process, so what passes between
// them goes through the data folder or a JSON file.
TEST_F(TaxiSaveTool, ResetShowExportImportRoundTrip) {
    EXPECT_EQ(Tool({"show"}).exitCode, 1);  // nothing stored yet
    ASSERT_EQ(Tool({"reset"}).exitCode, 0);
    ToolRun shown = Tool({"show"});
    ASSERT_EQ(shown.exitCode, 0) << shown.out;
    EXPECT_EQ(nlohmann::ordered_json::parse(shown.out), nlohmann::ordered_json(TaxiJsonSaveData::Default()));

    ASSERT_EQ(Tool({"export", (root_ / "save.json").string()}).exitCode, 0);
    // Parsing and dumping again drops differences in whitespace, while ordered_json keeps the
    // order of members, so that order is compared too.
    EXPECT_EQ(nlohmann::ordered_json::parse(ReadFile(root_ / "save.json")).dump(),
              nlohmann::ordered_json(TaxiJsonSaveData::Default()).dump());

    Write(root_ / "edited.json", kEdited);
    ToolRun imported = Tool({"import", (root_ / "edited.json").string()});
    ASSERT_EQ(imported.exitCode, 0) << imported.out;

    // The game, with the shipped configuration, reads what the tool stored.
    Engine::Prefs::Instance().Open(data_);
    auto data = TaxiJsonSaveData::Peek();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->Coin, 4321);
    EXPECT_EQ(data->CurrentSkinId, 3);
    EXPECT_EQ(data->TotalScore, 250);
    EXPECT_EQ(data->OwnedSkinIds, (std::vector<std::int32_t>{1, 3}));
}

// A wrong command line must exit with 2, not the 1 used for failed work, and print the usage text.
TEST_F(TaxiSaveTool, UsageErrorsExitWithTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {}, {"frobnicate"}, {"export"}, {"import"}, {"show", "extra"}, {"--bogus", "show"},
    };
    for (const auto& args : cases) {
        // The empty argument list has no first word to show, so it gets a label of its own.
        SCOPED_TRACE(args.empty() ? std::string("(none)") : args[0]);
        ToolRun run = Tool(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.out.find("usage: taxi-save"), std::string::npos);
    }
    // With the fixture's own --data-dir left off, the option is the last word and has no value.
    EXPECT_EQ(Tool({"show", "--data-dir"}, false).exitCode, 2);
    // None of the calls above may get as far as creating the data folder.
    EXPECT_FALSE(fs::exists(data_));
}

// Stores a good record first, then checks after each refused import that prefs.json is still the
// same byte for byte.
TEST_F(TaxiSaveTool, BadImportsFailAndLeaveTheRecordUntouched) {
    ASSERT_EQ(Tool({"reset"}).exitCode, 0);
    const std::string before = ReadFile(data_ / "prefs.json");
    // The cases with a full record break one rule each and keep the other members valid, so a
    // refusal points at that rule. For example, skin 2 is in use while only skin 1 is owned. The
    // nested case is well-formed JSON, 10000 arrays deep, which could exhaust the stack of a
    // reader that recurses without a limit.
    const std::pair<const char*, std::string> cases[] = {
        {"not JSON", "{\"Coin\": 1,"},
        {"not an object", "[1]"},
        {"wrong type", R"({"Coin": "many", "BestScore": 0, "OwnedSkinIds": [1], "CurrentSkinId": 1, "IsUnlockList": [1], "TotalScore": 0, "TotalPlayCount": 0})"},
        {"missing member", R"({"Coin": 1})"},
        {"misspelt member", R"({"Coins": 1, "Coin": 1, "BestScore": 0, "OwnedSkinIds": [1], "CurrentSkinId": 1, "IsUnlockList": [1], "TotalScore": 0, "TotalPlayCount": 0})"},
        {"over the coin cap", R"({"Coin": 1000000, "BestScore": 0, "OwnedSkinIds": [1], "CurrentSkinId": 1, "IsUnlockList": [1], "TotalScore": 0, "TotalPlayCount": 0})"},
        {"skin in use not owned", R"({"Coin": 1, "BestScore": 0, "OwnedSkinIds": [1], "CurrentSkinId": 2, "IsUnlockList": [1], "TotalScore": 0, "TotalPlayCount": 0})"},
        {"negative coins", R"({"Coin": -5, "BestScore": 0, "OwnedSkinIds": [1], "CurrentSkinId": 1, "IsUnlockList": [1], "TotalScore": 0, "TotalPlayCount": 0})"},
        {"negative total score", R"({"Coin": 1, "BestScore": 0, "OwnedSkinIds": [1], "CurrentSkinId": 1, "IsUnlockList": [1], "TotalScore": -1, "TotalPlayCount": 0})"},
        {"negative skin id", R"({"Coin": 1, "BestScore": 0, "OwnedSkinIds": [1, -3], "CurrentSkinId": 1, "IsUnlockList": [1], "TotalScore": 0, "TotalPlayCount": 0})"},
        {"unknown skin id", R"({"Coin": 1, "BestScore": 0, "OwnedSkinIds": [1, 99], "CurrentSkinId": 1, "IsUnlockList": [1], "TotalScore": 0, "TotalPlayCount": 0})"},
        {"null member", R"({"Coin": 1, "BestScore": 0, "OwnedSkinIds": null, "CurrentSkinId": 1, "IsUnlockList": [1], "TotalScore": 0, "TotalPlayCount": 0})"},
        {"nested deeper than a record", std::string(10000, '[') + std::string(10000, ']')},
        {"a list of thousands of ids", [] {
             // One id and 5000 more make 5001, all of them the known skin 1, so no single entry is
             // at fault.
             std::string ids = "1";
             for (int i = 0; i < 5000; ++i) ids += ",1";
             return R"({"Coin": 1, "BestScore": 0, "OwnedSkinIds": [)" + ids +
                    R"(], "CurrentSkinId": 1, "IsUnlockList": [1], "TotalScore": 0, "TotalPlayCount": 0})";
         }()},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        Write(root_ / "bad.json", text);
        ToolRun run = Tool({"import", (root_ / "bad.json").string()});
        EXPECT_EQ(run.exitCode, 1) << run.out;
        EXPECT_NE(run.out.find("the stored record is unchanged"), std::string::npos) << run.out;
        // Compared inside the loop so that the trace names the case that changed the file.
        EXPECT_EQ(ReadFile(data_ / "prefs.json"), before);
    }
    // Not regular files: a device would never end, a folder is not a record.
    for (const std::string& path : {std::string("/dev/zero"), root_.string(), (root_ / "no-such-file.json").string()}) {
        SCOPED_TRACE(path);
        ToolRun run = Tool({"import", path});
        EXPECT_EQ(run.exitCode, 1) << run.out;
        EXPECT_NE(run.out.find("cannot read"), std::string::npos) << run.out;
    }
    EXPECT_EQ(ReadFile(data_ / "prefs.json"), before);
}

// Imports running at once take turns on the data folder: each one that reports success stored a
// whole record, and the record left behind is one of theirs.
TEST_F(TaxiSaveTool, ParallelImportsEachSucceedAndLeaveOneWholeRecord) {
    // Puts a record in place first, so the imports compete to replace existing data.
    ASSERT_EQ(Tool({"reset"}).exitCode, 0);
    constexpr int kWriters = 8;
    // The script starts the imports in the background and collects their process ids, so that they
    // overlap in time.
    std::string script = "pids=''\n";
    for (int i = 0; i < kWriters; ++i) {
        const fs::path file = root_ / ("import-" + std::to_string(i) + ".json");
        // Each writer has its own coin count, from 100 for the first to 107 for the last, so the
        // surviving record can be matched to the range of writers.
        Write(file, R"({"Coin": )" + std::to_string(100 + i) +
                        R"(, "BestScore": 0, "OwnedSkinIds": [1], "CurrentSkinId": 1, "IsUnlockList": [1], "TotalScore": 0, "TotalPlayCount": 0})");
        script += std::string("'") + TAXI_SAVE_BIN + "' import '" + file.string() + "' --data-dir '" + data_.string() +
                  "' >/dev/null 2>&1 & pids=\"$pids $!\"\n";
    }
    // Waiting for each id separately yields that import's own exit status; a bare wait would
    // return 0 even if some had failed. The script exits with the number of failures, so 0 means
    // that all eight succeeded.
    script += "failed=0; for p in $pids; do wait $p || failed=$((failed+1)); done; exit $failed";
    Write(root_ / "imports.sh", script);
    EXPECT_EQ(std::system(("bash '" + (root_ / "imports.sh").string() + "'").c_str()), 0);

    Engine::Prefs::Instance().Open(data_);
    auto stored = TaxiJsonSaveData::Peek();
    ASSERT_TRUE(stored);
    EXPECT_GE(stored->Coin, 100);
    EXPECT_LT(stored->Coin, 100 + kWriters);
    for (const auto& entry : fs::directory_iterator(data_)) {
        // A name containing .tmp would be a half-finished write left behind in the data folder.
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

TEST_F(TaxiSaveTool, AnUnreadableRecordIsReportedAndKept) {
    ASSERT_EQ(Tool({"reset"}).exitCode, 0);
    Engine::Prefs::Instance().Open(data_);
    // Writes plain text where the encoded record belongs, and Save puts it on disk so that the
    // tool's own process meets it.
    Engine::Prefs::Instance().SetString(TaxiJsonSaveData::SaveDataKey(), "garbage");
    ASSERT_TRUE(Engine::Prefs::Instance().Save());
    const std::string before = ReadFile(data_ / "prefs.json");

    ToolRun shown = Tool({"show"});
    EXPECT_EQ(shown.exitCode, 1);
    EXPECT_NE(shown.out.find("cannot be read"), std::string::npos) << shown.out;
    EXPECT_EQ(Tool({"export", (root_ / "out.json").string()}).exitCode, 1);
    // A failed export must not leave a file that could be taken for a saved record.
    EXPECT_FALSE(fs::exists(root_ / "out.json"));
    // Show and export only report the trouble; the unreadable value stays where it was.
    EXPECT_EQ(ReadFile(data_ / "prefs.json"), before);

    // Importing over it keeps the unreadable value under the side key.
    Write(root_ / "edited.json", kEdited);
    ASSERT_EQ(Tool({"import", (root_ / "edited.json").string()}).exitCode, 0);
    // The import ran in another process, so the preferences are opened again to pick up what it
    // wrote.
    Engine::Prefs::Instance().Open(data_);
    EXPECT_EQ(Engine::Prefs::Instance().GetString(TaxiJsonSaveData::SaveDataKey() + ".damaged"), "garbage");
}

// A tool built against a configuration without usable key text cannot judge the stored record;
// an import then fails and leaves the record exactly as it was (not moved aside, not deleted).
TEST_F(TaxiSaveTool, AnImportWithoutKeyTextLeavesTheStoredRecord) {
    // Stores a good record under the normal configuration first, giving the later import something
    // it could harm.
    Write(root_ / "edited.json", kEdited);
    ASSERT_EQ(Tool({"import", (root_ / "edited.json").string()}).exitCode, 0);
    const std::string before = ReadFile(data_ / "prefs.json");

    fs::create_directories(root_ / "assets" / "Resources");
    Write(root_ / "assets" / "Resources" / "QK.Basic.Config.json", R"({"encryptHashKey": "short"})");
    // The file to import is a valid default record, so the refusal comes from the replaced
    // configuration and not from the content.
    Write(root_ / "start.json", nlohmann::ordered_json(TaxiJsonSaveData::Default()).dump());
    ToolRun run = Tool({"import", (root_ / "start.json").string()}, true, "TAXI_ASSETS_DIR=" + (root_ / "assets").string());
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_EQ(ReadFile(data_ / "prefs.json"), before);

    // Back under the normal configuration the record still reads as 4321 coins, so it is intact in
    // meaning as well as in bytes.
    ToolRun shown = Tool({"show"});
    ASSERT_EQ(shown.exitCode, 0) << shown.out;
    EXPECT_EQ(nlohmann::ordered_json::parse(shown.out)["Coin"], 4321);
}

}  // namespace
