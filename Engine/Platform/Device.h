// Device information and phone-service stand-ins on the desktop: model, graphics device name,
// clipboard, opening a URL, vibration. Headless the values are fixed and the services record what
// they were asked to do, so runs stay reproducible and tests can read them.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace Engine {

class Device {
public:
    // "Desktop" headless; the machine's product name (or "Desktop") once a window is open.
    static std::string model();
    // The GL renderer string with a window or an offscreen context; "headless" otherwise.
    static std::string graphicsDeviceName();
    static std::string operatingSystem();
    static void SetModel(std::string model);
    static void SetGraphicsDeviceName(std::string name);

    // The system clipboard while SDL video runs; an in-process stand-in otherwise.
    static bool SetClipboardText(const std::string& text);
    static std::string GetClipboardText();

    // Opens http, https and mailto links with the desktop's handler (recorded only headless);
    // other schemes (file:, javascript:, app links) are refused, since the text may come from a
    // server or a save file.
    static bool OpenURL(const std::string& url);
    static const std::vector<std::string>& openedURLs();

    // No vibration motor here: the request is recorded and logged.
    static void Vibrate(int milliseconds);
    static const std::vector<int>& vibrations();

    // Whether the device has any network connectivity: a network interface other than loopback is
    // up. SetConnectivity fixes the answer (a tool's offline switch, tests); nothing asks the system again.
    static bool hasConnectivity();
    static void SetConnectivity(std::optional<bool> connected);

    // Back to the headless defaults (tests).
    static void Reset();
};

}  // namespace Engine
