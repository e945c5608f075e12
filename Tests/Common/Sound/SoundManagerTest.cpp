// The sound manager on the null audio backend: the shipped clips, the volume rules, the pool of
// 16 effect sources, stopping and resuming music, loading on demand and the clip cache.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Common/Asset/AddressableAssetManager.h"
#include "Common/Asset/AssetPath.h"
#include "Common/Sound/SoundManager.h"
#include "Common/Sound/UISelectableSoundHelper.h"
#include "Engine/Assets/Assets.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Templates/Templates.h"
#include "Engine/UI/Button.h"
#include "Engine/UI/UITemplates.h"
#include "Framework/Core/BasicConfig.h"
#include "Framework/Core/QKDebug.h"

namespace fs = std::filesystem;
using Mirth::Common::Sound::SoundManager;

namespace {

// Each test gets its own runtime and its own sound manager, and drives them frame by frame: a
// request for a clip that is not cached starts a load, and the next RunFrames(1) delivers it. The
// two query helpers look at the effect sources, so what the music source does never shows in their
// answers. The manager pointer is raw and belongs to the runtime's side, so it must not be used
// once TearDown has reset the runtime.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The null backend still moves playback along with the frames: later tests wait for a clip
        // to end and read a music position of 12.5 s.
        Engine::Audio::UseNullBackend();
        // The asset root is shared by the whole process, and one test below points it at a
        // temporary folder. Setting it here and again in TearDown keeps that from reaching another
        // test.
        Engine::Assets::SetRoot({});
        rt = std::make_unique<Engine::Runtime>();
        // This comes after the runtime, because the manager's game object is created inside the
        // current one.
        manager = SoundManager::CreateInstance();
    }
    void TearDown() override {
        rt.reset();
        Engine::Assets::SetRoot({});
    }
    // Loads clips and waits for them (loads complete in the next frame).
    void Preload(std::initializer_list<SoundSE> list) {
        // All loads are requested before the frame runs, so a single frame is enough however many
        // clips are listed. The ASSERT below needs a function that returns void, which is why this
        // helper reports nothing to its caller.
        for (SoundSE se : list) manager->LoadSE(se);
        rt->RunFrames(1);
        for (SoundSE se : list) ASSERT_TRUE(manager->IsLoaded(se));
    }
    // Returns the first effect source, in pool order, that is playing a clip of that name, or
    // null. The clip is tested before its name is read because a stopped source holds no clip.
    // With several copies playing, only the lowest one is found, so tests that look at a new sound
    // stop the old ones first.
    Engine::AudioSource* SourcePlaying(const std::string& name) const {
        for (auto* s : manager->SeSourceList())
            if (s->isPlaying() && s->clip() && s->clip()->name() == name) return s;
        return nullptr;
    }
    // Counts copies, not distinct clips: the same effect playing on two sources counts as 2.
    int CountPlaying() const {
        int n = 0;
        for (auto* s : manager->SeSourceList()) n += s->isPlaying() ? 1 : 0;
        return n;
    }
    std::unique_ptr<Engine::Runtime> rt;
    SoundManager* manager = nullptr;
};

TEST_F(SoundTest, IsOnePersistentInstanceWithSixteenEffectSourcesAndALoopingMusicSource) {
    EXPECT_EQ(SoundManager::Instance(), manager);
    EXPECT_TRUE(manager->gameObject()->IsPersistent());
    // The object is named after the full type name, as the scene loader's is, so it can be found
    // by that name.
    EXPECT_EQ(manager->gameObject()->name(), "Mirth.Common.Sound.SoundManager");
    // The pool tests below rely on this number: index 15 is the last source.
    EXPECT_EQ(manager->SeSourceList().size(), 16u);
    ASSERT_NE(manager->BgmSource(), nullptr);
    EXPECT_TRUE(manager->BgmSource()->loop());
}

