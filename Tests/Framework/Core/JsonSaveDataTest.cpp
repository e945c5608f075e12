// The encrypted JSON save store against real preference files: the stored format (checked with
// OpenSSL), round trips, damaged values kept aside, failed saves and where the key text comes from.
#include "Framework/Core/JsonSaveData.h"

#include "Framework/Core/Base64.h"
#include "Framework/Core/Encrypter.h"
#include "Engine/Assets/Assets.h"
#include "Framework/Core/SaveStoreSettings.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace Sample {
// A small record: a text and a number, written in this order.
struct Record : QK::JsonSaveData<Record> {
    // SaveDataKey() is the Base64 form of this text, so a changed name makes the store look under
    // another key and find nothing. The same text also heads the logged load and save errors.
    static constexpr const char* kTypeFullName = "Sample.Store.Record";
    std::string name;
    std::int32_t count = 0;
    bool operator==(const Record&) const = default;
};

// ordered_json keeps members in insertion order. The format tests compare the decrypted bytes with
// a literal JSON text, so swapping name and count here would break them.
void to_json(nlohmann::ordered_json& j, const Record& r) {
    j = nlohmann::ordered_json{{"name", r.name}, {"count", r.count}};
}
// A missing member keeps its default. A member of the wrong type makes get() throw, which is how
// {"name":5} becomes a damaged value in the tests below.
void from_json(const nlohmann::ordered_json& j, Record& r) {
    if (!j.is_object()) throw std::runtime_error("not an object");
    if (j.contains("name")) r.name = j.at("name").get<std::string>();
    if (j.contains("count")) r.count = j.at("count").get<std::int32_t>();
}
}  // namespace Sample

namespace {
namespace fs = std::filesystem;
using Sample::Record;
using QK::Bytes;

// Just the first 16 bytes act as the AES-128 key. The tail is there to prove that: the format test
// decrypts with "0123456789abcdef" alone.
constexpr const char* kKeyText = "0123456789abcdefTAIL-IGNORED";

// Each test gets its own folder, key text and captured log. Prefs, the key provider and the log
// sink are shared by the process, so whatever SetUp installs has to be undone in TearDown.
class JsonSaveDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the XXXXXX in place, so it needs a writable string, and pattern holds
        // the real folder name afterwards.
        std::string pattern = (fs::temp_directory_path() / "store-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        Engine::Prefs::Instance().Open(folder_);
        // The provider reads keyText_ when it is called, not now, so a test can switch keys
        // halfway by assigning the member. It holds this, so it must be removed before the fixture
        // ends.
        QK::SaveStoreSettings::SetEncryptHashKeyProvider([this] { return keyText_; });
        previousSink_ = Engine::Log::SetSink([this](const Engine::LogLine& line) { lines_.push_back(line); });
    }
    void TearDown() override {
        // The installed sink writes into lines_, a member of this fixture, so the earlier sink has
        // to be back before the fixture is destroyed.
        Engine::Log::SetSink(std::move(previousSink_));
        QK::SaveStoreSettings::SetEncryptHashKeyProvider({});
        QK::SaveStoreSettings::SetResourcesFolder({});
        // Prefs outlives the test, so it is moved off the folder before that is deleted. The new
        // path lies inside folder_, so remove_all covers it too.
        Engine::Prefs::Instance().Open(folder_ / "closed");
        fs::remove_all(folder_);
    }
    std::string Stored() { return Engine::Prefs::Instance().GetString(Record::SaveDataKey()); }
    // Decrypts a stored value with OpenSSL alone: AES-128-CBC, no padding removal.
    Bytes OpenWithOpenSsl(const std::string& stored, std::string_view key16) {
        // The decoded value is a 16-byte IV followed by the ciphertext. The caller must pass a
        // value of at least 16 decoded bytes and a key of at least 16, since OpenSSL reads both
        // through bare pointers without a length.
        const Bytes all = QK::Base64::Decode(stored);
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key16.data()), all.data());
        // The text is filled up with zero bytes, not PKCS#7. With padding left on, the final step
        // would reject it or strip bytes the tests want to see.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        Bytes out(all.size());
        int n1 = 0, n2 = 0;
        EVP_DecryptUpdate(ctx, out.data(), &n1, all.data() + 16, int(all.size() - 16));
        EVP_DecryptFinal_ex(ctx, out.data() + n1, &n2);
        EVP_CIPHER_CTX_free(ctx);
        out.resize(size_t(n1 + n2));
        return out;
    }
    // Matches lines of level Error and no others; a test that expects a warning has to search
    // lines_ itself.
    bool Logged(const std::string& part) const {
        for (const auto& line : lines_) {
            if (line.level == Engine::LogLevel::Error && line.text.find(part) != std::string::npos) return true;
        }
        return false;
    }

    fs::path folder_;
    std::string keyText_ = kKeyText;
    std::vector<Engine::LogLine> lines_;
    Engine::Log::Sink previousSink_;
};

