// The scene loader on scenes of recording controllers: when each scene is initialised and told
// its load has ended, what data it gets, the loading overlay and its dots, and the start-up
// objects.
#include <gtest/gtest.h>

#include <memory>

#include "Common/SceneManage/BaseScene.h"
#include "Common/SceneManage/LoadingView.h"
#include "Common/SceneManage/RuntimeInitializer.h"
#include "Common/SceneManage/SceneLoader.h"
#include "Common/SceneManage/SceneManageComponents.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Core/SceneManager.h"
#include "Engine/Core/Time.h"
#include "Engine/Templates/Templates.h"
#include "Engine/UI/Text.h"
#include "Engine/UI/UITemplates.h"
#include "Tests/Support/LogCapture.h"

namespace {

using namespace Mirth::Common::SceneManage;

// What every recording controller saw, by scene name (the controllers die with their scenes).
struct Record {
    int initializedAtFrame = -1;
    int loadEndedAtFrame = -1;
    SceneDataPtr data;
    bool hadData = false;
};
std::map<std::string, Record>& Records() {
    static std::map<std::string, Record> records;
    return records;
}

class RecordingScene : public BaseScene {
public:
    std::string name;
    // Frames the scene takes to initialise.
    int initFrames = 0;

protected:
    void Initialize(std::function<void()> done) override {
        Record& r = Records()[name];
        r.initializedAtFrame = static_cast<int>(Engine::Time::frameCount());
        r.data = SceneData();
        r.hadData = SceneData() != nullptr;
        if (initFrames == 0) {
            done();
            return;
        }
        Engine::Rx::AddTo(Engine::Rx::DelayFrame(this, initFrames).Subscribe([done](const Engine::Rx::Unit&) { done(); }), this);
    }
    void OnLoadEnded() override { Records()[name].loadEndedAtFrame = static_cast<int>(Engine::Time::frameCount()); }
};

class SceneLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        Records().clear();
        Engine::UI::RegisterUIComponents();
        RegisterSceneManageComponents();
        for (const char* name : {"Boot", "Title", "Game"}) {
            rt.scenes().RegisterScene(name, [name] {
                auto* s = Engine::GameObject::Create(std::string(name) + "Scene")->AddComponent<RecordingScene>();
                s->name = name;
                s->initFrames = std::string(name) == "Game" ? 2 : 0;
            });
        }
        rt.scenes().RegisterScene("Empty", [] { Engine::GameObject::Create("Nothing"); });
        rt.scenes().LoadSceneNow("Boot");
    }
    // A loader as the start-up list makes it: persistent, with its overlay.
    SceneLoader* MakeLoader(bool shouldLoading) {
        Engine::GameObject* root = Engine::GameObject::Create("Loader");
        root->DontDestroyOnLoad();
        Engine::GameObject* overlay = Engine::GameObject::Create("LoadingView", root->transform());
        auto* text = Engine::GameObject::Create("Dots", overlay->transform())->AddComponent<Engine::UI::Text>();
        auto* view = overlay->AddComponent<LoadingView>();
        view->loadingAnimationText = text;
        overlay->SetActive(false);
        // Fields are set before the loader's Awake, as a template does.
        auto* loader = new SceneLoader();
        loader->shouldLoading = shouldLoading;
        loader->loadingSceneList = {SceneName::Game};
        loader->loadingView = view;
        root->AddComponent(std::unique_ptr<Engine::Component>(loader));
        return loader;
    }
    int Frame() { return static_cast<int>(rt.clock().frameCount); }

    Engine::Runtime rt;
};

TEST_F(SceneLoaderTest, CreatingTheLoaderInitialisesTheActiveSceneThroughIt) {
    SceneLoader* loader = MakeLoader(false);
    EXPECT_EQ(loader->CurrentSceneName(), SceneName::Boot);
    rt.RunFrames(1);  // the reload of "Boot" at the end of this frame
    EXPECT_EQ(Records()["Boot"].initializedAtFrame, -1);
    rt.RunFrames(1);  // one frame after the load
    EXPECT_EQ(Records()["Boot"].initializedAtFrame, Frame());
    EXPECT_EQ(Records()["Boot"].loadEndedAtFrame, Frame());  // no overlay: at once
    EXPECT_FALSE(Records()["Boot"].hadData);
}

TEST_F(SceneLoaderTest, TheGameGetsItsStageAndTheTitleNothing) {
    SceneLoader* loader = MakeLoader(false);
    rt.RunFrames(3);
    loader->ChangeScene(SceneName::Game, std::make_shared<GameSceneData>(4));
    rt.RunFrames(5);
    ASSERT_TRUE(Records()["Game"].hadData);
    auto* data = dynamic_cast<const GameSceneData*>(Records()["Game"].data.get());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->StageID, 4);
    // The game scene takes two frames to initialise; its load ends when it reports back.
    EXPECT_EQ(Records()["Game"].loadEndedAtFrame - Records()["Game"].initializedAtFrame, 2);

    loader->ChangeScene(SceneName::Title);
    rt.RunFrames(3);
    EXPECT_EQ(rt.scenes().ActiveSceneName(), "Title");
    EXPECT_FALSE(Records()["Title"].hadData);
    EXPECT_EQ(loader->Back().SceneName, SceneName::Game);

    // Back to the previous scene with its data.
    Records().erase("Game");
    loader->BackScene();
    rt.RunFrames(5);
    data = dynamic_cast<const GameSceneData*>(Records()["Game"].data.get());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->StageID, 4);
}

