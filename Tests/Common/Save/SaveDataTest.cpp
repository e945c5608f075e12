// The game's save record through the real store and preference files: format, first start,
// clamps, damaged records and the end-of-run update with skin unlocking.
#include "Common/Save/SaveDataManager.h"

#include "Framework/Core/Base64.h"
#include "Framework/Core/SaveStoreSettings.h"

#include <gtest/gtest.h>

namespace {
namespace fs = std::filesystem;
using Mirth::Common::Save::RunResultHooks;
using Mirth::Common::Save::SaveDataManager;
using Mirth::Common::Save::SkinUnlockRow;
using Mirth::Common::Save::TaxiJsonSaveData;

// Each test gets its own temporary preference folder, a fixed key text, a default record in memory
// and a sink that collects log lines. The record in memory belongs to SaveDataManager and the
// stored one to the preference files. Tests change the first, save, and read the second back
// through Stored.
class SaveDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "save-test-XXXXXX").string();
        // mkdtemp writes the final name over the X characters in the given buffer, so the folder
        // path can be taken from pattern only afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        Engine::Prefs::Instance().Open(folder_);
        QK::SaveStoreSettings::SetEncryptHashKeyProvider([] { return std::string("SaveDataTestKey!0123"); });
        // SetSink hands back the sink it replaces, which is kept so that TearDown can restore it.
        previousSink_ = Engine::Log::SetSink([this](const Engine::LogLine& line) { lines_.push_back(line); });
        // The manager's record is static and would otherwise still hold the values of the test
        // before.
        SaveDataManager::SetSaveData(TaxiJsonSaveData::Default());
    }
    void TearDown() override {
        // The sink from SetUp appends to this fixture's list and must be gone before the fixture
        // is.
        Engine::Log::SetSink(std::move(previousSink_));
        QK::SaveStoreSettings::SetEncryptHashKeyProvider({});
        // Points the preferences away from the test's files before these are deleted. The new
        // folder lies inside the old one and is removed with it.
        Engine::Prefs::Instance().Open(folder_ / "closed");
        fs::remove_all(folder_);
    }
    // Reopening the same folder makes the preferences read their files again, so a value that was
    // only in memory would not be found. A missing record fails the test and yields an empty one,
    // so the caller can go on comparing.
    static TaxiJsonSaveData Stored() {
        Engine::Prefs::Instance().Open(Engine::Prefs::Instance().Folder());  // what a restart would read
        auto data = TaxiJsonSaveData::Peek();
        EXPECT_TRUE(data.has_value());
        return data.value_or(TaxiJsonSaveData{});
    }
    size_t Count(Engine::LogLevel level, const std::string& part) const {
        size_t n = 0;
        // Level and text must both match. The result is a bool, which adds 1 or 0.
        for (const auto& line : lines_) n += line.level == level && line.text.find(part) != std::string::npos;
        return n;
    }

    fs::path folder_;
    std::vector<Engine::LogLine> lines_;
    Engine::Log::Sink previousSink_;
};

TEST_F(SaveDataTest, KeyAndJsonFormOfTheRecord) {
    // The key is pinned as a literal, because a record stored under one key is not found under
    // another.
    EXPECT_EQ(TaxiJsonSaveData::SaveDataKey(), "TWlydGguQ29tbW9uLlNhdmUuVGF4aUpzb25TYXZlRGF0YQ==");
    // The ordered JSON type keeps the members in the order they were written, so the text can be
    // compared as a whole. The default record owns skin 1. The one without arguments has no lists
    // at all, written as null.
    EXPECT_EQ(nlohmann::ordered_json(TaxiJsonSaveData::Default()).dump(),
              R"({"Coin":0,"BestScore":0,"OwnedSkinIds":[1],"CurrentSkinId":1,"IsUnlockList":[1],"TotalScore":0,"TotalPlayCount":0})");
    EXPECT_EQ(nlohmann::ordered_json(TaxiJsonSaveData{}).dump(),
              R"({"Coin":0,"BestScore":0,"OwnedSkinIds":null,"CurrentSkinId":0,"IsUnlockList":null,"TotalScore":0,"TotalPlayCount":0})");
    ASSERT_TRUE(TaxiJsonSaveData::Default().Save());
    // 16 IV bytes + 114 JSON bytes padded to 128.
    EXPECT_EQ(Engine::Prefs::Instance().GetString(TaxiJsonSaveData::SaveDataKey()).size(), 192u);
}

