// TextureLoader against a real HTTP server on 127.0.0.1: the versioned disk cache (hit, new
// version, damaged file, pre-loading), hostile cache names, failed downloads and failed writes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "Engine/Core/Runtime.h"
#include "Engine/Net/WebRequest.h"
#include "Engine/Storage/Prefs.h"
#include "Framework/Core/BasicConfig.h"
#include "Framework/Core/QKDebug.h"
#include "Framework/Utility/TextureLoader.h"
#include "Tests/Support/LocalHttpServer.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using QK::TextureLoader;

namespace {

// Appends the highest byte first, as PNG requires: the shifts run 24, 16, 8, 0, so 2 becomes 00 00
// 00 02.
void PutBE32(std::string& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
}

// Appends one PNG chunk: length, type, data, checksum. The length counts the data alone, while the
// CRC covers the type and the data, which is why the two are joined in `body` first.
void Chunk(std::string& png, const char* type, const std::string& data) {
    PutBE32(png, static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    PutBE32(png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// A w x h PNG (RGBA, 8 bits) filled with one colour.
std::string Png(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // The uncompressed image, row by row, each row led by its filter byte. A 2 x 3 image takes 3 *
    // (1 + 2 * 4) = 27 bytes.
    std::string raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);  // filter: none
        for (int x = 0; x < w; ++x) raw += std::string{static_cast<char>(r), static_cast<char>(g), static_cast<char>(b), '\xff'};
    }
    // compressBound gives the worst case for the buffer. compress then writes the real length back
    // into `size`, and without the resize below the chunk would carry unused bytes.
    uLongf size = compressBound(raw.size());
    std::string z(size, '\0');
    compress(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
    z.resize(size);
    std::string ihdr;
    PutBE32(ihdr, w);
    PutBE32(ihdr, h);
    // Bit depth 8 and colour type 6 (RGBA), then the default compression and filter methods and no
    // interlacing.
    ihdr += std::string{8, 6, 0, 0, 0};
    std::string png = "\x89PNG\r\n\x1a\n";
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", "");
    // Equal arguments give equal bytes, so the tests can compare a cache file with the result of a
    // second call.
    return png;
}

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Collects the outcome of one load. It counts calls rather than setting flags, so a callback that
// ran twice, or both callbacks running, would show. The callbacks capture `this`, so a Result must
// stay in place until its load has ended.
struct Result {
    int completes = 0;
    int errors = 0;
    Engine::TexturePtr texture;
    std::string error;
    bool Done() const { return completes + errors > 0; }
    TextureLoader::TextureEvent OnTexture() {
        return [this](const Engine::TexturePtr& t) {
            ++completes;
            texture = t;
        };
    }
    TextureLoader::ErrorEvent OnError() {
        return [this](const std::string& e) {
            ++errors;
            error = e;
        };
    }
};

// Runs the loader against a local server and a folder of its own. `images` and `hits` are used by
// the server's handlers as well as by the test, so access goes through `mutex` once the server
// runs. The loader's storage, data path and the debug configuration are static and are undone in
// TearDown.
class TextureLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        // The process id and the counter keep folders apart, both between test processes running
        // side by side and between tests of one process.
        dir = fs::temp_directory_path() / ("taxi-textures-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        fs::remove_all(dir);
        // Kept beside "data" and not in it, so that tests can judge the cache folder by its
        // content or by its absence.
        prefs.Open(dir / "prefs");
        // The loader is given a pointer to this member, so TearDown has to take it back before the
        // fixture is destroyed.
        TextureLoader::SetPreferenceStorage(&prefs);
        TextureLoader::SetPersistentDataPath(dir / "data");
        auto debug = std::make_shared<QK::BasicConfig>();
        // QKDebug keeps lines only in debug mode, and LoggedRead depends on them.
        debug->isDebugMode = true;
        QK::BasicConfig::Override(debug);
        QK::QKDebug::BasicLogObject().Clear();

        // Written without the lock, which is fine because the server has not started yet.
        images["/img/a.png"] = Png(2, 3, 255, 0, 0);
        server.server().Get(R"(/img/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            // Counted before the image is looked up, so a request answered with 404 counts too.
            // These counts are how the tests tell a cache hit from a download.
            ++hits[req.path];
            auto it = images.find(req.path);
            if (it == images.end()) {
                res.status = 404;
                return;
            }
            res.set_content(it->second, "image/png");
        });
        // Answers successfully but with something that cannot be decoded, which separates a bad
        // image from a bad HTTP status.
        server.server().Get("/page", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html>not a picture</html>", "application/octet-stream");
        });
        server.server().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(400ms);
            res.set_content("late", "application/octet-stream");
        });
        ASSERT_TRUE(server.Start());
    }
    void TearDown() override {
        // The server goes first, so that no handler is at work while the rest is taken down.
        server.Stop();
        TextureLoader::SetPreferenceStorage(nullptr);
        TextureLoader::SetPersistentDataPath({});
        QK::BasicConfig::Drop();
        QK::QKDebug::BasicLogObject().Clear();
        std::error_code ec;
        // The error_code overload reports a failure through `ec` instead of throwing out of
        // TearDown.
        fs::remove_all(dir, ec);
    }
    int Hits(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex);
        // For a path that was never requested, operator[] inserts and returns 0.
        return hits[path];
    }
    void Serve(const std::string& path, std::string bytes) {
        std::lock_guard<std::mutex> lock(mutex);
        images[path] = std::move(bytes);
    }
    // Runs frames (with a little real time between them) until done() or 5 s pass.
    bool RunUntil(const std::function<bool()>& done) {
        // Downloads take real time while results are delivered in frames, so both have to advance.
        // At least one frame runs before done() is asked, and on a timeout the result is false, so
        // callers assert it.
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < end) {
            rt.RunFrame();
            if (done()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
    // The loader logs "Read: " and the path when it takes a texture from disk, which tells a cache
    // read from a download.
    bool LoggedRead(const fs::path& local) const {
        for (const auto& line : QK::QKDebug::BasicLogObject().Logs())
            if (line == "Read: " + local.string()) return true;
        return false;
    }

    Engine::Runtime rt;
    fs::path dir;
    Engine::Prefs prefs;
    TestSupport::LocalHttpServer server;
    std::mutex mutex;
    std::map<std::string, std::string> images;
    std::map<std::string, int> hits;
};

// Loads one cache name three times: the first fills the cache, the second is served from it, and
// the third carries a new version and replaces file and version.
TEST_F(TextureLoaderTest, DownloadsOnceThenReadsTheCacheUntilTheVersionChanges) {
    const fs::path local = dir / "data" / "a.png";
    Result first;
    TextureLoader::LoadTextureOnCache(server.Url("/img/a.png"), "a.png", "v1", first.OnTexture(), first.OnError());
    EXPECT_FALSE(first.Done()) << "a download finishes on a later frame";
    EXPECT_TRUE(TextureLoader::IsLoading());
    EXPECT_EQ(TextureLoader::LoadingList(), std::vector<std::string>{server.Url("/img/a.png")});
    ASSERT_TRUE(RunUntil([&] { return first.Done(); }));
    ASSERT_EQ(first.completes, 1) << first.error;
    EXPECT_FALSE(TextureLoader::IsLoading());
    ASSERT_TRUE(first.texture);
    EXPECT_EQ(first.texture->width(), 2);
    EXPECT_EQ(first.texture->height(), 3);
    // Pixels are stored as R, G, B, A, so bytes 0 and 1 are the red and green of the first pixel.
    EXPECT_EQ(first.texture->pixels()[0], 255);
    EXPECT_EQ(first.texture->pixels()[1], 0);
    EXPECT_EQ(ReadAll(local), Png(2, 3, 255, 0, 0));
    EXPECT_EQ(prefs.GetString("a.png"), "v1");
    // A second Prefs object reads the stored file itself, so a version held only in the memory of
    // the first would not be found.
    Engine::Prefs reopened;
    reopened.Open(dir / "prefs");
    EXPECT_EQ(reopened.GetString("a.png"), "v1") << "the version is flushed to disk";
    // The counterpart of the check after the second load: the line must be absent now for its
    // later presence to prove a cache read.
    EXPECT_FALSE(LoggedRead(local));

    // Same name and version: read from the file at once, no request.
    Result second;
    TextureLoader::LoadTextureOnCache(server.Url("/img/a.png"), "a.png", "v1", second.OnTexture(), second.OnError());
    // No frame has run since the call, so the callback was called from inside it.
    EXPECT_EQ(second.completes, 1);
    EXPECT_FALSE(TextureLoader::IsLoading());
    ASSERT_TRUE(second.texture);
    EXPECT_EQ(second.texture->width(), 2);
    EXPECT_TRUE(LoggedRead(local));
    EXPECT_EQ(Hits("/img/a.png"), 1);

    // A new version downloads again and overwrites the file.
    Serve("/img/a.png", Png(4, 1, 0, 0, 255));
    // The server now offers a 4 x 1 blue image, so a stale file would show up as width 2 and
    // without blue.
    Result third;
    TextureLoader::LoadTextureOnCache(server.Url("/img/a.png"), "a.png", "v2", third.OnTexture(), third.OnError());
    EXPECT_FALSE(third.Done());
    ASSERT_TRUE(RunUntil([&] { return third.Done(); }));
    ASSERT_EQ(third.completes, 1) << third.error;
    EXPECT_EQ(third.texture->width(), 4);
    EXPECT_EQ(third.texture->pixels()[2], 255);
    // One request for each of the two versions; the cached load in between added none.
    EXPECT_EQ(Hits("/img/a.png"), 2);
    EXPECT_EQ(ReadAll(local), Png(4, 1, 0, 0, 255));
    EXPECT_EQ(prefs.GetString("a.png"), "v2");
}

TEST_F(TextureLoaderTest, ADamagedCacheFileIsDownloadedAgain) {
    Result first;
    TextureLoader::LoadTextureOnCache(server.Url("/img/a.png"), "a.png", "v1", first.OnTexture(), first.OnError());
    ASSERT_TRUE(RunUntil([&] { return first.Done(); }));
    ASSERT_EQ(first.completes, 1);

    const fs::path local = dir / "data" / "a.png";
    // Twenty bytes hold the 8-byte signature, the 8 bytes of chunk length and type, and the 4-byte
    // width, so the file ends before the height.
    std::string damaged = ReadAll(local).substr(0, 20);  // cut inside the header
    // The temporary stream closes at the end of the statement, so the shortened file is complete
    // on disk before the loader opens it.
    std::ofstream(local, std::ios::binary | std::ios::trunc) << damaged;
    Result again;
    // The version still matches the stored one, so the failed decoding alone must cause the new
    // download.
    TextureLoader::LoadTextureOnCache(server.Url("/img/a.png"), "a.png", "v1", again.OnTexture(), again.OnError());
    EXPECT_FALSE(again.Done());
    ASSERT_TRUE(RunUntil([&] { return again.Done(); }));
    ASSERT_EQ(again.completes, 1) << again.error;
    // Damage in the cache is repaired without the caller hearing of it as an error.
    EXPECT_EQ(again.errors, 0);
    EXPECT_EQ(again.texture->height(), 3);
    EXPECT_EQ(Hits("/img/a.png"), 2);
    EXPECT_EQ(ReadAll(local), Png(2, 3, 255, 0, 0)) << "the damaged file is replaced";
}

// Pre-loading calls its completion only when it has downloaded. With a valid cache neither
// callback runs, so a caller cannot wait for one as a sign that the file is ready.
TEST_F(TextureLoaderTest, PreLoadFillsTheCacheAndDoesNothingWhenItIsValid) {
    int completes = 0, errors = 0;
    TextureLoader::PreLoadTexture(server.Url("/img/a.png"), "pre.png", "7", [&] { ++completes; }, [&](const std::string&) { ++errors; });
    ASSERT_TRUE(RunUntil([&] { return completes + errors > 0; }));
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(ReadAll(dir / "data" / "pre.png"), Png(2, 3, 255, 0, 0));
    EXPECT_EQ(prefs.GetString("pre.png"), "7");

    TextureLoader::PreLoadTexture(server.Url("/img/a.png"), "pre.png", "7", [&] { ++completes; }, [&](const std::string&) { ++errors; });
    EXPECT_FALSE(TextureLoader::IsLoading());
    // Gives a late callback or request the chance to appear before the counts are checked.
    rt.RunFrames(3);
    EXPECT_EQ(completes, 1) << "a valid cache calls nothing";
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(Hits("/img/a.png"), 1);

    // What was pre-loaded is read from the cache.
    Result load;
    // Pre-loading and loading share file and version, so this load completes without a second
    // request.
    TextureLoader::LoadTextureOnCache(server.Url("/img/a.png"), "pre.png", "7", load.OnTexture(), load.OnError());
    EXPECT_EQ(load.completes, 1);
    EXPECT_EQ(Hits("/img/a.png"), 1);
}

TEST_F(TextureLoaderTest, HostileCacheNamesAreRefusedBeforeAnythingIsFetchedOrWritten) {
    // Where each name would land if it were joined to the data folder as a path.
    const fs::path outside = dir / "evil.png";
    // Steps to the parent folder, the folder itself, the empty name, a subfolder, an absolute path
    // and backslashes: none of these is a plain file name inside the data folder.
    const char* names[] = {"../evil.png", "..", ".", "", "sub/evil.png", "/tmp/evil.png", "..\\evil.png", "a\\b"};
    for (const char* name : names) {
        SCOPED_TRACE(std::string("name \"") + name + "\"");
        Result r;
        TextureLoader::LoadTextureOnCache(server.Url("/img/a.png"), name, "v1", r.OnTexture(), r.OnError());
        // The error arrives inside the call, before a frame has run, so the name is judged before
        // a request is started.
        EXPECT_EQ(r.errors, 1) << "refused at once";
        EXPECT_NE(r.error.find("refused"), std::string::npos) << r.error;
        int preErrors = 0;
        TextureLoader::PreLoadTexture(server.Url("/img/a.png"), name, "v1", {}, [&](const std::string&) { ++preErrors; });
        EXPECT_EQ(preErrors, 1);
        EXPECT_FALSE(TextureLoader::IsLoading());
        // A refused name must not leave a version entry behind either.
        EXPECT_FALSE(prefs.HasKey(name));
    }
    // The length is given explicitly, since a string built from the literal alone would end at the
    // NUL and be just "a".
    const std::string withNul("a\0b", 3);
    EXPECT_FALSE(TextureLoader::IsValidCacheName(withNul));
    EXPECT_TRUE(TextureLoader::IsValidCacheName("skin..01.png")) << "dots inside a plain name are fine";
    // A request started in spite of the refusal would get frames to run in before the hits are
    // counted.
    rt.RunFrames(3);
    EXPECT_EQ(Hits("/img/a.png"), 0);
    EXPECT_FALSE(fs::exists(outside));
    // The data folder is made when something is stored, so its absence shows that nothing was
    // written.
    EXPECT_FALSE(fs::exists(dir / "data"));
}

TEST_F(TextureLoaderTest, FailedDownloadsReachErrorEventAndLeaveTheCacheAlone) {
    // Fills the cache with a valid version first, so that the failures below have something they
    // could spoil.
    Result good;
    TextureLoader::LoadTextureOnCache(server.Url("/img/a.png"), "a.png", "v1", good.OnTexture(), good.OnError());
    ASSERT_TRUE(RunUntil([&] { return good.Done(); }));

    struct Case {
        const char* what;
        std::string url;
        const char* expectInError;
    };
    // One failure for each stage: the server refuses, the answer cannot be decoded, and no
    // connection comes about. The last field is a part of the message that tells the stages apart.
    const Case cases[] = {
        {"HTTP error status", server.Url("/img/none.png"), "404"},
        {"answer that is no image", server.Url("/page"), "did not answer with an image"},
        {"nothing listening", "http://127.0.0.1:1/img/a.png", "127.0.0.1:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Result r;
        // Asks for "v2" while "v1" is stored; with the stored version the cache would answer and
        // no request would be made.
        TextureLoader::LoadTextureOnCache(c.url, "a.png", "v2", r.OnTexture(), r.OnError());
        ASSERT_TRUE(RunUntil([&] { return r.Done(); }));
        EXPECT_EQ(r.completes, 0);
        EXPECT_EQ(r.errors, 1);
        EXPECT_NE(r.error.find(c.expectInError), std::string::npos) << r.error;
        EXPECT_FALSE(TextureLoader::IsLoading());
        // Version and file still belong together, so a later load with "v1" can go on using the
        // cache.
        EXPECT_EQ(prefs.GetString("a.png"), "v1");
        EXPECT_EQ(ReadAll(dir / "data" / "a.png"), Png(2, 3, 255, 0, 0));
    }
}

TEST_F(TextureLoaderTest, AFailedCacheWriteReachesErrorEventAndTheFramesGoOn) {
    // A folder where the file should go: the rename over it fails.
    fs::create_directories(dir / "data" / "busy.png" / "inside");
    Result r;
    TextureLoader::LoadTextureOnCache(server.Url("/img/a.png"), "busy.png", "v1", r.OnTexture(), r.OnError());
    ASSERT_TRUE(RunUntil([&] { return r.Done(); }));
    EXPECT_EQ(r.completes, 0);
    EXPECT_EQ(r.errors, 1);
    EXPECT_NE(r.error.find("cannot replace"), std::string::npos) << r.error;
    // If the version were recorded in spite of the failed write, the entry would claim a cached
    // file that does not exist.
    EXPECT_FALSE(prefs.HasKey("busy.png")) << "no version for a file that is not there";
    EXPECT_FALSE(TextureLoader::IsLoading());
    // The only entry allowed is the folder made above, so a temporary file written before the
    // rename has to be removed on failure.
    for (const auto& entry : fs::directory_iterator(dir / "data"))
        EXPECT_EQ(entry.path().filename(), "busy.png") << "no temporary file left behind";

    // The cache folder itself cannot be made: a file stands in its way.
    std::ofstream(dir / "blocked") << "x";
    // "blocked" is a regular file, so no folder can be made below it and the write fails at an
    // earlier step than before.
    TextureLoader::SetPersistentDataPath(dir / "blocked" / "data");
    int preErrors = 0;
    std::string preError;
    TextureLoader::PreLoadTexture(server.Url("/img/a.png"), "b.png", "v1", {}, [&](const std::string& e) {
        ++preErrors;
        preError = e;
    });
    ASSERT_TRUE(RunUntil([&] { return preErrors > 0; }));
    EXPECT_NE(preError.find("cache folder"), std::string::npos) << preError;
    rt.RunFrames(2);  // the loop carries on
}

TEST_F(TextureLoaderTest, UncachedLoadsAndSprites) {
    Result plain;
    // Three loads of the same address are started before a frame runs. The list below counts
    // three, so equal addresses are not merged into one request.
    TextureLoader::LoadTexture(server.Url("/img/a.png"), plain.OnTexture(), plain.OnError());
    Engine::UI::SpritePtr sprite, cachedSprite;
    std::string spriteError;
    TextureLoader::LoadSprite(server.Url("/img/a.png"), [&](const Engine::UI::SpritePtr& s) { sprite = s; },
                              [&](const std::string& e) { spriteError = e; });
    // No error callback is passed here; a failure would show as the time limit of RunUntil running
    // out.
    TextureLoader::LoadSpriteOnCache(server.Url("/img/a.png"), "s.png", "1",
                                     [&](const Engine::UI::SpritePtr& s) { cachedSprite = s; });
    EXPECT_EQ(TextureLoader::LoadingList().size(), 3u);
    ASSERT_TRUE(RunUntil([&] { return plain.Done() && sprite && cachedSprite; })) << spriteError;
    EXPECT_EQ(plain.texture->width(), 2);
    // The sprite covers the whole texture: its size is that of the 2 x 3 image and its uv
    // rectangle spans 0 to 1.
    EXPECT_EQ(sprite->pixelSize, Engine::Vector2(2, 3));
    EXPECT_EQ(sprite->uv, (Engine::Rect{0, 0, 1, 1}));
    EXPECT_EQ(sprite->texture->height(), 3);
    // A cached sprite takes its cache name as its name.
    EXPECT_EQ(cachedSprite->name, "s.png");
    EXPECT_TRUE(fs::exists(dir / "data" / "s.png"));
    EXPECT_FALSE(prefs.HasKey(server.Url("/img/a.png"))) << "uncached loads store nothing";
    // Of the three loads one used the cache, so the folder holds "s.png" and nothing else.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "data"), fs::directory_iterator()), 1);
}

// Uses no fixture, because the runtime has to end inside the test while the server and the counter
// live on.
TEST(TextureLoaderTeardown, ARuntimeThatEndsMidDownloadCallsNothing) {
    TestSupport::LocalHttpServer server;
    server.server().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        // Far longer than the two frames below take, so the request is still open when the runtime
        // is destroyed.
        std::this_thread::sleep_for(300ms);
        res.set_content("late", "application/octet-stream");
    });
    ASSERT_TRUE(server.Start());
    int calls = 0;
    {
        // The inner block ends the runtime before the checks. `calls` is declared outside it, so
        // the references in the callbacks stay valid throughout.
        Engine::Runtime rt;
        TextureLoader::LoadTexture(server.Url("/slow"), [&](const Engine::TexturePtr&) { ++calls; },
                                   [&](const std::string&) { ++calls; });
        rt.RunFrames(2);
        EXPECT_TRUE(TextureLoader::IsLoading());
    }
    // Ending the runtime has to clear the loader's list and the pending requests and drop both
    // callbacks, the one for errors included.
    EXPECT_FALSE(TextureLoader::IsLoading());
    EXPECT_EQ(Engine::Net::PendingCount(), 0u);
    EXPECT_EQ(calls, 0);
}

TEST(TextureDecoding, RefusesWhatIsNoImage) {
    std::string error;
    const std::vector<std::uint8_t> none;
    EXPECT_FALSE(TextureLoader::GetTexture(none, &error));
    EXPECT_FALSE(error.empty());
    // Begins like a PNG but breaks off from the real signature after four bytes, so the first
    // bytes alone must not be enough to accept it.
    const std::string text = "\x89PNG but nothing after";
    EXPECT_FALSE(TextureLoader::GetTexture(std::vector<std::uint8_t>(text.begin(), text.end()), &error));
    const std::string png = Png(3, 2, 1, 2, 3);
    auto t = TextureLoader::GetTexture(std::vector<std::uint8_t>(png.begin(), png.end()), &error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(t->format(), Engine::TextureFormat::RGBA8);
    // In a 3 x 2 image pixel 5 is the last one. Its blue is byte 4 * 5 + 2 = 22, so the check
    // shows that the rows were decoded to the end.
    EXPECT_EQ(t->pixels()[4 * 5 + 2], 3);
}

}  // namespace