TEST_F(JsonSaveDataTest, FirstStartHasNothingAndLoadsDefaultsSilently) {
    EXPECT_EQ(Record::SaveDataKey(), QK::Base64::Encode(std::string_view("Sample.Store.Record")));
    EXPECT_FALSE(Record::IsExist());
    EXPECT_EQ(Record::Load(), Record{});
    // A missing value is a normal first start, so it must not be logged as a load error.
    EXPECT_TRUE(lines_.empty());
}

TEST_F(JsonSaveDataTest, StoredValueIsIvThenAes128CbcOfTheJsonWithZeroPadding) {
    Record record;
    record.name = "タクシー";
    record.count = 42;
    ASSERT_TRUE(record.Save());
    const std::string json = R"({"name":"タクシー","count":42})";
    const Bytes all = QK::Base64::Decode(Stored());
    // The JSON is 34 bytes long, as the four kana take 3 bytes each in UTF-8. (34 + 15) / 16 * 16
    // gives 48, so 64 bytes are stored with the IV.
    ASSERT_EQ(all.size(), 16 + (json.size() + 15) / 16 * 16);
    Bytes expected(json.begin(), json.end());
    expected.resize((json.size() + 15) / 16 * 16, 0);
    EXPECT_EQ(OpenWithOpenSsl(Stored(), "0123456789abcdef"), expected);

    // On disk, and readable by a fresh process.
    Engine::Prefs::Instance().Open(folder_);
    EXPECT_EQ(Record::Load(), record);
}

TEST_F(JsonSaveDataTest, AlignedJsonGetsNoPaddingBlock) {
    Record record;
    record.count = 7;
    // With an empty name and count 7 the JSON has 21 bytes, so 11 letters bring it to 32. The
    // stored value must then be 48 bytes; a scheme that always adds a padding block would give 64.
    for (record.name = ""; nlohmann::ordered_json(record).dump().size() % 16 != 0;) record.name += 'x';
    const size_t length = nlohmann::ordered_json(record).dump().size();
    ASSERT_TRUE(record.Save());
    EXPECT_EQ(QK::Base64::Decode(Stored()).size(), 16 + length);
    EXPECT_EQ(Record::Load(), record);
}

TEST_F(JsonSaveDataTest, TwoSavesOfTheSameRecordDifferButHaveTheSameLength) {
    Record record;
    record.name = "same";
    ASSERT_TRUE(record.Save());
    const std::string first = Stored();
    ASSERT_TRUE(record.Save());
    // Key and text are the same both times, so under CBC the values can differ just through the
    // IV. This shows that the second save picked another one.
    EXPECT_NE(Stored(), first);
    EXPECT_EQ(Stored().size(), first.size());
}

TEST_F(JsonSaveDataTest, AnUnreadableValueLoadsAsDefaultsAndIsKeptAside) {
    Record good;
    good.name = "progress";
    good.count = 5;
    // Seal encrypts with the current key, so the last two cases decrypt properly and fail later,
    // at parsing or in from_json.
    const auto sealedText = [](const std::string& text) { return QK::JsonSaveStore::Seal(text); };
    const std::pair<const char*, std::string> cases[] = {
        {"not Base64", "@@not base64@@"},
        {"shorter than the IV", QK::Base64::Encode(std::string_view("short"))},
        {"IV only", QK::Base64::Encode(Bytes(16, 1))},
        {"ciphertext not whole blocks", QK::Base64::Encode(Bytes(16 + 20, 1))},
        {"not JSON", sealedText("this is not json")},
        {"JSON of the wrong shape", sealedText(R"({"name":5})")},
    };
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(name);
        // Each case expects its value under the plain ".damaged" key. A copy left from the case
        // before would occupy that key, and a second damaged value does not replace the first.
        Engine::Prefs::Instance().DeleteAll();
        lines_.clear();
        Engine::Prefs::Instance().SetString(Record::SaveDataKey(), value);
        // IsExist reports that a value is present, not that it can be read. After the failed load
        // it turns false, because the value has moved to the side key.
        EXPECT_TRUE(Record::IsExist());

        EXPECT_EQ(Record::Load(), Record{});
        EXPECT_TRUE(Logged("Load Error: Sample.Store.Record: "));
        EXPECT_FALSE(Record::IsExist());
        const std::string side = Record::SaveDataKey() + ".damaged";
        EXPECT_EQ(Engine::Prefs::Instance().GetString(side), value);
        EXPECT_TRUE(Logged("kept under the key " + side));
    }
}