TEST_F(SceneLoaderTest, TheOverlayCoversTheGameSceneForItsTimeAfterInitialisation) {
    SceneLoader* loader = MakeLoader(true);
    rt.RunFrames(3);
    LoadingView* view = loader->View();
    EXPECT_FALSE(view->IsShown());  // the boot is not in the list
    loader->ChangeScene(SceneName::Game);
    EXPECT_TRUE(view->IsShown());
    EXPECT_TRUE(loader->IsLoadSceneName() == false);  // still the boot scene until the load
    ASSERT_TRUE(rt.RunUntil([] { return Records()["Game"].initializedAtFrame >= 0; }, 10));
    EXPECT_TRUE(loader->IsLoadSceneName());
    const int initialised = Records()["Game"].initializedAtFrame + 2;
    ASSERT_TRUE(rt.RunUntil([] { return Records()["Game"].loadEndedAtFrame >= 0; }, 200));
    // 3 s at 30 frames a second after the scene reported back; hidden right before.
    EXPECT_EQ(Records()["Game"].loadEndedAtFrame - initialised, 90);
    EXPECT_FALSE(view->IsShown());
}

TEST_F(SceneLoaderTest, ASceneWithoutAControllerIsLoadedButNotInitialised) {
    SceneLoader* loader = MakeLoader(false);
    rt.RunFrames(3);
    TestSupport::LogCapture log;
    loader->ChangeScene(static_cast<SceneName>(1));  // the title, to have a scene to leave
    rt.RunFrames(3);
    rt.scenes().LoadScene("Empty");
    rt.RunFrames(3);
    EXPECT_EQ(rt.scenes().ActiveSceneName(), "Empty");
    EXPECT_FALSE(loader->IsLoadSceneName());
}

TEST(LoadingViewTest, TimedDotsTickEveryHalfSecondAndHideAtTheEnd) {
    Engine::Runtime rt;
    Engine::GameObject* overlay = Engine::GameObject::Create("LoadingView");
    auto* text = Engine::GameObject::Create("Dots", overlay->transform())->AddComponent<Engine::UI::Text>();
    auto* view = overlay->AddComponent<LoadingView>();
    view->loadingAnimationText = text;
    int fired = 0, completed = 0;
    view->ShowLoading(3.0f).Subscribe([&](const Engine::Rx::Unit&) { ++fired; }, [&] { ++completed; });
    std::string dots = text->text();
    // 15 frames a tick: 2, 3, 1, 2, 3, 1 dots at 0, 0.5, ... 2.5 s.
    for (int tick = 1; tick < 6; ++tick) {
        rt.RunFrames(15);
        dots += "|" + text->text();
    }
    EXPECT_EQ(dots, "..|...|.|..|...|.");
    EXPECT_TRUE(view->IsShown());
    EXPECT_EQ(fired, 0);
    rt.RunFrames(15);  // 3 s
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(view->IsShown());

    // Until the caller's load is done, and at least past tick 2.
    auto loaded = view->ShowLoadingWhileMinTime(2);
    loaded->OnNext(Engine::Rx::Unit{});
    rt.RunFrames(30);  // ticks 1 and 2
    EXPECT_TRUE(view->IsShown());
    rt.RunFrames(15);  // tick 3 passes the minimum
    EXPECT_FALSE(view->IsShown());
    view->ShowLoadingWhileMinTime(0);
    rt.RunFrames(60);
    EXPECT_TRUE(view->IsShown());  // nobody said the load was done
}

TEST(RuntimeInitializerTest, StartUpObjectsArriveAFrameLaterAndSurviveSceneLoads) {
    Engine::Runtime rt;
    Engine::UI::RegisterUIComponents();
    RegisterSceneManageComponents();
    rt.scenes().RegisterScene("Next", [] { Engine::GameObject::Create("SceneObject"); });
    Mirth::Common::InitializeObjectData data;
    data.InitializeObjectList = {"Templates/Common/SceneLoader", "Templates/Common/NoSuchObject"};
    TestSupport::LogCapture log;
    auto created = Mirth::Common::RuntimeInitializer::CreateObjects(data);
    ASSERT_EQ(created.size(), 1u);  // the missing one is logged and skipped
    EXPECT_FALSE(log.errors.empty());
    ASSERT_NE(SceneLoader::Instance(), nullptr);
    rt.scenes().LoadSceneNow("Next");
    EXPECT_NE(Engine::GameObject::Find("Mirth.Common.SceneManage.SceneLoader"), nullptr);
}

}  // namespace
