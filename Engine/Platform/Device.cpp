/*
 * Holds what the program knows about its device in one process-wide record and carries out
 * clipboard, link and vibration requests. The setters overwrite that record and the getters read
 * it back, while the clipboard and link calls also go to SDL once its video subsystem is
 * initialised. Accepted links and vibration requests collect in lists until Reset clears them.
 */
#include "Engine/Platform/Device.h"

#include <SDL.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <cctype>
#include <fstream>

#include "Engine/Core/Log.h"

namespace Engine {
namespace {

struct DeviceState {
    std::string model = "Desktop";
    std::string gpu = "headless";
    std::string clipboard;
    std::vector<std::string> urls;
    std::vector<int> vibrations;
    // Empty means the system is asked on each call; a set value, true or false, is returned as it
    // stands.
    std::optional<bool> connectivity;
};

// Built on first use, so the record exists even for a call made during static initialisation.
DeviceState& D() {
    static DeviceState s;
    return s;
}

bool SdlVideo() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

}  // namespace

std::string Device::model() { return D().model; }
std::string Device::graphicsDeviceName() { return D().gpu; }
void Device::SetModel(std::string m) { D().model = std::move(m); }
void Device::SetGraphicsDeviceName(std::string n) { D().gpu = std::move(n); }

std::string Device::operatingSystem() {
    std::ifstream f("/etc/os-release");
    std::string line;
    while (std::getline(f, line)) {
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            // 12 is the length of the matched prefix. A line PRETTY_NAME="Foo 1" gives Linux Foo 1
            // once the quotes are removed.
            std::string v = line.substr(12);
            v.erase(std::remove(v.begin(), v.end(), '"'), v.end());
            return "Linux " + v;
        }
    }
    return "Linux";
}

bool Device::SetClipboardText(const std::string& text) {
    // Stored before SDL is tried, so the in-process copy is kept even when the system clipboard
    // refuses the text.
    D().clipboard = text;
    if (SdlVideo() && SDL_SetClipboardText(text.c_str()) != 0) {
        Log::Warning(std::string("Device: clipboard unavailable: ") + SDL_GetError());
        return false;
    }
    return true;
}

std::string Device::GetClipboardText() {
    if (SdlVideo() && SDL_HasClipboardText()) {
        char* t = SDL_GetClipboardText();
        std::string s = t ? t : "";
        // SDL allocated this text for the caller, so it is released here, after the copy into s.
        SDL_free(t);
        return s;
    }
    return D().clipboard;
}

bool Device::OpenURL(const std::string& url) {
    auto colon = url.find(':');
    std::string scheme = colon == std::string::npos ? "" : url.substr(0, colon);
    // Lower-casing lets HTTPS: pass as https. A URL without a colon has an empty scheme and is
    // refused below.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    bool control = std::any_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
    if ((scheme != "http" && scheme != "https" && scheme != "mailto") || control) {
        std::string shown = url.substr(0, 200);
        for (char& ch : shown)
            if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ch = '?';
        Log::Warning("Device::OpenURL: refused '" + shown + "' (only http, https and mailto links open)");
        return false;
    }
    // Listed before the video check, so a headless run records the link too.
    D().urls.push_back(url);
    if (!SdlVideo()) {
        Log::Info("Device::OpenURL (headless, not opened): " + url);
        return true;
    }
    if (SDL_OpenURL(url.c_str()) != 0) {
        Log::Warning(std::string("Device::OpenURL failed: ") + SDL_GetError());
        return false;
    }
    return true;
}

const std::vector<std::string>& Device::openedURLs() { return D().urls; }

void Device::Vibrate(int milliseconds) {
    D().vibrations.push_back(milliseconds);
    Log::Info("Device::Vibrate " + std::to_string(milliseconds) + " ms (no motor on this platform)");
}

const std::vector<int>& Device::vibrations() { return D().vibrations; }

bool Device::hasConnectivity() {
    if (D().connectivity) return *D().connectivity;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool up = false;
    for (ifaddrs* a = list; a && !up; a = a->ifa_next) {
        // ifa_addr is null for an interface without an address, which does not count. The first
        // match ends the loop.
        up = a->ifa_addr && (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING) && !(a->ifa_flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    return up;
}
void Device::SetConnectivity(std::optional<bool> connected) { D().connectivity = connected; }

// Vectors handed out by reference stay valid but become empty.
void Device::Reset() { D() = DeviceState{}; }

}  // namespace Engine
