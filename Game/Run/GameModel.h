// Application-wide constants and the few server-given texts the game keeps (Mirth::GameModel).
#pragma once
#include <optional>
#include <string>

#include "Common/Device/ScreenLayout.h"
#include "Engine/Core/Math.h"

namespace Mirth {

// Every accessor goes through state(), one process-wide State, so a value set anywhere is what
// later readers get. The three texts arrive together through SetServerData or singly through their
// setters; the tutorial flag and policy version change only through their own setters or
// ResetForTests. The text getters return references into that State, so a reference held across a
// later set shows the new text; copy it to keep the old one.
class GameModel {
public:
    static inline const Engine::Vector2 IdealScreenSize{ScreenLayout::IdealWidth, ScreenLayout::Height};
    static inline const Engine::Vector2 MaxScreenSize{ScreenLayout::MaxWidth, ScreenLayout::Height};
    static constexpr int MaxResolutionSize = 1334;
    static constexpr int FrameRate = 30;

    static float IdealAspectRate() { return ScreenLayout::IdealAspectRate(); }
    static float MaxAspectRate() { return ScreenLayout::MaxAspectRate(); }

    // Absent until set.
    static const std::optional<std::string>& ResourceServerAddress() { return state().resourceServerAddress; }
    static void SetResourceServerAddress(std::optional<std::string> v) { state().resourceServerAddress = std::move(v); }
    static const std::optional<std::string>& WebviewServerAddress() { return state().webviewServerAddress; }
    static void SetWebviewServerAddress(std::optional<std::string> v) { state().webviewServerAddress = std::move(v); }
    static const std::optional<std::string>& ResourceVersion() { return state().resourceVersion; }
    static void SetResourceVersion(std::optional<std::string> v) { state().resourceVersion = std::move(v); }
    static bool IsTutorialEnd() { return state().isTutorialEnd; }
    static void SetIsTutorialEnd(bool v) { state().isTutorialEnd = v; }
    static int PolicyVersion() { return state().policyVersion; }
    static void SetPolicyVersion(int v) { state().policyVersion = v; }

    // Copies the resource endpoint, web-view endpoint and resource version of the network
    // client's gate-open answer (anything with EpRes(), EpWebview() and ResVer(), e.g.
    // QK::Network::GateOpenBasicData); wire it with GateOpen::SetServerDataHook.
    template <class Data>
    static void SetServerData(const Data& data) {
        // Three arguments select the plain overload below, so the template does not call itself.
        // Building std::string here copies the texts, so data need not outlive the call.
        SetServerData(std::string(data.EpRes()), std::string(data.EpWebview()), std::string(data.ResVer()));
    }
    // An empty text is stored as a present, empty string, not as absent: after this call all three
    // optionals have a value.
    static void SetServerData(std::string resourceServer, std::string webviewServer, std::string resourceVersion) {
        state().resourceServerAddress = std::move(resourceServer);
        state().webviewServerAddress = std::move(webviewServer);
        state().resourceVersion = std::move(resourceVersion);
    }

    // Back to the values at start-up (tests).
    static void ResetForTests() { state() = State{}; }

private:
    struct State {
        std::optional<std::string> resourceServerAddress;
        std::optional<std::string> webviewServerAddress;
        std::optional<std::string> resourceVersion;
        bool isTutorialEnd = false;
        // Starts below zero, so a version set to 0 can be told from one never set.
        int policyVersion = -1;
    };
    static State& state() {
        // Built on the first call, so it is ready even for code that runs during static
        // initialisation.
        static State s;
        return s;
    }
};

}  // namespace Mirth
