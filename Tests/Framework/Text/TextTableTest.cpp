// The text table through its configuration asset: look-ups by name and by enumeration member,
// the missing-table error, replacing the table, and the label component that fills a UI text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Runtime.h"
#include "Engine/UI/Text.h"
#include "Framework/Core/BasicConfig.h"
#include "Framework/Core/QKDebug.h"
#include "Framework/Text/TextConfig.h"
#include "Framework/Text/TextHelper.h"
#include "Framework/Text/TextManager.h"
#include "Tests/Engine/Assets/TempAssets.h"
#include "Tests/Support/LogCapture.h"

using QK::BasicConfig;
using QK::QKDebug;
using QK::Text::TextConfig;
using QK::Text::TextList;
using QK::Text::TextManager;

namespace {

// Numbered in table order, as the authoring tool writes them.
enum class Label { Title = 0, Start = 1, Shop = 2 };

// The table address carries no file extension: the tests store the table as
// "DataAsset/Text/Table.json", and this entry is what leads the first look-up to it.
constexpr const char* kConfig = R"({"localTextList": "DataAsset/Text/Table", "mainExcelName": "TextMaster",
                                    "excelPath": "Design/Text", "language": "ja"})";
// The indexer is out of table order on purpose: names map to positions, not to indexer order.
constexpr const char* kTable = R"({"textList": ["タクシー", "スタート", "ショップ"],
                                   "indexer": [{"name": "Shop", "index": 2}, {"name": "Title", "index": 0},
                                               {"name": "Start", "index": 1}, {"name": "Broken", "index": 7}]})";

// Builds a table in memory, so a test can hand SetTextData texts and positions without writing an
// asset. Both vectors are taken by value and moved into the list.
std::shared_ptr<TextList> MakeList(std::vector<std::string> texts, std::vector<QK::Text::TextData> indexer) {
    auto list = std::make_shared<TextList>();
    list->textList = std::move(texts);
    list->indexer = std::move(indexer);
    return list;
}

// TextManager's table, QKDebug's log and the BasicConfig override are static state that outlives a
// single test, which is why they are reset both before and after the body.
class TextTable : public ::testing::Test {
protected:
    void SetUp() override {
        auto debug = std::make_shared<BasicConfig>();
        debug->isDebugMode = true;  // QKDebug keeps lines only in debug builds
        BasicConfig::Override(debug);
        QKDebug::BasicLogObject().Clear();
        // Null makes TextManager forget its table, so the next Get takes one from the
        // configuration again. Without this a table kept from an earlier test would answer.
        TextManager::SetTextData(nullptr);
    }
    void TearDown() override {
        TextManager::SetTextData(nullptr);
        QKDebug::BasicLogObject().Clear();
        BasicConfig::Drop();
    }
    // Counts log lines that equal the missing-table error inside its red colour tag. The whole
    // line is compared, so a different message does not raise the count.
    int MissingTableErrors() const {
        int n = 0;
        for (const auto& line : QKDebug::BasicLogObject().Logs())
            if (line == std::string("<color=red>") + TextManager::NotFoundTextListError + "</color>") ++n;
        return n;
    }
    TestSupport::TempAssets assets;
};

// No table is set by hand, so the first Get has to go from the configuration to the table address
// and on to the table. "Start" then finds index 1 in the indexer and yields textList[1].
TEST_F(TextTable, LooksUpByNameAndByEnumerationMemberFromTheConfiguredTable) {
    assets.Write("Resources/QK.Text.Config.json", kConfig);
    assets.Write("DataAsset/Text/Table.json", kTable);
    EXPECT_EQ(TextManager::Get("Start"), "スタート");
    // "Shop" stands first in the indexer but carries index 2. Using its place in the indexer would
    // give "タクシー" instead.
    EXPECT_EQ(TextManager::Get("Shop"), "ショップ");
    EXPECT_EQ(TextManager::Get("NoSuchName"), "タクシー") << "an unknown name falls back to the first text";
    // The enumeration look-up takes the member's number as the position in textList and does not
    // go through the indexer names.
    EXPECT_EQ(TextManager::Get(Label::Shop), "ショップ") << "member 2 is the third text";
    EXPECT_EQ(TextManager::Get(Label::Title), "タクシー");
    // Falling back for an unknown name is not a missing table, so it must leave this count at
    // zero.
    EXPECT_EQ(MissingTableErrors(), 0);

    auto config = TextConfig::Find();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->MainExcelName(), "TextMaster");
    EXPECT_EQ(config->ExcelPath(), "Design/Text");
    EXPECT_EQ(config->Language(), "ja");
}

