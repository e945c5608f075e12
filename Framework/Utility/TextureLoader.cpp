/*
 * Downloads images, decodes them into textures or sprites, and optionally keeps the encoded files
 * in a disk cache. A cached load compares the hash stored in the preferences under the file name
 * with the wanted one; on a match it decodes the local file, otherwise it downloads, writes the
 * file, stores the hash and then decodes. All entry points share one static state with the running
 * requests, the folder, the preferences and the timeout. Downloads finish in callbacks while the
 * web requests are polled, but a cache hit calls back before the load returns.
 */
#include "Framework/Utility/TextureLoader.h"

#include <stb_image.h>

#include <atomic>
#include <fstream>
#include <system_error>
#include <unistd.h>

#include "Engine/Core/Runtime.h"
#include "Engine/Net/WebRequest.h"
#include "Engine/Storage/Prefs.h"
#include "Framework/Core/QKDebug.h"

namespace fs = std::filesystem;
namespace Net = Engine::Net;

namespace QK {

namespace {

// Checked against the image header before decoding: at four bytes a pixel, 16384 x 16384 already
// takes 1 GiB.
constexpr int kMaxTextureSide = 16384;

// Here loadingList holds the paths shown to callers and running holds the request ids used for
// polling and cancelling. The preferences pointer is borrowed, so its owner must keep the object
// alive while it is set.
struct LoaderState {
    std::vector<std::string> loadingList;
    std::vector<Net::RequestId> running;
    fs::path persistentDataPath;
    Engine::Prefs* prefs = nullptr;
    std::chrono::milliseconds timeout{60000};
};

LoaderState& State() {
    static LoaderState s;
    return s;
}

Engine::Prefs& Storage() { return State().prefs ? *State().prefs : Engine::Prefs::Instance(); }

// Polls the engine's web requests once a frame while a download runs; ends the runtime's
// downloads (without callbacks) when the runtime goes away.
class TextureDownloadPump : public Engine::Service {
public:
    explicit TextureDownloadPump(Engine::Runtime& runtime) {
        // Makes the runtime's web requests first, so they outlive this pump and its teardown can
        // still cancel them (services end in reverse order).
        Net::PendingCount();
        runtime.AddHook(Engine::Phase::FrameStreams, -90, [] {
            if (!State().running.empty()) Net::Poll();
        });
    }
    ~TextureDownloadPump() override {
        // A cancelled request's callback erases its id from the shared list, so the loop walks a
        // copy.
        auto running = State().running;
        for (Net::RequestId id : running) Net::Cancel(id);
    }
};

// Removes a single occurrence: when the same path is downloaded twice at once, it stays listed
// until the second one ends.
void RemoveOne(std::vector<std::string>& list, const std::string& value) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == value) {
            list.erase(it);
            return;
        }
    }
}

void Fail(const TextureLoader::ErrorEvent& errorEvent, const std::string& message) {
    QKDebug::LogWarning(message);
    if (errorEvent) errorEvent(message);
}

// Starts a GET of filePath; onDone runs on the frame it is done, then filePath leaves the list.
// A download ended by the runtime's teardown calls nothing.
void Download(const std::string& filePath, std::function<void(const Net::Response&)> onDone) {
    // Asking for the service sets up the per-frame polling. Without a current runtime the request
    // is still sent, but nothing in this code polls it.
    if (auto* runtime = Engine::Runtime::Current()) runtime->GetService<TextureDownloadPump>();
    State().loadingList.push_back(filePath);
    // The callback needs the id that Send returns only after the callback has been built, so both
    // share this box, which is filled on return.
    auto id = std::make_shared<Net::RequestId>(0);
    Net::Request request{Net::Method::Get, filePath, {}, {}, State().timeout};
    *id = Net::Send(std::move(request), [filePath, id, onDone = std::move(onDone)](const Net::Response& response) {
        auto& running = State().running;
        for (auto it = running.begin(); it != running.end(); ++it) {
            if (*it == *id) {
                running.erase(it);
                break;
            }
        }
        // The destructor runs on every way out, the cancelled one included, and after onDone has
        // returned. The path is therefore still listed while the caller's events run.
        struct Leave {
            const std::string& path;
            ~Leave() { RemoveOne(State().loadingList, path); }
        } leave{filePath};
        // Teardown ends here without an error event, since the objects the events refer to may be
        // going away too.
        if (response.outcome == Net::Outcome::Cancelled) return;
        onDone(response);
    });
    State().running.push_back(*id);
}