TEST_F(SaveDataTest, FreshInstallStoresAndLoadsTheDefaultRecord) {
    SaveDataManager::Load();
    EXPECT_TRUE(TaxiJsonSaveData::IsExist());
    EXPECT_EQ(*SaveDataManager::SaveData(), TaxiJsonSaveData::Default());
    EXPECT_EQ(Stored(), TaxiJsonSaveData::Default());
    // A first start without a record is normal and must log nothing, unlike a damaged record.
    EXPECT_TRUE(lines_.empty());
}

TEST_F(SaveDataTest, EveryFieldRoundTrips) {
    TaxiJsonSaveData data;
    data.Coin = 123456;
    data.BestScore = 321;
    data.OwnedSkinIds = std::vector<std::int32_t>{1, 4, 9};
    data.CurrentSkinId = 4;
    data.IsUnlockList = std::vector<std::int32_t>{1, 9};
    data.TotalScore = 2000000000;
    // A negative count must come back with its sign.
    data.TotalPlayCount = -3;
    ASSERT_TRUE(data.Save());
    EXPECT_EQ(Stored(), data);

    TaxiJsonSaveData empty;  // lists absent stay absent
    ASSERT_TRUE(empty.Save());
    EXPECT_EQ(Stored(), empty);
}

TEST_F(SaveDataTest, RecordsOfTheWrongShapeAreUnreadable) {
    // Everything but Coin, and valid, so the first three cases can fail only because of the coin
    // value.
    const std::string whole =
        R"("BestScore":0,"OwnedSkinIds":[1],"CurrentSkinId":1,"IsUnlockList":[1],"TotalScore":0,"TotalPlayCount":0)";
    std::string longList = R"({"Coin":0,"BestScore":0,"OwnedSkinIds":[)";
    // Each entry is a valid number. The list is refused for its length alone.
    for (int i = 0; i < 1025; ++i) longList += (i ? ",1" : "1");
    longList += R"(],"CurrentSkinId":1,"IsUnlockList":[1],"TotalScore":0,"TotalPlayCount":0})";
    // The coin is text, then above the 32-bit maximum of 2147483647, then a fraction. After these
    // come a list with a text entry, a number in place of a list, an array in place of the record,
    // records with members missing, the overlong list, and arrays nested 100 deep.
    const std::string cases[] = {
        R"({"Coin":"12",)" + whole + "}", R"({"Coin":3000000000,)" + whole + "}", R"({"Coin":1.5,)" + whole + "}",
        R"({"Coin":0,"BestScore":0,"OwnedSkinIds":[1,"a"],"CurrentSkinId":1,"IsUnlockList":[1],"TotalScore":0,"TotalPlayCount":0})",
        R"({"Coin":0,"BestScore":0,"OwnedSkinIds":[1],"CurrentSkinId":1,"IsUnlockList":5,"TotalScore":0,"TotalPlayCount":0})",
        R"([1,2])",
        // Members missing: a value of another kind stored under the record's key.
        R"({"Coin":5,"Extra":true})", R"({"deviceId":"abc","userId":7})",
        longList,
        std::string(100, '[') + std::string(100, ']'),
    };
    for (const std::string& json : cases) {
        SCOPED_TRACE(json.substr(0, 80));
        // The text is sealed in the regular way, so decryption succeeds and the shape of the JSON
        // is the only reason left to refuse it.
        Engine::Prefs::Instance().SetString(TaxiJsonSaveData::SaveDataKey(), QK::JsonSaveStore::Seal(json));
        EXPECT_FALSE(TaxiJsonSaveData::Peek());
    }
    // Unknown members beside the whole record are ignored; null lists are the no-argument record's.
    Engine::Prefs::Instance().SetString(
        TaxiJsonSaveData::SaveDataKey(),
        QK::JsonSaveStore::Seal(
            R"({"Coin":5,"BestScore":0,"OwnedSkinIds":null,"CurrentSkinId":0,"IsUnlockList":null,"TotalScore":0,"TotalPlayCount":0,"Extra":true})"));
    TaxiJsonSaveData expected;
    expected.Coin = 5;
    EXPECT_EQ(TaxiJsonSaveData::Peek(), expected);
}

