// Configuration assets by name with their fallbacks, the framework logger (debug builds only,
// colour mark-up), the log viewer's opening swipe and the GPU classification.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Engine/Assets/Assets.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Runtime.h"
#include "Framework/Core/BasicConfig.h"
#include "Framework/Core/LogViewer.h"
#include "Framework/Core/PerformanceChecker.h"
#include "Framework/Core/QKDebug.h"

namespace fs = std::filesystem;
using QK::BasicConfig;
using QK::QKDebug;
using QK::Spec;

namespace {

// Collects log lines for as long as it lives. The sink holds a pointer to this object, so it must
// not be copied or moved, and the destructor puts the earlier sink back before the collected lines
// are destroyed.
struct LogCapture {
    std::vector<Engine::LogLine> lines;
    Engine::Log::Sink previous;
    LogCapture() {
        // SetSink hands back the sink it replaces, which is kept for the destructor.
        previous = Engine::Log::SetSink([this](const Engine::LogLine& l) { lines.push_back(l); });
    }
    ~LogCapture() { Engine::Log::SetSink(previous); }
    // Counts lines, not occurrences, and looks only at errors, so a warning or an info line with
    // the same text does not add to the result.
    int Count(const std::string& part) const {
        int n = 0;
        for (auto& l : lines)
            if (l.level == Engine::LogLevel::Error && l.text.find(part) != std::string::npos) ++n;
        return n;
    }
};

// Installs a new configuration in which just the debug switch is set and the other fields keep
// their defaults, so no asset is needed.
void SetDebugBuild(bool on) {
    auto config = std::make_shared<BasicConfig>();
    config->isDebugMode = on;
    BasicConfig::Override(config);
}

// ---- configuration ----

class ConfigFetch : public ::testing::Test {
protected:
    // The process id keeps test processes that run side by side out of each other's directory, and
    // remove_all clears what an earlier run with the same id may have left. Drop is needed because
    // a configuration cached by a previous test would hide the new root.
    void SetUp() override {
        root = fs::temp_directory_path() / ("taxi-config-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "Resources");
        Engine::Assets::SetRoot(root);
        BasicConfig::Drop();
    }
    // The root and the cache are static and outlast the fixture, so both are reset. Later tests
    // would otherwise search a deleted directory or see this test's values.
    void TearDown() override {
        Engine::Assets::SetRoot({});
        BasicConfig::Drop();
        fs::remove_all(root);
    }
    // Replaces the whole file. The temporary stream closes at the end of the statement, so the
    // text is on disk before the next fetch.
    void Write(const std::string& text) { std::ofstream(root / "Resources/QK.Basic.Config.json") << text; }
    fs::path root;
};

TEST_F(ConfigFetch, ReadsTheNamedAssetAndCachesIt) {
    Write(R"({"isDebugMode": true, "buildNumber": "417", "encryptHashKey": "0123456789abcdefXYZ",
              "androidGpuList": [{"spec": "High", "gpuName": "Adreno", "modelNumber": 600}]})");
    auto config = BasicConfig::Find();
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->IsDebugMode());
    EXPECT_EQ(config->BuildNumber(), "417");
    EXPECT_EQ(config->EncryptHashKey(), "0123456789abcdefXYZ");
    ASSERT_EQ(config->AndroidGpuList().size(), 1u);
    EXPECT_EQ(config->AndroidGpuList()[0].spec, Spec::High);
    EXPECT_FALSE(config->IsProduction());  // a new asset's default
    Write(R"({"isDebugMode": false})");
    EXPECT_TRUE(BasicConfig::Instance().IsDebugMode());  // cached
    BasicConfig::Drop();
    EXPECT_FALSE(BasicConfig::Instance().IsDebugMode());  // fetched again once dropped
}