// The transport's error text for a response that brought no usable body, else empty.
std::string DownloadError(const Net::Response& response, const std::string& filePath) {
    // Integer division accepts 200 to 299: 204 / 100 is 2, while 304 / 100 is 3 and counts as a
    // failure.
    if (response.outcome == Net::Outcome::Completed && response.errorText.empty() && response.status / 100 == 2) return {};
    std::string text = response.errorText;
    if (text.empty()) text = response.outcome == Net::Outcome::Timeout ? "timed out" : "download failed";
    return text + " (" + filePath + ")";
}

bool ReadFile(const fs::path& path, std::vector<std::uint8_t>& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path.string();
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Reaching the end of the file sets only eof and fail, so bad() singles out a real read error.
    if (in.bad()) {
        error = "cannot read " + path.string();
        return false;
    }
    return true;
}

// Replaces the cache file: a temporary file beside it, then renamed over it.
bool WriteCacheFile(const fs::path& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) {
        error = "cannot create the cache folder " + path.parent_path().string() + ": " + ec.message();
        return false;
    }
    // The process id separates processes and the counter separates writes within one. The first
    // write of "a.png" in process 42 goes to ".a.png.tmp-42-0".
    static std::atomic<unsigned> counter{0};
    const fs::path temp = path.parent_path() / ("." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) +
                                                "-" + std::to_string(counter++));
    {
        // The inner scope closes the stream before the rename below. The temporary file sits in
        // the target's folder, which keeps the rename within one file system.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (out) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (out) out.flush();
        if (!out) {
            error = "cannot write " + temp.string();
            fs::remove(temp, ec);
            return false;
        }
    }
    fs::rename(temp, path, ec);
    if (ec) {
        error = "cannot replace " + path.string() + ": " + ec.message();
        // A separate code keeps the removal from overwriting the rename error.
        std::error_code ignored;
        fs::remove(temp, ignored);
        return false;
    }
    return true;
}

// Whether the stored file of fileName is the version hash.
bool CacheIsValid(const std::string& fileName, const std::string& hash, const fs::path& localPath) {
    // An empty stored value means no cached version. An empty hash therefore never matches, and
    // such a load downloads each time.
    const std::string stored = Storage().GetString(fileName);
    std::error_code ec;
    return !stored.empty() && stored == hash && fs::is_regular_file(localPath, ec);
}

// Downloads into the cache. onStored gets the bytes once they are on disk and the version is kept.
void DownloadToCache(const std::string& filePath, const std::string& fileName, const std::string& hash,
                     std::function<void(const std::vector<std::uint8_t>&)> onStored, TextureLoader::ErrorEvent errorEvent) {
    Download(filePath, [filePath, fileName, hash, onStored = std::move(onStored),
                        errorEvent = std::move(errorEvent)](const Net::Response& response) {
        if (std::string error = DownloadError(response, filePath); !error.empty()) return Fail(errorEvent, error);
        int w = 0, h = 0, n = 0;
        // stb_image takes the length as an int, hence the upper limit. Only the image header is
        // examined here, enough to keep an error page out of the cache; damage further in shows
        // when the pixels are decoded.
        if (response.body.empty() || response.body.size() > static_cast<std::size_t>(INT32_MAX) ||
            !stbi_info_from_memory(response.body.data(), static_cast<int>(response.body.size()), &w, &h, &n)) {
            return Fail(errorEvent, "TextureLoader: " + filePath + " did not answer with an image; the cache of " +
                                        fileName + " is left as it was");
        }
        const fs::path localPath = TextureLoader::PersistentDataPath() / fileName;
        std::string error;
        if (!WriteCacheFile(localPath, response.body, error)) return Fail(errorEvent, "TextureLoader: " + error);
        // The hash is stored only once the file is in place. If the write fails, the old file
        // keeps its old hash; if the process stops between the two steps, the old hash no longer
        // matches the wanted one and the file is downloaded again.
        Storage().SetString(fileName, hash);
        Storage().Save();
        if (onStored) onStored(response.body);
    });
}

