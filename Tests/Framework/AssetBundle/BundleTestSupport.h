// Shared pieces of the bundle tests: a temporary folder, engine and framework log capture, a
// bundle server (cpp-httplib on 127.0.0.1, an ephemeral port) that records its requests and can
// fail, stall or answer 404, and small bundle builders.
#pragma once
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Core/Log.h"
#include "Framework/AssetBundle/BundleFile.h"
#include "Framework/AssetBundle/CustomAssetBundleManifest.h"
#include "Framework/Core/BasicConfig.h"
#include "Framework/Core/QKDebug.h"

namespace BundleTest {

namespace fs = std::filesystem;
using QK::AssetBundle::Bytes;

// Backs the bundle tests with helpers that clean up by scope: folder, log sink and server thread
// are set up in a constructor and undone in the destructor. The server's handler runs on httplib's
// threads while the test thread changes what it serves, so the path tables sit behind one mutex
// and the drip progress in atomics. A test usually puts bytes under a path that begins with a
// slash, points the code under test at the root address, then reads back the recorded requests.
inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline std::string ToText(const Bytes& b) { return std::string(b.begin(), b.end()); }

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "bundle-test-XXXXXX").string();
        // mkdtemp overwrites the XXXXXX in the string's own buffer, so pattern holds the real
        // folder name afterwards. If it fails, path_ stays empty.
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload reports failure without throwing, which matters inside a
        // destructor.
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