TEST_F(ConfigFetch, AnAssetThatYieldsNothingFallsBackToDebugOffAndSaysSoOnce) {
    struct Case {
        const char* name;
        const char* text;  // null: no file
        const char* expected;
    };
    // Expected is a part of the error that identifies the cause: the asset name for a missing
    // file, its path for text that does not parse, and the place of the field when a string stands
    // where a boolean belongs.
    const Case cases[] = {
        {"missing", nullptr, "QK.Basic.Config"},
        {"malformed", "{\"isDebugMode\": tru", "Resources/QK.Basic.Config"},
        {"wrong type", "{\"isDebugMode\": \"yes\"}", "$.isDebugMode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes both the cached result and the file of the previous case. For the first case
        // there is no file, which fs::remove reports as false without throwing.
        BasicConfig::Drop();
        fs::remove(root / "Resources/QK.Basic.Config.json");
        if (c.text) Write(c.text);
        // Created inside the loop, after the cache is dropped and before the first lookup, so each
        // case counts its own errors from zero.
        LogCapture log;
        EXPECT_FALSE(BasicConfig::Find());
        EXPECT_FALSE(BasicConfig::Instance().IsDebugMode());
        EXPECT_FALSE(QKDebug::IsActiveLog());
        EXPECT_EQ(BasicConfig::Instance().EncryptHashKey(), "");
        // Several lookups have run by now, yet the count must be 1: the failure is remembered and
        // not fetched and reported again on each access.
        EXPECT_EQ(log.Count(c.expected), 1);
        EXPECT_EQ(log.Count("could not be fetched"), 1);
        // The row would fit, since 650 is above 600, but without a fetched configuration the
        // answer is Low.
        EXPECT_EQ(QK::PerformanceChecker::CheckGpu("Adreno 650", {{Spec::High, "Adreno", 600}}), Spec::Low);
    }
}

// Reads through the default root and not a temporary one. Only a minimum key length and a
// non-empty GPU list are required, so the values themselves may change.
TEST(ShippedConfig, TheBasicConfigurationIsComplete) {
    Engine::Assets::SetRoot({});
    BasicConfig::Drop();
    auto config = BasicConfig::Find();
    ASSERT_TRUE(config);
    EXPECT_GE(config->EncryptHashKey().size(), 16u);
    EXPECT_FALSE(config->AndroidGpuList().empty());
    BasicConfig::Drop();
}

// ---- logger ----

class Logger : public ::testing::Test {
protected:
    // The basic log is one object shared by the tests, so its lines and keys must go, and the
    // override must be lifted, before the next test starts.
    void TearDown() override {
        QKDebug::BasicLogObject().Clear();
        BasicConfig::Override(nullptr);
    }
};

TEST_F(Logger, RecordsNothingAndMakesNoViewerWhileTheDebugSwitchIsOff) {
    Engine::Runtime rt;
    SetDebugBuild(false);
    QKDebug::Log("x");
    QKDebug::LogWarning("x");
    QKDebug::LogErrorFormat("{0}", 1);
    QKDebug::LogKey("k", "v");
    QKDebug::BasicLogObject().AddLine();
    // True asks for the log to be shown. With the switch on this would register it with a viewer,
    // but here neither a line nor a viewer may result.
    QKDebug shown("Shown", true);
    shown.AddLog("y");
    EXPECT_TRUE(QKDebug::BasicLogObject().Logs().empty());
    EXPECT_TRUE(QKDebug::BasicLogObject().KeyLogs().empty());
    EXPECT_TRUE(shown.Logs().empty());
    EXPECT_EQ(QK::LogViewer::Instance(), nullptr);
}

TEST_F(Logger, WrapsWarningsAndErrorsInColourMarkUp) {
    SetDebugBuild(true);
    QKDebug::Log("plain");
    QKDebug::LogWarning("a");
    QKDebug::LogError("b");
    QKDebug::LogFormat("{0}/{1}", "x", 2.5);
    // The placeholder's number picks the argument, not its position, so "{1}{0}" with 1 and 2
    // gives "21". The colour is wrapped around the finished text.
    QKDebug::LogWarningFormat("{1}{0}", 1, 2);
    QKDebug::LogErrorFormat("{0}-{1}", 1, 2);
    QKDebug::BasicLogObject().AddLine();
    const std::deque<std::string> expected = {"plain",
                                              "<color=yellow>a</color>",
                                              "<color=red>b</color>",
                                              "x/2.5",
                                              "<color=yellow>21</color>",
                                              "<color=red>1-2</color>",
                                              std::string(57, '-')};
    EXPECT_EQ(QKDebug::BasicLogObject().Logs(), expected);
}

TEST_F(Logger, KeysAreOverwrittenAndTheReportListsKeysThenLines) {
    SetDebugBuild(true);
    QKDebug& basic = QKDebug::BasicLogObject();
    // A section without content leaves out its rule as well, so an empty log reports only its
    // name.
    EXPECT_EQ(basic.Output(), "LogName: BasicLog\n");
    QKDebug::LogKey("k", "1");
    QKDebug::LogKey("speed", "13");
    QKDebug::LogKey("k", "2");
    ASSERT_EQ(basic.KeyLogs().size(), 2u);
    const std::string rule(57, '=');
    // Writing "k" again replaces the value, so there are two keys and not three. Each key line
    // ends with a line break, while the log lines further down are joined without a final one.
    EXPECT_EQ(basic.Output(), "LogName: BasicLog\n" + rule + "\nk: 2\nspeed: 13\n");
    QKDebug::Log("one");
    QKDebug::Log("two");
    EXPECT_EQ(basic.LogString(), "one\ntwo");
    EXPECT_EQ(basic.Output(), "LogName: BasicLog\n" + rule + "\nk: 2\nspeed: 13\n" + rule + "\none\ntwo");
    SetDebugBuild(false);
    basic.Clear();  // works whatever the switch
    EXPECT_EQ(basic.Output(), "LogName: BasicLog\n");
}

TEST_F(Logger, TheEngineLogSinkAlsoRecordsEngineLinesAndKeepsThePreviousSink) {
    SetDebugBuild(true);
    std::vector<std::string> seen;
    // This sink must be set before InstallEngineLogSink, which passes lines on to the sink it
    // finds. In the reverse order this one would replace the logger's sink and the log would stay
    // empty.
    auto original = Engine::Log::SetSink([&](const Engine::LogLine& l) { seen.push_back(l.text); });
    QKDebug::InstallEngineLogSink();
    Engine::Log::Info("i");
    Engine::Log::Warning("w");
    Engine::Log::Error("e");
    // Must happen before the test ends, because the sink refers to the local vector seen.
    Engine::Log::SetSink(original);
    EXPECT_EQ(seen, (std::vector<std::string>{"i", "w", "e"}));
    const std::deque<std::string> expected = {"i", "<color=yellow>w</color>", "<color=red>e</color>"};
    EXPECT_EQ(QKDebug::BasicLogObject().Logs(), expected);
}

TEST(CompositeFormatTest, NumberedPlaceholdersAndEscapes) {
    EXPECT_EQ(QK::Format("{0}-{1}", 1, 2), "1-2");
    // The doubled braces are read first as literal ones: "{{" gives "{", "{0}" gives "a", and "}}"
    // gives "}".
    EXPECT_EQ(QK::Format("{{{0}}}", "a"), "{a}");
    // The same argument may be used twice, and the float prints as "0.1" without rounding digits.
    // The argument no placeholder asks for is ignored.
    EXPECT_EQ(QK::Format("{0} {0} {2}", 0.1f, true), "0.1 0.1 {2}");  // a missing argument stays visible
    EXPECT_EQ(QK::Format("speed : {0}", 13.0f), "speed : 13");
}

// ---- viewer ----

TEST_F(Logger, AShownLogRegistersWithTheViewerInDebugBuilds) {
    Engine::Runtime rt;
    SetDebugBuild(true);
    {
        // The inner block ends the lives of both logs before the last check, which relies on their
        // leaving the viewer's list.
        QKDebug net("NetworkLog", true);
        QKDebug hidden("Hidden", false);
        auto* viewer = QK::LogViewer::Instance();
        ASSERT_NE(viewer, nullptr);
        ASSERT_EQ(viewer->DebugList().size(), 1u);
        EXPECT_EQ(viewer->DebugList()[0], &net);
        viewer->Add(&QKDebug::BasicLogObject());
        EXPECT_EQ(viewer->ShowLog(), &QKDebug::BasicLogObject());  // the basic log is shown first

        net.AddLog("sent");
        // The index follows the order of registration: 0 is NetworkLog, and the basic log added
        // afterwards is 1.
        viewer->PressLogButton(0);
        auto layout = viewer->BuildLayout(750, 1334);
        ASSERT_EQ(layout.logButtons.size(), 2u);
        EXPECT_EQ(layout.logButtons[0].label, "NetworkLog");
        // Buttons are 80 high and stacked from the top, so the second starts at y = 80.
        EXPECT_EQ(layout.logButtons[1].rect, (Engine::Rect{0, 80, 150, 80}));
        EXPECT_EQ(layout.report, net.Output());
        // The button keeps 2 pixels from the right and bottom edges: 670 + 78 = 748 of 750, and
        // 1294 + 38 = 1332 of 1334.
        EXPECT_EQ(layout.closeButton, (Engine::Rect{670, 1294, 78, 38}));
        // Clears the log on display, which is net since its button was pressed.
        viewer->PressResetButton();
        EXPECT_TRUE(net.Logs().empty());
    }
    // A log that goes away leaves the viewer.
    EXPECT_EQ(QK::LogViewer::Instance()->DebugList().size(), 1u);
}

TEST(LogViewerGesture, OpensOnlyForOnePressFromTheLeftEdgeToTheRightEdge) {
    using P = QK::LogViewer::PointerSample;
    struct Case {
        const char* name;
        std::vector<P> frames;
        bool opens;
    };
    // At a width of 750 the press has to touch x below 100 and then x above 650: 99 and 651 open
    // the viewer, 100 and 650 do not. A release in between forgets the left edge, so reaching 700
    // with a new press is not enough.
    const Case cases[] = {
        {"left to right", {{true, false, 50}, {true, false, 400}, {true, false, 660}}, true},
        {"starts at 150", {{true, false, 150}, {true, false, 400}, {true, false, 700}}, false},
        {"released on the way", {{true, false, 50}, {true, false, 400}, {false, true, 400}, {true, false, 700}}, false},
        {"edge pixels do not count", {{true, false, 100}, {true, false, 650}}, false},
        {"just inside both edges", {{true, false, 99}, {true, false, 651}}, true},
        {"not held", {{false, false, 50}, {false, false, 700}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::Runtime rt;
        auto* viewer = Engine::GameObject::Create("viewer")->AddComponent<QK::LogViewer>();
        for (const P& p : c.frames) viewer->StepGesture(p, 750);
        EXPECT_EQ(viewer->IsShowLog(), c.opens);
        // Closing also clears the remembered left edge, so the next opening needs the whole swipe
        // again.
        viewer->PressCloseButton();
        EXPECT_FALSE(viewer->IsShowLog());
        EXPECT_FALSE(viewer->IsLeftOver());
    }
}

TEST(LogViewerGesture, UpdateReadsTheInstalledPointerEveryFrame) {
    Engine::Runtime rt;
    auto* viewer = Engine::GameObject::Create("viewer")->AddComponent<QK::LogViewer>();
    QK::LogViewer::PointerSample pointer{true, false, 20};
    // The source reads the local pointer by reference, so changing pointer.x below moves it for
    // the next frame. It must be removed before the test ends, or later frames would read a dead
    // variable.
    QK::LogViewer::SetPointerSource([&] { return pointer; });
    rt.RunFrames(1);
    EXPECT_TRUE(viewer->IsLeftOver());
    pointer.x = static_cast<float>(Engine::Screen::width()) - 10;
    rt.RunFrames(1);
    EXPECT_TRUE(viewer->IsShowLog());
    QK::LogViewer::SetPointerSource(nullptr);
}

// ---- GPU ----

TEST(PerformanceCheckerTest, HighestSpecWhoseNameAndModelMatch) {
    // Without a configuration the answer would be Low for any table, as in the fallback test, so
    // an empty one is installed to make the results depend on the rows.
    BasicConfig::Override(std::make_shared<BasicConfig>());
    struct Case {
        const char* device;
        std::vector<QK::GpuData> table;
        Spec expected;
    };
    // A row matches when the device name begins with its gpuName and the number that follows is at
    // least its modelNumber: 640 passes 600 but not 700. The best matching spec wins whatever the
    // row order. "Xyz" without a number matches nothing, even with a minimum of 0, and "Mali-G76
    // MP10" is judged by 76, not by 10.
    const Case cases[] = {
        {"Xyz 640", {{Spec::High, "Xyz", 600}, {Spec::Medium, "X", 500}}, Spec::High},
        {"Xyz 640", {{Spec::High, "Xyz", 700}, {Spec::Medium, "X", 500}}, Spec::Medium},
        {"Xyz", {{Spec::Medium, "A", 1}, {Spec::High, "Xyz", 0}}, Spec::Low},
        {"Xyz 640", {{Spec::High, "Xyz", 600}, {Spec::Low, "Xyz Pro", 0}, {Spec::Medium, "Xyz", 0}}, Spec::High},
        {"Abc Xyz 640", {{Spec::High, "Xyz", 1}}, Spec::Low},      // the name is a prefix
        {"Mali-G76 MP10", {{Spec::High, "Mali-G", 76}}, Spec::High},
        {"Xyz 99999999999", {{Spec::High, "Xyz", 1}}, Spec::Low},  // too big for 32 bits
        {"Xyz 640", {{Spec::High, "(", 1}, {Spec::Medium, "Xyz", 1}}, Spec::Medium},  // a broken pattern is skipped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        EXPECT_EQ(QK::PerformanceChecker::CheckGpu(c.device, c.table), c.expected);
    }
    auto config = std::make_shared<BasicConfig>();
    config->androidGpuList = {{Spec::Medium, "Adreno", 500}};
    BasicConfig::Override(config);
    // Other text may stand between the name and the number: "Adreno" matches, "(TM)" is passed
    // over, and 618 is above 500. The device name is static like the override, so both are reset
    // below.
    QK::PerformanceChecker::SetGraphicsDeviceName("Adreno (TM) 618");
    EXPECT_EQ(QK::PerformanceChecker::GetSpec(), Spec::Medium);
    QK::PerformanceChecker::SetGraphicsDeviceName("");
    BasicConfig::Override(nullptr);
}

}  // namespace