TEST_F(SaveDataTest, ADamagedRecordLoadsAsAUsableRecordAndStaysRecoverable) {
    TaxiJsonSaveData progress = TaxiJsonSaveData::Default();
    progress.Coin = 500;
    ASSERT_TRUE(progress.Save());
    std::string stored = Engine::Prefs::Instance().GetString(TaxiJsonSaveData::SaveDataKey());
    // The choice between A and B guarantees a change whatever stood there. Each character carries
    // 6 bits, so number 40 begins at byte 30, beyond the 16 IV bytes and within the first
    // encrypted block.
    stored[40] = stored[40] == 'A' ? 'B' : 'A';  // a flipped ciphertext character garbles a block
    Engine::Prefs::Instance().SetString(TaxiJsonSaveData::SaveDataKey(), stored);

    SaveDataManager::Load();
    // Loading reports the damage exactly once, with the type of the record in the message.
    EXPECT_EQ(Count(Engine::LogLevel::Error, "Load Error: Mirth.Common.Save.TaxiJsonSaveData: "), 1u);
    const TaxiJsonSaveData& data = *SaveDataManager::SaveData();
    EXPECT_EQ(data.Coin, 0);
    EXPECT_EQ(data.OwnedSkinIds, std::vector<std::int32_t>{1});
    EXPECT_EQ(data.IsUnlockList, std::vector<std::int32_t>{1});
    EXPECT_EQ(data.CurrentSkinId, 1);
    // The damaged text is moved and not overwritten with defaults: the record's own key is free
    // again, and the copy under the second key is unchanged, character for character.
    EXPECT_FALSE(TaxiJsonSaveData::IsExist());
    EXPECT_EQ(Engine::Prefs::Instance().GetString(TaxiJsonSaveData::SaveDataKey() + ".damaged"), stored);
}

// A build whose key text is missing must not cost the player the stored record: after a run in
// that build and a fixed build's next start the progress is still there.
TEST_F(SaveDataTest, ARunWithoutKeyTextKeepsTheStoredProgress) {
    TaxiJsonSaveData progress = TaxiJsonSaveData::Default();
    progress.Coin = 500;
    ASSERT_TRUE(progress.Save());

    QK::SaveStoreSettings::SetEncryptHashKeyProvider([] { return std::string(); });
    SaveDataManager::Load();
    std::vector<std::int32_t> unlocked;
    SaveDataManager::AddRunResult(12, 5, {}, unlocked);
    // The number of failed saves is left open, since both the load and the end of the run may try
    // to store.
    EXPECT_GE(Count(Engine::LogLevel::Error, "Save Error: Mirth.Common.Save.TaxiJsonSaveData: "), 1u);

    QK::SaveStoreSettings::SetEncryptHashKeyProvider([] { return std::string("SaveDataTestKey!0123"); });
    // Reopening the folder stands for the next start, so the manager loads from the files what the
    // earlier run left there.
    Engine::Prefs::Instance().Open(folder_);
    SaveDataManager::Load();
    // 500 and not 512: the 12 coins of the run are lost, but the failed saves did not touch the
    // stored record.
    EXPECT_EQ(SaveDataManager::SaveData()->Coin, 500);
}

TEST_F(SaveDataTest, SavingClampsCoinsAndBestScoreOnly) {
    // A reference to the manager's own record, so the changes below are what Save stores.
    TaxiJsonSaveData& data = *SaveDataManager::SaveData();
    data.Coin = 1000000;
    data.BestScore = 1000;
    data.TotalScore = 5000;
    ASSERT_TRUE(SaveDataManager::Save());
    EXPECT_EQ(Stored().Coin, 999999);
    EXPECT_EQ(Stored().BestScore, 999);
    // The total is far above the best-score limit of 999 and must pass through unchanged.
    EXPECT_EQ(Stored().TotalScore, 5000);
    data.Coin = -5;  // no lower bound
    ASSERT_TRUE(SaveDataManager::Save());
    EXPECT_EQ(Stored().Coin, -5);
}

TEST_F(SaveDataTest, ResetStoresTheDefaultRecord) {
    // A different value is stored first, so that Reset has something to replace in the files as
    // well as in memory.
    SaveDataManager::SaveData()->Coin = 77;
    SaveDataManager::Save();
    ASSERT_TRUE(SaveDataManager::Reset());
    EXPECT_EQ(Stored(), TaxiJsonSaveData::Default());
    EXPECT_EQ(*SaveDataManager::SaveData(), TaxiJsonSaveData::Default());
}