TEST_F(TextTable, TheFirstTableIsKeptAndSetTextDataReplacesItForBothLookUps) {
    assets.Write("Resources/QK.Text.Config.json", kConfig);
    assets.Write("DataAsset/Text/Table.json", kTable);
    // This look-up loads the table and stores it in TextManager; the checks after the
    // configuration changes depend on it having happened.
    EXPECT_EQ(TextManager::Get("Title"), "タクシー");
    // The configuration is read anew on every access, but the table taken from it is kept.
    assets.Write("Resources/QK.Text.Config.json", R"({"language": "en"})");
    EXPECT_EQ(TextConfig::Find()->Language(), "en");
    // The rewritten configuration names no table, so the next Get can succeed only from the table
    // kept earlier.
    EXPECT_FALSE(TextConfig::Find()->LocalTextList());
    EXPECT_EQ(TextManager::Get("Title"), "タクシー");

    // Three texts but two indexer entries make the look-ups differ for Shop: the member reads
    // position 2, while the name is not found and falls back to the first text, "Taxi".
    TextManager::SetTextData(MakeList({"Taxi", "Start", "Shop"}, {{"Start", 1}, {"Title", 0}}));
    EXPECT_EQ(TextManager::Get("Start"), "Start");
    EXPECT_EQ(TextManager::Get(Label::Shop), "Shop");
    EXPECT_EQ(TextManager::Get("Shop"), "Taxi") << "not in the new indexer";
}

TEST_F(TextTable, WithoutATableEveryLookUpReportsItAndYieldsTheEmptyText) {
    struct Case {
        const char* name;
        const char* config;  // null: no configuration asset at all
    };
    const Case cases[] = {
        {"no configuration asset", nullptr},
        {"configuration without a table", R"({"language": "ja"})"},
        {"table address that names nothing", R"({"localTextList": "DataAsset/Text/Missing"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so each case works with its own asset object and a
        // configuration written for one case is not carried over by it.
        TestSupport::TempAssets local;
        if (c.config) local.Write("Resources/QK.Text.Config.json", c.config);
        TextManager::SetTextData(nullptr);
        // Clearing per case keeps the expected count at 2; otherwise it would add up to 4 and 6
        // over the later cases.
        QKDebug::BasicLogObject().Clear();
        TestSupport::LogCapture quiet;  // the asset loader reports the missing address
        EXPECT_EQ(TextManager::Get("Title"), "");
        EXPECT_EQ(TextManager::Get(Label::Start), "");
        // One line for each of the two look-ups: a failed search for the table is not remembered
        // silently, so the second Get reports again.
        EXPECT_EQ(MissingTableErrors(), 2);
    }
}

TEST_F(TextTable, PositionsOutsideTheTableAreReportedInsteadOfRead) {
    // With two texts the valid positions are 0 and 1. The entries cover one index past the end and
    // one below zero, and the cast to Label below adds a member number past the end.
    TextManager::SetTextData(MakeList({"a", "b"}, {{"Far", 9}, {"Negative", -1}}));
    TestSupport::LogCapture log;
    // The name is known but its index is bad, so the result is the empty text and not the
    // first-text fallback of an unknown name.
    EXPECT_EQ(TextManager::Get("Far"), "");
    EXPECT_EQ(TextManager::Get("Negative"), "");
    EXPECT_EQ(TextManager::Get(static_cast<Label>(5)), "");
    // Asserted before errors[0] is read. These position errors arrive in the captured log, while
    // the missing-table error is counted in QKDebug's log.
    ASSERT_EQ(log.errors.size(), 3u);
    EXPECT_NE(log.errors[0].find("no text at 9"), std::string::npos) << log.errors[0];

    TextManager::SetTextData(MakeList({}, {}));
    EXPECT_EQ(TextManager::Get("Anything"), "") << "an empty table has no first text";
    EXPECT_EQ(MissingTableErrors(), 0) << "a table exists; only the position is wrong";
}

TEST_F(TextTable, TextHelperFillsTheTextOfItsObjectWhenCreated) {
    // The component types have to be registered before Instantiate meets their "type" strings in
    // the template.
    QK::Text::RegisterTextComponents();
    assets.Write("Resources/QK.Text.Config.json", kConfig);
    assets.Write("DataAsset/Text/Table.json", kTable);
    // Each child pairs a Text holding "placeholder" with a helper, so an untouched text can be
    // told from a filled one.
    assets.Write("Templates/Label.json", R"({"name": "Label", "children": [
        {"name": "Known", "components": [{"type": "Text", "text": "placeholder"},
                                          {"type": "QK.Text.TextHelper", "textName": "Shop"}]},
        {"name": "Unknown", "components": [{"type": "Text", "text": "placeholder"},
                                            {"type": "QK.Text.TextHelper", "textName": "Nope"}]},
        {"name": "Hidden", "active": false, "components": [{"type": "Text", "text": "placeholder"},
                                            {"type": "QK.Text.TextHelper", "textName": "Start"}]}]})");
    Engine::Runtime rt;
    std::string error;
    Engine::GameObject* root = Engine::Templates::Instantiate("Templates/Label", nullptr, &error);
    ASSERT_TRUE(root) << error;
    // Looks the child up anew on each call. The chain has no null checks, so the name must be that
    // of a child with a Text component.
    auto text = [&](const char* child) {
        return root->transform()->Find(child)->gameObject()->GetComponent<Engine::UI::Text>()->text();
    };
    EXPECT_EQ(text("Known"), "ショップ");
    EXPECT_EQ(text("Unknown"), "タクシー");
    EXPECT_EQ(text("Hidden"), "placeholder") << "an inactive object is created on its first activation";
    // No frame is run before the next check: activation itself has to create the helper and fill
    // the text.
    root->transform()->Find("Hidden")->gameObject()->SetActive(true);
    EXPECT_EQ(text("Hidden"), "スタート");
}