// Every name of the tables has a clip whose own name is its asset name, of a length that suits it.
TEST_F(SoundTest, EveryNameInTheTablesHasAShippedClip) {
    // The loop casts 0 to SoundSECount - 1 back to the enum, so the enumerators must run from 0
    // without gaps.
    for (int i = 0; i < SoundSECount; ++i) {
        const std::string& name = SoundManager::AssetName(static_cast<SoundSE>(i));
        SCOPED_TRACE(name);
        std::string error;
        // Loads straight from the assets, past the manager and its cache, so a failure here points
        // to a missing or unreadable clip and not to the manager's logic.
        auto clip = Engine::AudioClip::Load(Mirth::Common::Asset::AssetPath::Sound::SE(name), &error);
        ASSERT_TRUE(clip) << error;
        EXPECT_EQ(clip->name(), name);
        EXPECT_EQ(clip->frequency(), 22050);
        EXPECT_EQ(clip->channels(), 1);
        // The siren is the one long effect, at least 4 s; every other entry has to stay within 2
        // s.
        if (static_cast<SoundSE>(i) == SoundSE::PatrolCar)
            EXPECT_GE(clip->length(), 4.0f);
        else
            EXPECT_LE(clip->length(), 2.0f);
    }
    // These effects are not part of the SoundSE table: their asset name is the text of the
    // enumerator itself, given by ToString.
    for (CommonSE se : {CommonSE::SE_SYS_CANCEL, CommonSE::SE_SYS_TAP, CommonSE::SE_SYS_TELOP_PIRON, CommonSE::SE_SYS_DECIDE}) {
        auto clip = Engine::AudioClip::Load(Mirth::Common::Asset::AssetPath::Sound::SE(ToString(se)));
        ASSERT_TRUE(clip) << ToString(se);
        EXPECT_LT(clip->length(), 2.0f);
    }
    auto music = Engine::AudioClip::Load("Sound/BGM/" + SoundManager::AssetName(SoundBGM::ManiBgm));
    ASSERT_TRUE(music);
    EXPECT_GE(music->length(), 20.0f);
    EXPECT_LE(music->length(), 40.0f);
    // An enumerator and its asset name may differ completely, so two pairs are pinned here. The
    // loop above would not notice two entries whose clips had been swapped.
    EXPECT_EQ(SoundManager::AssetName(SoundSE::Register), "register");
    EXPECT_EQ(SoundManager::AssetName(SoundSE::TaxiRun), "audiostock_451344");
}

// Example from the table: master 0.5, effects 0.8, music 0.6 and factor 0.5 give 0.5 * 0.8 * 0.5 =
// 0.2 for the effect and 0.5 * 0.6 * 0.5 = 0.15 for the music. A factor of -1 leaves the product
// at 0.4 and 0.3, while a factor of 0 is a real factor and silences both. Mute gives 0 whatever
// the rest says.
TEST_F(SoundTest, VolumeIsKindTimesMasterTimesTheFactorAndMinusOneMeansNoFactor) {
    struct Case {
        float master, se, bgm;
        bool mute;
        float vol;
        float expectedSe, expectedBgm;
    };
    const Case cases[] = {
        {1, 1, 1, false, -1, 1, 1},
        {1, 1, 1, false, 0.56234133f, 0.56234133f, 0.56234133f},
        {1, 1, 1, true, -1, 0, 0},
        {0.5f, 0.8f, 0.6f, false, -1, 0.4f, 0.3f},
        {0.5f, 0.8f, 0.6f, false, 0.5f, 0.2f, 0.15f},
        {1, 1, 1, false, 0, 0, 0},
    };
    // With both clips cached, the play calls in the loop start at once and the volumes can be read
    // without running a frame.
    Preload({SoundSE::Decide});
    manager->LoadBgm(SoundBGM::ManiBgm);
    rt->RunFrames(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "master " << c.master << " vol " << c.vol << " mute " << c.mute);
        // Without this, SourcePlaying would find the copy from the previous case, which still has
        // the old volume.
        manager->StopSE();
        // The order here is master, music, effects, mute, while Case lists effects before music.
        // The cases with 0.8 and 0.6 would fail if the two were mixed up.
        manager->soundVolume = {c.master, c.bgm, c.se, c.mute};
        manager->PlaySE(SoundSE::Decide, false, c.vol);
        auto* source = SourcePlaying(SoundManager::AssetName(SoundSE::Decide));
        ASSERT_NE(source, nullptr);
        EXPECT_FLOAT_EQ(source->volume(), c.expectedSe);
        EXPECT_FALSE(source->loop());
        manager->PlayBGM(SoundBGM::ManiBgm, c.vol);
        EXPECT_FLOAT_EQ(manager->BgmSource()->volume(), c.expectedBgm);
    }
}