inline void WriteFile(const fs::path& path, const Bytes& bytes) {
    // Missing parent folders are made first, because ofstream does not create them. An existing
    // file is truncated, and the temporary stream flushes and closes at the end of the statement.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// Engine log lines while alive; QKDebug recording on (debug switch) while alive.
class LogCapture {
public:
    LogCapture() {
        // The sink captures this and may be called from other threads, hence the lock. The sink it
        // replaces is kept so the destructor can put it back; nested captures must therefore end
        // in reverse order.
        previous_ = Engine::Log::SetSink([this](const Engine::LogLine& l) {
            std::lock_guard lock(mutex_);
            lines_.push_back(l.text);
        });
        auto config = std::make_shared<QK::BasicConfig>();
        config->isDebugMode = true;
        QK::BasicConfig::Override(config);
        // The framework log is shared by the whole process, so it is emptied here to keep
        // FrameworkHas from matching lines of an earlier test.
        QK::QKDebug::BasicLogObject().Clear();
    }
    ~LogCapture() {
        // The sink has to be replaced before lines_ and mutex_ are destroyed, since the lambda
        // writes to both.
        Engine::Log::SetSink(previous_);
        QK::BasicConfig::Override(nullptr);
    }
    bool EngineHas(const std::string& part) const {
        std::lock_guard lock(mutex_);
        for (const auto& l : lines_)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    static bool FrameworkHas(const std::string& part) {
        for (const auto& l : QK::QKDebug::BasicLogObject().Logs())
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

private:
    Engine::Log::Sink previous_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Serves files by path; every GET is recorded. Paths can be made to fail (status) a number of
// times or to stall after their first bytes.
class BundleServer {
public:
    BundleServer() {
        // The pattern takes any path. Lookups use req.path, which starts with a slash, so Put,
        // FailNext, Stall and Drip need keys such as "/ab/x".
        server_.Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            std::string path = req.path;
            Bytes body;
            int status = 200;
            bool stall = false;
            {
                // The lock covers the lookup alone and the body is copied out. A reply that waits
                // for a long time then blocks neither the test thread nor other requests.
                std::lock_guard lock(mutex_);
                requests_.push_back(path);
                // A pending failure wins over a stored file and is used up per request:
                // FailNext(path, 503, 2) gives 503 twice, then the file, or 404 if there is none.
                if (auto f = failures_.find(path); f != failures_.end() && f->second.second > 0) {
                    --f->second.second;
                    status = f->second.first;
                } else if (auto it = files_.find(path); it != files_.end()) {
                    body = it->second;
                    stall = stalls_.count(path) != 0;
                } else {
                    status = 404;
                }
            }
            res.status = status;
            if (status != 200) {
                res.set_content("no such file", "application/octet-stream");
                return;
            }
            if (drips_.count(path)) {
                const std::size_t chunk = drips_.at(path);
                // The full body size is announced up front, so a client that gets less can tell
                // that the transfer is incomplete.
                res.set_content_provider(body.size(), "application/octet-stream",
                                         [this, body, chunk](size_t offset, size_t, httplib::DataSink& sink) {
                                             // With chunk 100 and a 250-byte body, offset 200 is
                                             // chunk 2. It waits until AllowChunks(3) or more,
                                             // then sends the remaining 50 bytes.
                                             const int index = static_cast<int>(offset / chunk);
                                             while (!stopping_ && allowed_ <= index)
                                                 std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                             if (stopping_) return false;
                                             const std::size_t n = std::min(chunk, body.size() - offset);
                                             const bool ok = sink.write(reinterpret_cast<const char*>(body.data() + offset), n);
                                             ++sent_;
                                             return ok;
                                         });
                return;
            }
            if (stall) {
                res.set_content_provider(body.size(), "application/octet-stream",
                                         [this, body](size_t offset, size_t, httplib::DataSink& sink) {
                                             // The first call sends 16 bytes, so a stalled file
                                             // must be at least that long. The next call arrives
                                             // with a non-zero offset and waits until the server
                                             // is being destroyed.
                                             if (offset == 0) return sink.write(reinterpret_cast<const char*>(body.data()), 16);
                                             while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                             return false;
                                         });
                return;
            }
            res.set_content(std::string(body.begin(), body.end()), "application/octet-stream");
        });
        // One request per connection keeps an idle client from holding a worker thread.
        server_.set_keep_alive_max_count(1);
        // The port is known as soon as the socket is bound, before the listening thread starts.
        // The wait below makes the server ready when the constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~BundleServer() {
        // The flag must be set before stop and join: handlers waiting in a drip or a stall leave
        // their loops only when they see it, and the listening thread cannot finish while they
        // wait.
        stopping_ = true;
        server_.stop();
        thread_.join();
    }
    // "http://127.0.0.1:<port>/"
    std::string Root() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    void Put(const std::string& path, Bytes bytes) {
        std::lock_guard lock(mutex_);
        files_[path] = std::move(bytes);
    }
    void Remove(const std::string& path) {
        std::lock_guard lock(mutex_);
        files_.erase(path);
    }
    void FailNext(const std::string& path, int status, int times) {
        std::lock_guard lock(mutex_);
        // Replaces whatever was left of an earlier setting for this path; times 0 cancels it.
        failures_[path] = {status, times};
    }
    void Stall(const std::string& path) {
        std::lock_guard lock(mutex_);
        stalls_.insert(path);
    }
    // Sends the file in chunks of `chunk` bytes, each only once AllowChunks lets it go.
    void Drip(const std::string& path, std::size_t chunk) {
        std::lock_guard lock(mutex_);
        drips_[path] = chunk;
    }
    // A running total, not an increment, and shared by all dripped paths.
    void AllowChunks(int count) { allowed_ = count; }
    int SentChunks() const { return sent_; }
    std::vector<std::string> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // Counts exact path matches, including requests answered with a failure or 404.
    int CountOf(const std::string& path) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& r : requests_) n += r == path;
        return n;
    }
    void ClearRequests() {
        std::lock_guard lock(mutex_);
        requests_.clear();
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::map<std::string, Bytes> files_;
    std::map<std::string, std::pair<int, int>> failures_;
    std::set<std::string> stalls_;
    std::map<std::string, std::size_t> drips_;
    std::atomic<int> allowed_{0}, sent_{0};
    std::vector<std::string> requests_;
};

inline Bytes MakeBundle(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<std::pair<std::string, Bytes>> entries;
    for (const auto& [name, text] : files) entries.emplace_back(name, ToBytes(text));
    std::string error;
    auto out = QK::AssetBundle::BundleArchive::Write(entries, &error);
    // A failed write is recorded as a test failure, but the caller carries on with empty bytes.
    EXPECT_TRUE(out.has_value()) << error;
    return out.value_or(Bytes{});
}

}  // namespace BundleTest