// The record stored on disk is damaged: the newest backup whose value reads takes its place, and the
// damaged file is kept aside instead of replacing that backup at the next save.
TEST_F(JsonSaveDataTest, ADamagedRecordOnDiskComesBackFromTheBackup) {
    // The second save turns the first into backup generation 1, so the file holds count 2 and the
    // backup count 1.
    for (int count : {1, 2}) {
        Record record;
        record.name = "progress";
        record.count = count;
        ASSERT_TRUE(record.Save());
    }
    const fs::path file = folder_ / "prefs.json";
    auto json = nlohmann::json::parse(std::ifstream(file));
    // The file stays valid JSON and just the sealed content is bad, so the damage shows when the
    // record is loaded. The temporary stream on the next line closes at the end of its statement,
    // before Open reads the file.
    json[Record::SaveDataKey()]["value"] = QK::JsonSaveStore::Seal("not json at all");
    std::ofstream(file, std::ios::trunc) << json.dump();

    Engine::Prefs::Instance().Open(folder_);
    const Record loaded = Record::Load();
    EXPECT_EQ(loaded.count, 1);
    EXPECT_TRUE(Logged("Load Error: Sample.Store.Record: "));
    EXPECT_TRUE(std::any_of(lines_.begin(), lines_.end(), [](const Engine::LogLine& line) {
        return line.level == Engine::LogLevel::Warning &&
               line.text.find("restored from backup generation 1") != std::string::npos;
    }));

    Record next = loaded;
    next.count = 3;
    ASSERT_TRUE(next.Save());
    auto backup = Engine::Prefs::Instance().StoredBackupString(Record::SaveDataKey(), 1);
    ASSERT_TRUE(backup);
    // Without setting the damaged file aside, this save would have rotated it into generation 1
    // and pushed out the good count 1.
    EXPECT_EQ(nlohmann::json::parse(QK::JsonSaveStore::Unseal(*backup))["count"], 1);
    bool keptAside = false;
    for (const auto& entry : fs::directory_iterator(folder_)) {
        // rfind with position 0 tests for a prefix, so the check does not depend on what follows
        // the dash.
        keptAside |= entry.path().filename().string().rfind("prefs.json.damaged-", 0) == 0;
    }
    EXPECT_TRUE(keptAside);
    // From here the rotation goes on as usual.
    next.count = 4;
    ASSERT_TRUE(next.Save());
    backup = Engine::Prefs::Instance().StoredBackupString(Record::SaveDataKey(), 1);
    ASSERT_TRUE(backup);
    EXPECT_EQ(nlohmann::json::parse(QK::JsonSaveStore::Unseal(*backup))["count"], 3);
}

TEST_F(JsonSaveDataTest, AValueReadWithAnotherKeyIsRecoverableWithTheRightOne) {
    Record record;
    record.name = "kept";
    ASSERT_TRUE(record.Save());
    const std::string original = Stored();

    // The first 16 bytes, "another key text", form a usable but wrong key. The store cannot tell
    // this from real damage, so the value is moved aside rather than dropped.
    keyText_ = "another key text, 16+ chars";
    EXPECT_EQ(Record::Load(), Record{});
    ASSERT_TRUE(Engine::Prefs::Instance().Save());
    // A second damaged value does not replace the first one.
    Engine::Prefs::Instance().SetString(Record::SaveDataKey(), "garbage");
    Record::Load();
    const auto damaged = QK::JsonSaveStore::DamagedKeys(Record::SaveDataKey());
    ASSERT_EQ(damaged.size(), 2u);

    Engine::Prefs::Instance().Save();
    Engine::Prefs::Instance().Open(folder_);  // as after a restart
    keyText_ = kKeyText;
    const std::string kept = Engine::Prefs::Instance().GetString(damaged[0]);
    EXPECT_EQ(kept, original);
    // Recovery is a plain copy of the kept text back under the main key, possible because the side
    // key holds the stored value unchanged.
    Engine::Prefs::Instance().SetString(Record::SaveDataKey(), kept);
    EXPECT_EQ(Record::Load(), record);
}

