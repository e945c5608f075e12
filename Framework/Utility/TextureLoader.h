// Textures fetched over HTTP through the engine's web requests, with a versioned disk cache.
//
// Cache: one file per cache name in the persistent data folder ("<folder>/<fileName>") and one
// preference entry per cache name holding the version text (hash) of the stored file. A cache name
// is a plain file name: empty names, ".", ".." and names holding '/', '\' or NUL are refused through
// errorEvent and never reach the disk.
//
// Timing: a cache hit is delivered before the call returns. A download advances once a frame (the
// current runtime polls the engine's web requests while one is running; without a runtime the
// caller polls Engine::Net) and is finished on the frame on which it is done: a transport error or
// an HTTP error status goes to errorEvent with its text; otherwise the bytes are checked to be an
// image, written to the cache (a temporary file renamed over the old one, so a failed write keeps
// the previous file), the hash is stored and flushed, and completeEvent gets the texture. Any failure
// on the way (an unreadable image, a write error) goes to errorEvent; nothing is thrown. A cached
// file that no longer decodes is logged and downloaded again.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Render/Texture.h"
#include "Engine/UI/Graphic.h"

namespace Engine {
class Prefs;
}

namespace QK {

class TextureLoader {
public:
    using TextureEvent = std::function<void(const Engine::TexturePtr&)>;
    using SpriteEvent = std::function<void(const Engine::UI::SpritePtr&)>;
    using CompleteEvent = std::function<void()>;
    using ErrorEvent = std::function<void(const std::string&)>;

    // From the cache when the stored version equals hash, else downloaded, stored and delivered.
    static void LoadTextureOnCache(const std::string& filePath, const std::string& fileName, const std::string& hash,
                                   TextureEvent completeEvent = {}, ErrorEvent errorEvent = {});
    // The same, as a sprite covering the whole texture (its pivot is the rect's centre).
    static void LoadSpriteOnCache(const std::string& filePath, const std::string& fileName, const std::string& hash,
                                  SpriteEvent completeEvent = {}, ErrorEvent errorEvent = {});
    // Downloaded and delivered, without the cache.
    static void LoadTexture(const std::string& filePath, TextureEvent completeEvent = {}, ErrorEvent errorEvent = {});
    static void LoadSprite(const std::string& filePath, SpriteEvent completeEvent = {}, ErrorEvent errorEvent = {});
    // Fills the cache only: with a valid cache it returns at once and calls nothing; otherwise it
    // downloads, stores and calls completeEvent.
    static void PreLoadTexture(const std::string& filePath, const std::string& fileName, const std::string& hash,
                               CompleteEvent completeEvent = {}, ErrorEvent errorEvent = {});

    // The source locations being downloaded now (one entry per running download).
    static const std::vector<std::string>& LoadingList();
    static bool IsLoading() { return !LoadingList().empty(); }

    // Decodes PNG (or another format stb_image reads) bytes into an RGBA texture; null with *error
    // set when the bytes are no image or the image is too large.
    static Engine::TexturePtr GetTexture(std::span<const std::uint8_t> bytes, std::string* error = nullptr);
    static Engine::UI::SpritePtr ToSprite(const Engine::TexturePtr& texture, std::string name);

    // Whether fileName may name a cache file; *error says why not.
    static bool IsValidCacheName(std::string_view fileName, std::string* error = nullptr);

    // Where the cache lives: the folder set here, else "PersistentData" inside the preference
    // storage's folder. The versions go to the preference storage set here, else Prefs::Instance().
    // Empty or null arguments go back to those defaults.
    static void SetPersistentDataPath(std::filesystem::path folder);
    static std::filesystem::path PersistentDataPath();
    static void SetPreferenceStorage(Engine::Prefs* prefs);
    // The time limit of one download (default 60 s; 0 = none).
    static void SetTimeout(std::chrono::milliseconds timeout);
};

}  // namespace QK