// ---------------------------------------------------------------------------------------------
// End of a run.
TEST_F(SaveDataTest, ARunAddsCoinsAndScores) {
    // The columns are the record before the run, what the run brought, and what must be stored
    // afterwards.
    struct Case {
        const char* name;
        std::int32_t coin, best, total;
        std::int32_t runCoin, runScore;
        std::int32_t wantCoin, wantBest, wantTotal;
    };
    // The coins reach 999989 + 20 = 1000009 and are stored as 999999. A score of 1000 is cut to
    // 999 as the best but counts in full towards the total. The last total would be 2147483700,
    // which is 53 more than 32 bits can hold, so it stops at the maximum instead of turning
    // negative.
    const Case cases[] = {
        {"first run", 0, 0, 0, 12, 5, 12, 5, 5},
        {"lower score keeps the best", 100, 9, 40, 3, 4, 103, 9, 44},
        {"coins capped on save", 999989, 0, 0, 20, 0, 999999, 0, 0},
        {"best capped on save", 0, 998, 0, 0, 1000, 0, 999, 1000},
        {"total saturates", 0, 0, 2147483600, 0, 100, 0, 100, 2147483647},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TaxiJsonSaveData start = TaxiJsonSaveData::Default();
        start.Coin = c.coin;
        start.BestScore = c.best;
        start.TotalScore = c.total;
        SaveDataManager::SetSaveData(start);
        std::vector<std::int32_t> unlocked;
        bool called = false;
        SaveDataManager::AddRunResult(c.runCoin, c.runScore, {}, unlocked, {}, [&] {
            called = true;
            EXPECT_EQ(Stored().Coin, c.wantCoin);  // stored before the callback runs
        });
        // The check inside the callback proves something only if the callback ran.
        EXPECT_TRUE(called);
        const TaxiJsonSaveData stored = Stored();
        EXPECT_EQ(stored.Coin, c.wantCoin);
        EXPECT_EQ(stored.BestScore, c.wantBest);
        EXPECT_EQ(stored.TotalScore, c.wantTotal);
        EXPECT_TRUE(unlocked.empty());
    }
}

TEST_F(SaveDataTest, SkinsUnlockByTotalScoreInTableOrderAndOnlyOnce) {
    // A row takes part only if its flag is true. Skin 2 meets its threshold of 0 but has the flag
    // off. Skin 7 stands before skin 3 although its threshold is higher, so table order can be
    // told from order by id or by score.
    const std::vector<SkinUnlockRow> master = {
        {1, false, "None", 0},           // starting skin
        {2, false, "TotalScore", 0},     // sold for coins: never unlocked here
        {7, true, "TotalScore", 60},
        {3, true, "TotalScore", 50},
        {4, true, "PlayCount", 1},
        {5, true, "TotalScore", 1000},
        {6, true, "None", 0},
    };
    std::vector<std::int32_t> events;
    std::vector<std::string> warnings;
    // The first hook receives the id of each unlocked skin, the second the text of each warning.
    RunResultHooks hooks{[&](std::int32_t id) { events.push_back(id); },
                         [&](const std::string& w) { warnings.push_back(w); }};
    SaveDataManager::SaveData()->TotalScore = 45;

    std::vector<std::int32_t> unlocked;
    SaveDataManager::AddRunResult(0, 4, master, unlocked, hooks);  // 49: nothing yet
    EXPECT_TRUE(unlocked.empty());
    // Skins 4 and 6 take part but have a condition other than the total score, so each run warns
    // once for either. Skin 1 has the same condition as 6, but its flag is off and it gives no
    // warning.
    EXPECT_EQ(warnings.size(), 2u);

    SaveDataManager::AddRunResult(0, 11, master, unlocked, hooks);  // 60: both 60 and 50, table order
    EXPECT_EQ(unlocked, (std::vector<std::int32_t>{7, 3}));
    EXPECT_EQ(events, (std::vector<std::int32_t>{7, 3}));
    EXPECT_EQ(warnings.size(), 4u);
    EXPECT_EQ(warnings.back(), "想定していないタイプが選択されました masterParam.UnlockCondition = None");
    // Warnings also follow table order. The second run added entries 2 and 3, first for skin 4 and
    // then for skin 6.
    EXPECT_EQ(warnings[2], "想定していないタイプが選択されました masterParam.UnlockCondition = PlayCount");
    TaxiJsonSaveData stored = Stored();
    // New skins are appended behind the starting skin, in the unlock list and the owned list
    // alike.
    EXPECT_EQ(stored.IsUnlockList, (std::vector<std::int32_t>{1, 7, 3}));
    EXPECT_EQ(stored.OwnedSkinIds, (std::vector<std::int32_t>{1, 7, 3}));

    unlocked.clear();
    // The total is now 61, still above both thresholds, but skins already in the list are neither
    // reported nor announced again.
    SaveDataManager::AddRunResult(0, 1, master, unlocked, hooks);
    EXPECT_TRUE(unlocked.empty());
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(SaveDataTest, AnUnlockAtExactlyTheThreshold) {
    const std::vector<SkinUnlockRow> master = {{3, true, "TotalScore", 50}};
    SaveDataManager::SaveData()->TotalScore = 45;
    std::vector<std::int32_t> unlocked;
    // 45 + 5 = 50 equals the threshold, so reaching it is enough. No hooks are passed, and the
    // unlock works without them.
    SaveDataManager::AddRunResult(0, 5, master, unlocked);
    EXPECT_EQ(unlocked, std::vector<std::int32_t>{3});
}

}  // namespace
