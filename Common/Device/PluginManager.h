// The framework's device services: the clipboard, the app's version, and sharing links to the
// social network and the messaging service, opened through the system's URL handler. Links are
// checked before anything opens: https only, and only the two share hosts.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace QK {

class PluginManager {
public:
    static constexpr const char* TwitterHost = "twitter.com";
    static constexpr const char* LineHost = "line.me";

    static void SetClipBoard(const std::string& text);
    // The version the app was built as (the project version).
    static std::string GetBundleVersion();
    // Opens the compose page with `text` (URL-escaped) as the post; `path` is not used.
    static void PostToTwitter(const std::string& text, const std::string& path = {});
    // Opens the messaging service's send-text page with `text` (URL-escaped).
    static void PostTextToLine(const std::string& text);
    // Image sharing is not offered; does nothing.
    static void PostImageToLine(const std::string& path);

    // Opens a link when IsAllowedURL holds (true when handed to the opener and it accepted);
    // anything else is logged and not opened.
    static bool OpenURL(const std::string& url);
    // https, no user name, no port, a host of the share services, no spaces or control characters.
    static bool IsAllowedURL(std::string_view url);
    // RFC 3986 percent-encoding of everything but the unreserved characters (space is %20).
    static std::string EscapeURL(std::string_view text);

    // Where allowed links go: the system's URL handler unless replaced (tests record instead).
    // Null restores the system handler.
    using UrlOpener = std::function<bool(const std::string& url)>;
    static void SetURLOpener(UrlOpener opener);
};

}  // namespace QK