bool CheckName(const std::string& fileName, const TextureLoader::ErrorEvent& errorEvent) {
    std::string why;
    if (TextureLoader::IsValidCacheName(fileName, &why)) return true;
    Fail(errorEvent, "TextureLoader: cache name \"" + fileName + "\" refused: " + why);
    return false;
}

}  // namespace

// The name becomes both a file directly in the cache folder and a preferences key, so it must be a
// single path component: "a/b.png" is refused, "a..b.png" passes. The explicit length 3 makes the
// zero byte part of the searched set.
bool TextureLoader::IsValidCacheName(std::string_view fileName, std::string* error) {
    const char* why = nullptr;
    if (fileName.empty()) why = "it is empty";
    else if (fileName == "." || fileName == "..") why = "it names a folder";
    else if (fileName.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) why = "it holds a path separator";
    if (why && error) *error = why;
    return why == nullptr;
}

void TextureLoader::LoadTextureOnCache(const std::string& filePath, const std::string& fileName, const std::string& hash,
                                       TextureEvent completeEvent, ErrorEvent errorEvent) {
    if (!CheckName(fileName, errorEvent)) return;
    const fs::path localPath = PersistentDataPath() / fileName;
    if (CacheIsValid(fileName, hash, localPath)) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        // A file that cannot be read ends in the error event; only one that reads but does not
        // decode goes on to the download below.
        if (!ReadFile(localPath, bytes, error)) return Fail(errorEvent, error);
        if (auto texture = GetTexture(bytes, &error)) {
            if (completeEvent) completeEvent(texture);
            QKDebug::LogFormat("Read: {0}", localPath.string());
            return;
        }
        QKDebug::LogWarning("TextureLoader: cached " + localPath.string() + " is damaged (" + error + "); downloading it again");
    }
    // The bytes are decoded after they are stored, so a decoding error is reported although the
    // file and its hash are already in place. The next load then finds the damaged file and
    // downloads it again.
    DownloadToCache(
        filePath, fileName, hash,
        [completeEvent, errorEvent, filePath](const std::vector<std::uint8_t>& bytes) {
            std::string error;
            auto texture = GetTexture(bytes, &error);
            if (!texture) return Fail(errorEvent, "TextureLoader: " + filePath + ": " + error);
            if (completeEvent) completeEvent(texture);
        },
        errorEvent);
}

void TextureLoader::LoadSpriteOnCache(const std::string& filePath, const std::string& fileName, const std::string& hash,
                                      SpriteEvent completeEvent, ErrorEvent errorEvent) {
    LoadTextureOnCache(
        filePath, fileName, hash,
        [completeEvent, fileName](const Engine::TexturePtr& texture) {
            if (completeEvent) completeEvent(ToSprite(texture, fileName));
        },
        std::move(errorEvent));
}

// Goes around the cache entirely: nothing is written to disk, and each call sends its own request.
void TextureLoader::LoadTexture(const std::string& filePath, TextureEvent completeEvent, ErrorEvent errorEvent) {
    Download(filePath, [filePath, completeEvent = std::move(completeEvent),
                        errorEvent = std::move(errorEvent)](const Net::Response& response) {
        if (std::string error = DownloadError(response, filePath); !error.empty()) return Fail(errorEvent, error);
        std::string error;
        auto texture = GetTexture(response.body, &error);
        if (!texture) return Fail(errorEvent, "TextureLoader: " + filePath + ": " + error);
        if (completeEvent) completeEvent(texture);
    });
}