// Without usable key text (configuration missing or too short) nothing can be judged: the load
// reports the problem and returns defaults, but the stored value stays where it is, so the record
// is back as soon as the configuration is.
TEST_F(JsonSaveDataTest, AMissingKeyTextLeavesTheStoredValueInPlace) {
    // Compare the test above: a wrong key of full length moves the value aside, while a key text
    // under 16 characters must leave it alone and create no side key.
    Record record;
    record.name = "progress";
    record.count = 9;
    ASSERT_TRUE(record.Save());
    const std::string original = Stored();

    for (const char* unusable : {"", "too short"}) {
        SCOPED_TRACE(unusable);
        keyText_ = unusable;
        lines_.clear();
        EXPECT_EQ(Record::Load(), Record{});
        EXPECT_TRUE(Logged("Load Error: Sample.Store.Record: "));
        EXPECT_TRUE(Record::IsExist());
        EXPECT_EQ(Stored(), original);
        EXPECT_TRUE(QK::JsonSaveStore::DamagedKeys(Record::SaveDataKey()).empty());
    }
    ASSERT_TRUE(Engine::Prefs::Instance().Save());
    Engine::Prefs::Instance().Open(folder_);
    keyText_ = kKeyText;
    EXPECT_EQ(Record::Load(), record);
}

TEST_F(JsonSaveDataTest, AFailedSaveLeavesThePreviousValueAndStillFlushes) {
    Record record;
    record.name = "before";
    ASSERT_TRUE(record.Save());
    const std::string before = Stored();

    // Nine characters are too few for a key, so sealing fails before the stored value is touched.
    keyText_ = "too short";
    Engine::Prefs::Instance().SetInt("other", 3);  // pending change that the flush must write
    record.name = "after";
    EXPECT_FALSE(record.Save());
    EXPECT_TRUE(Logged("Save Error: Sample.Store.Record: "));
    EXPECT_EQ(Stored(), before);

    // Opening the folder again reads from disk. Finding "other" there shows that the failed record
    // save still wrote the pending preferences.
    Engine::Prefs::Instance().Open(folder_);
    EXPECT_EQ(Engine::Prefs::Instance().GetInt("other"), 3);
    EXPECT_EQ(Stored(), before);
    keyText_ = kKeyText;
    EXPECT_EQ(Record::Load().name, "before");
}

TEST_F(JsonSaveDataTest, DeleteRemovesTheValueOnDisk) {
    Record record;
    ASSERT_TRUE(record.Save());
    EXPECT_TRUE(Record::IsExist());
    record.Delete();
    // No Prefs save is called in between, so Delete itself has to reach the disk.
    Engine::Prefs::Instance().Open(folder_);
    EXPECT_FALSE(Record::IsExist());
}

TEST_F(JsonSaveDataTest, PeekReadsWithoutChangingTheStorage) {
    std::string error;
    EXPECT_FALSE(Record::Peek(&error));
    Engine::Prefs::Instance().SetString(Record::SaveDataKey(), "garbage");
    EXPECT_FALSE(Record::Peek(&error));
    EXPECT_FALSE(error.empty());
    // Unlike Load, Peek leaves an unreadable value under its key and reports the reason through
    // the pointer.
    EXPECT_EQ(Stored(), "garbage");
}

TEST_F(JsonSaveDataTest, KeyTextComesFromTheConfigurationAsset) {
    // An empty provider makes the key text come from the configuration asset in the resources
    // folder. That folder has no such file yet, so the first save must fail.
    QK::SaveStoreSettings::SetEncryptHashKeyProvider({});
    QK::SaveStoreSettings::SetResourcesFolder(folder_);
    Record record;
    record.name = "configured";
    EXPECT_FALSE(record.Save());
    EXPECT_TRUE(Logged("QK.Basic.Config.json not found"));

    std::ofstream(folder_ / "QK.Basic.Config.json") << R"({"isDebugMode": false, "encryptHashKey": "ConfiguredKey#16andMore"})";
    // The file appeared after the failed lookup. The folder is set again before the retry, so the
    // test does not claim that a late file is noticed by itself.
    QK::SaveStoreSettings::SetResourcesFolder(folder_);
    ASSERT_TRUE(record.Save());
    const std::string json = R"({"name":"configured","count":0})";
    Bytes expected(json.begin(), json.end());
    // The JSON has 31 bytes, so one zero byte fills it up to 32. The key is again the first 16
    // characters of the configured text.
    expected.resize(32, 0);
    EXPECT_EQ(OpenWithOpenSsl(Stored(), "ConfiguredKey#16"), expected);
}

TEST_F(JsonSaveDataTest, TheShippedConfigurationHoldsAUsableKey) {
    QK::SaveStoreSettings::SetEncryptHashKeyProvider({});
    QK::SaveStoreSettings::SetResourcesFolder(Engine::Assets::DefaultRoot() / "Resources");
    const std::string key = QK::SaveStoreSettings::EncryptHashKey();
    // With fewer than 16 characters every save would fail, as the tests with a short key show.
    EXPECT_GE(key.size(), 16u);
    Record record;
    record.count = 1;
    ASSERT_TRUE(record.Save());
    EXPECT_EQ(Record::Load(), record);
}

}  // namespace