TEST_F(SoundTest, ASeventeenthEffectIsDroppedUntilOneOfTheSixteenEnds) {
    Preload({SoundSE::TaxiRun, SoundSE::Decide, SoundSE::GetOn});
    // Looping effects never end by themselves, so these hold sources 0 to 14 for the rest of the
    // test.
    for (int i = 0; i < 15; ++i) manager->PlaySE(SoundSE::TaxiRun, true, -1);
    manager->PlaySE(SoundSE::Decide, false, -1);  // 0.15 s, the last free source
    // Free sources are taken in list order, so the sixteenth sound sits at index 15.
    Engine::AudioSource* decide = manager->SeSourceList()[15];
    EXPECT_EQ(CountPlaying(), 16);
    manager->PlaySE(SoundSE::GetOn, false, -1);
    EXPECT_EQ(SourcePlaying(SoundManager::AssetName(SoundSE::GetOn)), nullptr);  // nobody was cut
    EXPECT_EQ(SourcePlaying(SoundManager::AssetName(SoundSE::Decide)), decide);

    // Ten frames are a third of a second, longer than the 0.15 s of Decide. The count of 15
    // afterwards also shows that the refused GetOn was not queued: it did not start when the
    // source came free.
    rt->RunFrames(10);  // Decide has ended; the loops go on
    EXPECT_EQ(CountPlaying(), 15);
    manager->PlaySE(SoundSE::GetOn, false, -1);
    EXPECT_EQ(SourcePlaying(SoundManager::AssetName(SoundSE::GetOn)), decide);
}

// The copies of TaxiRun land on sources 0 and 2 with StartEngine between them, so stopping has to
// go through the whole pool and not end at the first match.
TEST_F(SoundTest, StoppingAnEffectStopsEveryCopyOfItOnly) {
    Preload({SoundSE::TaxiRun, SoundSE::StartEngine});
    manager->PlaySE(SoundSE::TaxiRun, true, -1);
    manager->PlaySE(SoundSE::StartEngine, false, -1);
    manager->PlaySE(SoundSE::TaxiRun, true, -1);
    EXPECT_EQ(CountPlaying(), 3);
    manager->StopSE(SoundSE::TaxiRun);
    EXPECT_EQ(CountPlaying(), 1);
    EXPECT_NE(SourcePlaying(SoundManager::AssetName(SoundSE::StartEngine)), nullptr);
    EXPECT_EQ(manager->SeSourceList()[0]->clip(), nullptr);  // cleared
    // Without an argument, every effect is stopped.
    manager->StopSE();
    EXPECT_EQ(CountPlaying(), 0);
}

TEST_F(SoundTest, StopBgmRemembersThePositionAndRestartResumesThere) {
    manager->PlayBGM(SoundBGM::ManiBgm, -1);
    // The request is kept while the clip loads, and the music starts at position 0 in the frame
    // that brings it.
    EXPECT_FALSE(manager->BgmSource()->isPlaying());  // not cached: plays when it arrives
    rt->RunFrames(1);
    ASSERT_TRUE(manager->BgmSource()->isPlaying());
    EXPECT_TRUE(manager->BgmSource()->loop());
    EXPECT_EQ(manager->BgmSource()->time(), 0.0f);
    // 375 frames at 30 a second are 12.5 s. The music is at least 20 s long, so the position has
    // not yet wrapped round.
    rt->RunFrames(375);  // 12.5 s
    manager->StopBGM();
    // The position must be saved before the clip is taken off the source, since the source has
    // nothing to report afterwards. One frame of tolerance is allowed.
    EXPECT_NEAR(manager->BgmTime(), 12.5f, 1.0f / 30);
    EXPECT_FALSE(manager->BgmSource()->isPlaying());
    EXPECT_EQ(manager->BgmSource()->clip(), nullptr);

    // The clip is cached by now, so the music resumes within the call and no frame is needed.
    manager->RestartBGM(SoundBGM::ManiBgm, -1);
    EXPECT_TRUE(manager->BgmSource()->isPlaying());
    EXPECT_FLOAT_EQ(manager->BgmSource()->time(), manager->BgmTime());
    // PlayBGM starts from the beginning even when the same music is already playing; only
    // RestartBGM uses the remembered position.
    manager->PlayBGM(SoundBGM::ManiBgm, -1);
    EXPECT_EQ(manager->BgmSource()->time(), 0.0f);
}