// Every "textName" of a TextHelper in the JSON below `node`.
void CollectTextNames(const nlohmann::json& node, std::vector<std::string>& out) {
    if (node.is_object()) {
        auto type = node.find("type");
        auto name = node.find("textName");
        // The is_string() test guards the get<std::string>() below, which throws on another JSON
        // type.
        if (type != node.end() && *type == QK::Text::TextHelper::TypeFullName && name != node.end() && name->is_string())
            out.push_back(name->get<std::string>());
    }
    // True for objects and arrays, so plain values end the recursion. A helper that was just
    // collected is still searched for nested ones.
    if (node.is_structured())
        for (const auto& child : node) CollectTextNames(child, out);
}

// The game's own table: every indexer entry names a text of the table, once, and every label of
// the game's templates names an entry.
TEST(GameTextTable, EveryNameIsUniqueInsideTheTableAndKnownToTheTemplates) {
    // There is no fixture and nothing is written here, so Find has to deliver the game's own
    // configuration.
    auto config = TextConfig::Find();
    ASSERT_TRUE(config);
    ASSERT_TRUE(config->LocalTextList());
    const TextList& list = *config->LocalTextList();
    // Text 0 is the fallback for unknown names, so a table without texts could not serve them.
    ASSERT_FALSE(list.textList.empty());
    std::set<std::string> names;
    for (const auto& entry : list.indexer) {
        // insert reports false in `second` when the name is already in the set, which is how a
        // duplicate shows up.
        EXPECT_TRUE(names.insert(entry.name).second) << "duplicate name " << entry.name;
        EXPECT_GE(entry.index, 0) << entry.name;
        // The size is cast to int to keep the comparison signed; as an unsigned number, -1 would
        // turn into a huge position.
        EXPECT_LT(entry.index, static_cast<int>(list.textList.size())) << entry.name;
    }
    std::vector<std::string> used;
    for (const auto& file : std::filesystem::recursive_directory_iterator(Engine::Assets::Root() / "Templates")) {
        if (file.path().extension() != ".json") continue;
        std::ifstream in(file.path());
        // The last argument switches exceptions off: bad JSON comes back as a discarded value, so
        // the assertion below can name the file.
        nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
        ASSERT_FALSE(json.is_discarded()) << file.path();
        CollectTextNames(json, used);
    }
    // Guards the loop below, which would pass without checking a thing if the walk had collected
    // no names.
    EXPECT_GE(used.size(), 20u) << "the panels and pop-ups take their texts from the table";
    // At run time an unknown name quietly shows the first text, so a misspelt label would be
    // noticed here rather than as an error.
    for (const auto& name : used) EXPECT_TRUE(names.count(name)) << "no text named " << name;
}

}  // namespace