void TextureLoader::LoadSprite(const std::string& filePath, SpriteEvent completeEvent, ErrorEvent errorEvent) {
    LoadTexture(
        filePath,
        [completeEvent, filePath](const Engine::TexturePtr& texture) {
            if (completeEvent) completeEvent(ToSprite(texture, filePath));
        },
        std::move(errorEvent));
}

void TextureLoader::PreLoadTexture(const std::string& filePath, const std::string& fileName, const std::string& hash,
                                   CompleteEvent completeEvent, ErrorEvent errorEvent) {
    if (!CheckName(fileName, errorEvent)) return;
    // A valid cache returns without calling either event, so completeEvent marks a finished
    // download.
    if (CacheIsValid(fileName, hash, PersistentDataPath() / fileName)) return;
    DownloadToCache(
        filePath, fileName, hash,
        [completeEvent](const std::vector<std::uint8_t>&) {
            if (completeEvent) completeEvent();
        },
        std::move(errorEvent));
}

const std::vector<std::string>& TextureLoader::LoadingList() { return State().loadingList; }

Engine::TexturePtr TextureLoader::GetTexture(std::span<const std::uint8_t> bytes, std::string* error) {
    auto fail = [&](std::string why) -> Engine::TexturePtr {
        if (error) *error = std::move(why);
        return nullptr;
    };
    // An oversized buffer becomes 0 and shares the failure of an empty one, instead of wrapping in
    // the cast to int.
    const int size = bytes.size() > static_cast<std::size_t>(INT32_MAX) ? 0 : static_cast<int>(bytes.size());
    int w = 0, h = 0, n = 0;
    if (size == 0 || !stbi_info_from_memory(bytes.data(), size, &w, &h, &n)) return fail("not a readable image");
    if (w > kMaxTextureSide || h > kMaxTextureSide) {
        return fail("image of " + std::to_string(w) + "x" + std::to_string(h) + " is larger than " +
                    std::to_string(kMaxTextureSide) + " on a side");
    }
    // The final 4 asks for RGBA whatever the source holds; n still receives the source's own
    // channel count.
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), size, &w, &h, &n, 4);
    if (!pixels) return fail(std::string("cannot decode the image: ") + (stbi_failure_reason() ? stbi_failure_reason() : "unknown"));
    Engine::TextureDesc desc;
    desc.width = w;
    desc.height = h;
    auto texture = Engine::Texture::Create(desc, pixels);
    // Freed before the result is checked, so the failing path releases the pixels too.
    stbi_image_free(pixels);
    if (!texture) return fail("cannot create a texture of " + std::to_string(w) + "x" + std::to_string(h));
    return texture;
}

// Needs a non-null texture, whose size it reads. The sprite covers the whole image and shares
// ownership of the texture.
Engine::UI::SpritePtr TextureLoader::ToSprite(const Engine::TexturePtr& texture, std::string name) {
    auto sprite = std::make_shared<Engine::UI::Sprite>();
    sprite->name = std::move(name);
    sprite->texture = texture;
    sprite->uv = {0, 0, 1, 1};
    sprite->pixelSize = {static_cast<float>(texture->width()), static_cast<float>(texture->height())};
    return sprite;
}

void TextureLoader::SetPersistentDataPath(fs::path folder) { State().persistentDataPath = std::move(folder); }

fs::path TextureLoader::PersistentDataPath() {
    // A folder set explicitly wins. Otherwise the location follows the preferences in use, and it
    // is worked out anew on each call, so a change during a download decides where that file
    // lands.
    if (!State().persistentDataPath.empty()) return State().persistentDataPath;
    Engine::Prefs& prefs = Storage();
    return (prefs.IsOpen() ? prefs.Folder() : Engine::Prefs::DefaultFolder()) / "PersistentData";
}

void TextureLoader::SetPreferenceStorage(Engine::Prefs* prefs) { State().prefs = prefs; }

// Each request copies the timeout when it is sent, so a change affects later downloads only.
void TextureLoader::SetTimeout(std::chrono::milliseconds timeout) { State().timeout = timeout; }

}  // namespace QK