// Two uncached effects are requested in one frame and must take sources 0 and 1 in the order
// asked. The third request finds its clip in the cache and goes to source 2 without a frame in
// between. Three plays leave two cache entries, one per clip.
TEST_F(SoundTest, ClipsLoadOnFirstUseInRequestOrderAndAreCached) {
    manager->PlaySE(SoundSE::Crash, false, -1);
    manager->PlaySE(SoundSE::GetCoin, false, -1);
    manager->StopSE();  // does not cancel requests still loading
    EXPECT_EQ(CountPlaying(), 0);
    EXPECT_FALSE(manager->IsLoaded(SoundSE::Crash));
    rt->RunFrames(1);
    EXPECT_TRUE(manager->IsLoaded(SoundSE::Crash));
    EXPECT_EQ(manager->SeSourceList()[0]->clip()->name(), SoundManager::AssetName(SoundSE::Crash));
    EXPECT_EQ(manager->SeSourceList()[1]->clip()->name(), SoundManager::AssetName(SoundSE::GetCoin));
    // cached: the next request plays at once
    manager->PlaySE(SoundSE::Crash, false, -1);
    EXPECT_EQ(manager->SeSourceList()[2]->clip()->name(), SoundManager::AssetName(SoundSE::Crash));
    EXPECT_EQ(manager->AudioDictionary().size(), 2u);
}

// Both requests are made while the clip is still on its way, so neither finds it in the cache.
// Each gets its own source, yet both sources share the same clip object.
TEST_F(SoundTest, TwoRequestsBeforeTheClipArrivesBothPlayAndTheCacheKeepsOne) {
    manager->PlaySE(SoundSE::Bonus, false, -1);
    manager->PlaySE(SoundSE::Bonus, false, -1);
    rt->RunFrames(1);
    EXPECT_EQ(CountPlaying(), 2);
    EXPECT_EQ(manager->AudioDictionary().size(), 1u);
    EXPECT_EQ(manager->SeSourceList()[0]->clip(), manager->SeSourceList()[1]->clip());
}

TEST_F(SoundTest, InitializeLoadsEveryClipOfTheTablesWithoutPlaying) {
    manager->Initialize();
    // One frame completes the whole batch, as it does for a single clip.
    rt->RunFrames(1);
    for (int i = 0; i < SoundSECount; ++i) EXPECT_TRUE(manager->IsLoaded(static_cast<SoundSE>(i))) << i;
    EXPECT_TRUE(manager->IsLoaded(SoundBGM::ManiBgm));
    EXPECT_EQ(CountPlaying(), 0);
    EXPECT_FALSE(manager->BgmSource()->isPlaying());
}

// A routine is started on a component, so the test needs one of its own. The flag turns true only
// after the awaited load has finished.
struct Waiter : Engine::Component {
    bool done = false;
    Engine::Routine Wait(SoundManager* m) {
        co_await m->LoadSEAsync(SoundSE::PatrolCar);
        done = true;
    }
};

TEST_F(SoundTest, LoadSEAsyncCanBeAwaitedBeforeTakingTheClip) {
    auto* waiter = Engine::GameObject::Create("siren")->AddComponent<Waiter>();
    waiter->StartRoutine(waiter->Wait(manager));
    EXPECT_FALSE(waiter->done);
    // The limit of 5 frames keeps a load that never ends from hanging the test; the ASSERT below
    // then reports it.
    rt->RunUntil([&] { return waiter->done; }, 5);
    ASSERT_TRUE(waiter->done);
    auto clip = manager->GetSEAudioClip(SoundSE::PatrolCar);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->name(), "PatrolCar");
    EXPECT_GE(clip->length(), 4.0f);
}

