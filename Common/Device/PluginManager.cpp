/*
 * Builds share links for two hosts and hands them to a URL opener. Both text posts escape the
 * text, append it to a fixed https prefix and go through OpenURL, which checks the finished link
 * with IsAllowedURL before an opener sees it. The opener is state shared by the whole process;
 * while it is empty, the engine's device call opens the link.
 */
#include "Common/Device/PluginManager.h"

#include <algorithm>
#include <cctype>

#include "Engine/Core/Log.h"
#include "Engine/Platform/Device.h"

#ifndef TAXI_VERSION
#define TAXI_VERSION "0.0.0"
#endif

namespace QK {
namespace {

PluginManager::UrlOpener& Opener() {
    static PluginManager::UrlOpener opener;
    return opener;
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 0x7F can be.
std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The link as it may appear in a log line: short, control characters masked.
std::string Shown(std::string_view url) {
    std::string s(url.substr(0, 200));
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return s;
}

}  // namespace

void PluginManager::SetClipBoard(const std::string& text) {
    if (!Engine::Device::SetClipboardText(text)) Engine::Log::Warning("PluginManager: the clipboard was not set");
}

std::string PluginManager::GetBundleVersion() { return TAXI_VERSION; }

void PluginManager::PostToTwitter(const std::string& text, const std::string&) {
    OpenURL(std::string("https://") + TwitterHost + "/intent/tweet?text=" + EscapeURL(text));
}

void PluginManager::PostTextToLine(const std::string& text) {
    OpenURL(std::string("https://") + LineHost + "/R/msg/text/?" + EscapeURL(text));
}

void PluginManager::PostImageToLine(const std::string&) {}

bool PluginManager::IsAllowedURL(std::string_view url) {
    // Non-ASCII bytes must arrive percent-encoded. A backslash is refused because some URL parsers
    // read it as a slash and would see a different host.
    for (unsigned char c : url)
        if (c <= 0x20 || c >= 0x7f || c == '\\') return false;
    constexpr std::string_view prefix = "https://";
    if (url.size() < prefix.size() || Lower(url.substr(0, prefix.size())) != prefix) return false;
    std::string_view rest = url.substr(prefix.size());
    const std::string_view authority = rest.substr(0, std::min(rest.find_first_of("/?#"), rest.size()));
    // A user name or port could point the handler elsewhere than the host it seems to name.
    if (authority.find_first_of("@:") != std::string_view::npos) return false;
    const std::string host = Lower(authority);
    return host == TwitterHost || host == LineHost;
}

bool PluginManager::OpenURL(const std::string& url) {
    if (!IsAllowedURL(url)) {
        Engine::Log::Warning("PluginManager: refused to open '" + Shown(url) + "' (only https links to " +
                             TwitterHost + " and " + LineHost + ")");
        return false;
    }
    const UrlOpener& opener = Opener();
    const bool opened = opener ? opener(url) : Engine::Device::OpenURL(url);
    if (!opened) Engine::Log::Warning("PluginManager: the link could not be opened: " + Shown(url));
    return opened;
}

std::string PluginManager::EscapeURL(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    // Works byte by byte, so a multi-byte UTF-8 character becomes several escapes. A space (0x20)
    // splits into the digits 2 and 0 and gives "%20"; the reserve covers the worst case of three
    // output characters per byte.
    for (unsigned char c : text) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (alnum || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    return out;
}

void PluginManager::SetURLOpener(UrlOpener opener) { Opener() = std::move(opener); }

}  // namespace QK