TEST_F(SoundTest, AFailedLoadIsLoggedPlaysNothingAndIsTriedAgainNextTime) {
    // The process id keeps test runs that go on side by side out of each other's folders.
    fs::path root = fs::temp_directory_path() / ("taxi-sound-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Sound/SE");
    Engine::Assets::SetRoot(root);
    auto config = std::make_shared<QK::BasicConfig>();
    config->isDebugMode = true;
    // The configuration and the log object outlive this test, so both are put back at its end. The
    // asset root is left to TearDown.
    QK::BasicConfig::Override(config);
    QK::QKDebug::BasicLogObject().Clear();

    manager->PlaySE("Chime", false, -1);
    rt->RunFrames(1);
    EXPECT_EQ(CountPlaying(), 0);
    // A failed load leaves no entry behind. If it did, the second request would take the clip as
    // loaded and never look for the file again.
    EXPECT_TRUE(manager->AudioDictionary().empty());
    ASSERT_FALSE(QK::QKDebug::BasicLogObject().Logs().empty());
    EXPECT_EQ(QK::QKDebug::BasicLogObject().Logs().back(), "<color=red>DepotLoadに失敗しました。 path = Sound/SE/Chime</color>");

    // The copy holds the sound of GetOn, but the clip is found as "Chime": its name comes from the
    // address and not from the file's content.
    fs::copy_file(Engine::Assets::DefaultRoot() / "Sound/SE/GetOn.wav", root / "Sound/SE/Chime.wav");
    manager->PlaySE("Chime", false, -1);
    rt->RunFrames(1);
    EXPECT_NE(SourcePlaying("Chime"), nullptr);

    QK::QKDebug::BasicLogObject().Clear();
    QK::BasicConfig::Override(nullptr);
    fs::remove_all(root);
}

// An address is the folder of its kind plus the name, without a file extension. Spaces in a name
// stay as they are.
TEST(AssetPathTest, BuildsTheAddresses) {
    using Mirth::Common::Asset::AssetPath;
    EXPECT_EQ(AssetPath::Sound::SE("register"), "Sound/SE/register");
    EXPECT_EQ(AssetPath::Sound::BGM("x"), "Sound/BGM/x");
    EXPECT_EQ(AssetPath::DataAsset::Common("Initialize Object Data"), "DataAsset/Common/Initialize Object Data");
    EXPECT_EQ(AssetPath::DataAsset::Game("GameSettings"), "DataAsset/Game/GameSettings");
}

// Subscribing is what starts a load, so two subscriptions to one stream give two values and two
// completions. A load that fails reaches the error handler with an exception that carries the
// requested address.
TEST(AddressableAssetManagerTest, EachSubscriptionLoadsOnceThenCompletes) {
    Engine::Assets::SetRoot({});
    Engine::Runtime rt;
    int values = 0, completions = 0, errors = 0;
    auto stream = Mirth::Common::Asset::AddressableAssetManager::LoadAsObservable<Engine::JsonAsset>("DataAsset/Game/StageMaster");
    for (int i = 0; i < 2; ++i)
        stream.Subscribe([&](const std::shared_ptr<Engine::JsonAsset>& a) { values += a && a->json.contains("param"); },
                         [&](std::exception_ptr) { ++errors; }, [&] { ++completions; });
    EXPECT_EQ(values, 0);  // cold and asynchronous
    rt.RunFrames(1);
    EXPECT_EQ(values, 2);
    EXPECT_EQ(completions, 2);
    std::string address;
    Mirth::Common::Asset::AddressableAssetManager::LoadAsObservable<Engine::JsonAsset>("DataAsset/Game/Nope")
        .Subscribe([&](const std::shared_ptr<Engine::JsonAsset>&) {},
                   [&](std::exception_ptr e) {
                       // An exception_ptr cannot be inspected directly; rethrowing it is the way
                       // to get at the typed exception and its address.
                       try {
                           std::rethrow_exception(e);
                       } catch (const Mirth::Common::Asset::AssetLoadException& ex) {
                           address = ex.Address();
                       }
                   },
                   [] {});
    rt.RunFrames(1);
    EXPECT_EQ(address, "DataAsset/Game/Nope");
}

}  // namespace

// ---- click sounds ----

namespace {
using Mirth::Common::UI::SoundEffect::UISelectableSoundHelper;

// Each case builds a button with a helper, clicks it three times and adds up how many sounds
// started. The type decides the sound unless the label is asked for and is not empty.
TEST_F(SoundTest, AButtonSoundsItsClicksAsItsHelperSays) {
    struct Case {
        const char* name;
        bool shouldUseSEType;
        const char* label;
        bool isTakeOne;
        bool interactable;
        bool disableCall;
        const char* expectedSound;  // null: silent
        int expectedPlays;          // of three clicks
    };
    const Case cases[] = {
        {"default decide", true, "", false, true, false, "SE_SYS_DECIDE", 3},
        {"label wins when asked", false, "register", false, true, false, "register", 3},
        {"empty label falls back to the type", false, "", false, true, false, "SE_SYS_DECIDE", 3},
        {"type wins over a label", true, "register", false, true, false, "SE_SYS_DECIDE", 3},
        {"first click only", true, "", true, true, false, "SE_SYS_DECIDE", 1},
        {"not interactable", true, "", false, false, false, nullptr, 0},
        {"silenced", true, "", false, true, true, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sounds left from the case before would take up sources and could end during the clicks,
        // which would lower the counts.
        manager->StopSE();
        auto* go = Engine::GameObject::Create(c.name);
        auto* button = go->AddComponent<Engine::UI::Button>();
        auto* helper = go->AddComponent<UISelectableSoundHelper>();
        helper->shouldUseSEType = c.shouldUseSEType;
        helper->label = c.label;
        helper->isTakeOne = c.isTakeOne;
        helper->SetDisableCall(c.disableCall);
        button->SetInteractable(c.interactable);
        rt->RunFrames(1);  // Start
        int plays = 0;
        for (int i = 0; i < 3; ++i) {
            // The difference counts only what this click started: a first-click-only button gives
            // 1 + 0 + 0. It relies on no earlier sound ending within these few frames.
            const int before = CountPlaying();
            button->Click();
            rt->RunFrames(1);  // a clip not yet cached arrives
            plays += CountPlaying() - before;
        }
        EXPECT_EQ(plays, c.expectedPlays);
        if (c.expectedSound) {
            EXPECT_NE(SourcePlaying(c.expectedSound), nullptr);
        }
        Engine::Destroy(go);
        rt->RunFrames(1);
    }
}

}  // namespace

namespace {

TEST(SoundTemplates, TheManagerAndTheClickHelperReadTheirFieldsFromATemplate) {
    Engine::Audio::UseNullBackend();
    Engine::Runtime rt;
    // Templates refer to components by type name, so both sets have to be registered before the
    // JSON is parsed and instantiated.
    Engine::UI::RegisterUIComponents();
    Mirth::Common::Sound::RegisterSoundComponents();
    auto json = nlohmann::json::parse(R"({"name": "Sound", "components": [
        {"type": "Mirth.Common.Sound.SoundManager", "soundVolume": {"masterVolume": 0.5, "isMute": false}},
        {"type": "Button"},
        {"type": "Mirth.Common.UI.SoundEffect.UISelectableSoundHelper", "seType": "SE_SYS_TAP", "isTakeOne": true}]})");
    std::string error;
    auto tpl = Engine::Templates::Parse(json, "test", &error);
    ASSERT_TRUE(tpl) << error;
    auto* go = Engine::Templates::Instantiate(*tpl, nullptr, &error);
    ASSERT_TRUE(go) << error;
    auto* manager = go->GetComponent<SoundManager>();
    ASSERT_TRUE(manager);
    // A manager that comes from a template becomes the shared instance too, and builds its sixteen
    // sources, without any call to CreateInstance.
    EXPECT_EQ(SoundManager::Instance(), manager);
    EXPECT_EQ(manager->soundVolume.masterVolume, 0.5f);
    EXPECT_EQ(manager->SeSourceList().size(), 16u);
    auto* helper = go->GetComponent<UISelectableSoundHelper>();
    ASSERT_TRUE(helper);
    // The type is given as text in the template and read back as the enumerator; with no label
    // set, it decides the sound.
    EXPECT_EQ(helper->SoundName(), "SE_SYS_TAP");
    EXPECT_TRUE(helper->isTakeOne);
}

}  // namespace
