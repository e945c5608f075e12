// cpp-httplib behind the development server. All state sits behind one mutex: httplib answers
// on a pool of worker threads.
#include "Framework/Network/DevServer/DevServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "Engine/Core/Log.h"
#include "Framework/Network/NetworkConfig.h"
#include "Framework/Network/WireCrypto.h"

namespace QK::Network::DevServer {

namespace Wire = QK::Network::Wire;
using Json = nlohmann::ordered_json;

// Accepts "none", "slow", "badhash", "drop", "error:<code>" and "status:<code>"; other text gives
// nullopt. For example, "status:503" yields kind Status with code 503.
std::optional<Fault> Fault::Parse(std::string_view text) {
    Fault f;
    if (text == "none") return f;
    if (text == "slow") f.kind = Kind::Slow;
    else if (text == "badhash") f.kind = Kind::BadHash;
    else if (text == "drop") f.kind = Kind::Drop;
    else if (text.rfind("error:", 0) == 0) {
        const std::string digits(text.substr(6));
        try {
            std::size_t used = 0;
            const long long v = std::stoll(digits, &used);
            // stoll stops at the first character it cannot use, so the length check refuses "12x".
            // Empty or overflowing digits throw and end in the catch below. Negative codes pass,
            // zero does not.
            if (used != digits.size() || v < INT32_MIN || v > INT32_MAX || v == 0) return std::nullopt;
            f.kind = Kind::Error;
            f.code = static_cast<std::int32_t>(v);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    } else if (text.rfind("status:", 0) == 0) {
        const std::string digits(text.substr(7));
        // Exactly three digits, so stoi can neither throw nor meet a sign; the range check then
        // leaves 100 to 599.
        if (digits.size() != 3 || digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        const int status = std::stoi(digits);
        if (status < 100 || status > 599) return std::nullopt;
        f.kind = Kind::Status;
        f.code = status;
    } else {
        return std::nullopt;
    }
    return f;
}

namespace {

// The uuid ties the user to a device, which is how user/entry finds it again. The password itself
// is not kept.
struct User {
    std::string uid, uuid, salt, passwordHash;  // salt and hash in hex
};
// The sharedKey checks and opens the requests that carry this sessionId and seals their answers.
// The uid stays empty when gate/open finds no user for the device.
struct Session {
    std::string sessionId, sharedKey, uid, uuid;
};

// Two lower-case digits per byte, leading zero included: 0x0a becomes "0a", so 16 bytes give 32
// characters.
std::string Hex(const Wire::Bytes& b) {
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    for (auto c : b) {
        s.push_back(kHex[c >> 4]);
        s.push_back(kHex[c & 15]);
    }
    return s;
}

std::string RandomText(std::size_t length) {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string s;
    while (s.size() < length) {
        // Each round draws length bytes and drops those from 248 up, so a round may fall short and
        // the outer loop draws again.
        for (auto b : Wire::RandomBytes(length)) {
            if (b < 248 && s.size() < length) s.push_back(kChars[b % 62]);  // 248 = 4*62: no bias
        }
    }
    return s;
}

// The salt goes in as its hex text, not as decoded bytes. Changing that, the round count or the
// digest would make every password hash in an existing state file fail to match.
std::string HashPassword(const std::string& password, const std::string& saltHex) {
    Wire::Bytes out(32);
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                      reinterpret_cast<const unsigned char*>(saltHex.data()), static_cast<int>(saltHex.size()), 10000,
                      EVP_sha256(), static_cast<int>(out.size()), out.data());
    return Hex(out);
}

bool SameText(const std::string& a, const std::string& b) {
    // CRYPTO_memcmp reads the same number of bytes from both sides, so the sizes must be compared
    // first; its running time does not depend on where the texts differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Ends the connection of `req` without an answer: the server side of that TCP connection is the
// socket whose peer is the request's remote port and whose own port is the local one.
bool DropConnection(const httplib::Request& req) {
    // Descriptors 0 to 2 are the standard streams. Numbers that are closed or are not connected
    // sockets fail getpeername and are passed over.
    for (int fd = 3; fd < 4096; ++fd) {
        sockaddr_in peer{}, self{};
        socklen_t pl = sizeof peer, sl = sizeof self;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0 || peer.sin_family != AF_INET) continue;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&self), &sl) != 0) continue;
        // Both ports must match, because a client in the same process owns a socket with the two
        // swapped. With client port 50000 and server port 8080, only the server side has peer
        // 50000 and own port 8080.
        if (ntohs(peer.sin_port) == req.remote_port && ntohs(self.sin_port) == req.local_port) {
            // The connection is shut down but the descriptor stays open: httplib still owns it and
            // closes it. Closing it here could let the number be reused before that second close.
            shutdown(fd, SHUT_RDWR);
            return true;
        }
    }
    return false;
}

// The base fields of an answer's data block. Error answers send them empty, and successful ones
// fill in what they need.
Json EmptyData() {
    return Json{{"sessionid", ""}, {"shared_key", ""}, {"uid", ""}, {"pwd", ""}, {"url_update", ""}};
}

// A missing block, a missing member and a value that is not text all give an empty string, so
// callers need only one test for absence.
std::string TextField(const Json& j, const char* block, const char* name) {
    auto b = j.find(block);
    if (b == j.end() || !b->is_object()) return {};
    auto v = b->find(name);
    return v != b->end() && v->is_string() ? v->get<std::string>() : std::string();
}

}  // namespace

// The options and port are set before the listening thread starts and only read after that, so
// handlers use them without further care. The fault, users, sessions, nextUid and stopped change
// while requests run and need the mutex.
struct Server::Impl {
    Options options;
    httplib::Server http;
    std::thread thread;
    int port = 0;
    std::string error;

    mutable std::mutex mutex;
    // Wakes requests held back by the Slow fault when the server stops.
    std::condition_variable stopping;
    bool stopped = false;
    Fault fault;
    std::map<std::string, User> users;        // by uid
    std::map<std::string, Session> sessions;  // by session id
    std::int64_t nextUid = 100001;
    // Atomic because it is counted and read without the mutex.
    std::atomic<std::size_t> requestCount{0};

    bool LoadState();
    void SaveState();  // mutex held
    void Handle(const httplib::Request& req, httplib::Response& res);
    void Reply(httplib::Response& res, const std::string& key, std::int32_t code, const std::string& message,
               Json data, bool badHash) const;
};

// No state file, or none on disk yet, is a fresh start and counts as success. It runs before the
// listening thread exists, so it takes no lock.
bool Server::Impl::LoadState() {
    if (!options.stateFile || !std::filesystem::exists(*options.stateFile)) return true;
    try {
        std::ifstream in(*options.stateFile, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const auto j = Json::parse(ss.str());
        // at() throws on a missing member and get() on a wrong type, so an incomplete file ends in
        // the catch like malformed JSON.
        nextUid = j.at("nextUid").get<std::int64_t>();
        for (const auto& u : j.at("users")) {
            User user{u.at("uid").get<std::string>(), u.at("uuid").get<std::string>(), u.at("salt").get<std::string>(),
                      u.at("passwordHash").get<std::string>()};
            users[user.uid] = user;
        }
        for (const auto& s : j.at("sessions")) {
            Session session{s.at("sessionId").get<std::string>(), s.at("sharedKey").get<std::string>(),
                            s.at("uid").get<std::string>(), s.at("uuid").get<std::string>()};
            sessions[session.sessionId] = session;
        }
        return true;
    } catch (const std::exception& e) {
        // Refuse to start rather than overwrite a file we cannot read.
        error = "state file " + options.stateFile->string() + " is unreadable (" + e.what() +
                "); fix or remove it";
        return false;
    }
}

// Writes the complete state after each change of users or sessions. A failure is only logged: the
// change stays in memory and the request is still answered.
void Server::Impl::SaveState() {
    if (!options.stateFile) return;
    Json j;
    j["version"] = 1;
    j["nextUid"] = nextUid;
    j["users"] = Json::array();
    for (const auto& [uid, u] : users)
        j["users"].push_back({{"uid", u.uid}, {"uuid", u.uuid}, {"salt", u.salt}, {"passwordHash", u.passwordHash}});
    j["sessions"] = Json::array();
    for (const auto& [sid, s] : sessions)
        j["sessions"].push_back({{"sessionId", s.sessionId}, {"sharedKey", s.sharedKey}, {"uid", s.uid}, {"uuid", s.uuid}});
    const std::string text = j.dump(2);
    const auto tmp = options.stateFile->string() + ".tmp";
    // The file holds live session keys: owner-only, and replaced in one rename.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        Engine::Log::Error("taxi-dev-server: cannot write " + tmp);
        return;
    }
    // A short write counts as a failure, so a truncated file does not replace the old one.
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // The data is flushed before the rename, so the final name does not come to stand for content
    // that has not reached the disk.
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    // The temporary file lies beside the target, so the rename replaces it in one step; if
    // anything failed, the previous state file remains.
    if (!ok || std::rename(tmp.c_str(), options.stateFile->c_str()) != 0) {
        Engine::Log::Error("taxi-dev-server: cannot save the state to " + options.stateFile->string());
        std::remove(tmp.c_str());
    }
}

// Seals an answer in the order JSON, AES, IV plus cipher, Base64, gzip, and signs the result with
// the same key. Handle undoes these steps for requests, so both must keep the same layout. The
// result code travels in a header, not in the JSON.
void Server::Impl::Reply(httplib::Response& res, const std::string& key, std::int32_t code, const std::string& message,
                         Json data, bool badHash) const {
    Json body;
    body["timestamp"] = static_cast<std::int64_t>(std::time(nullptr));
    body["message"] = message;
    body["data"] = std::move(data);
    const std::string json = body.dump();
    Wire::Bytes gz;
    std::string hash;
    try {
        const Wire::Bytes iv = Wire::NewAesIv();
        // The IV goes in front of the cipher text, because the receiver needs it to decrypt.
        Wire::Bytes joined = iv;
        const Wire::Bytes cipher = Wire::AesEncrypt(Wire::ToBytes(json), Wire::AesKeyOf(key), iv);
        joined.insert(joined.end(), cipher.begin(), cipher.end());
        gz = Wire::Gzip(Wire::ToBytes(Wire::Base64Encode(joined)));
        // The hash covers the gzipped bytes exactly as sent, so the receiver can check it before
        // unpacking anything.
        hash = Wire::HmacSha256Hex(key, gz);
    } catch (const std::exception& e) {
        res.status = 500;
        res.set_content(std::string("cannot encode the answer: ") + e.what(), "text/plain");
        return;
    }
    // Changes the first digit to one that surely differs, keeping the length and the hex form, so
    // only the comparison fails.
    if (badHash) hash[0] = hash[0] == '0' ? '1' : '0';
    // Application errors also answer with HTTP 200; QKF_RESULT tells them apart.
    res.status = 200;
    res.set_header("QKF_RESULT", std::to_string(code));
    res.set_header("QKFHASH", hash);
    // octet-stream: httplib would gzip a JSON or text answer once more by itself.
    res.set_content(std::string(gz.begin(), gz.end()), "application/octet-stream");
}

// Runs on a worker thread. Transport faults come first, then the session picks the key, the hash
// is checked, the body is opened and the path selects the API. From the key choice on, each
// outcome goes through Reply, so errors are sealed like successes.
void Server::Impl::Handle(const httplib::Request& req, httplib::Response& res) {
    // Counted before the faults, so dropped requests are included.
    ++requestCount;
    Fault f;
    {
        // The copy keeps one fault for the whole request even if SetFault runs meanwhile, and
        // frees the mutex before any waiting.
        std::lock_guard lock(mutex);
        f = fault;
    }
    if (f.kind == Fault::Kind::Drop) {
        // If the socket is not found, the client gets a 500 instead of a lost connection.
        if (!DropConnection(req)) res.status = 500;
        return;
    }
    if (f.kind == Fault::Kind::Status) {
        res.status = f.code;
        res.set_content("injected HTTP status " + std::to_string(f.code), "text/plain");
        return;
    }
    if (f.kind == Fault::Kind::Slow) {
        std::unique_lock lock(mutex);
        // Waiting releases the mutex, so other requests go on meanwhile. The predicate ignores
        // spurious wake-ups and ends the wait at once if the server is already stopping; the
        // request is then handled normally.
        stopping.wait_for(lock, options.slowDelay, [this] { return stopped; });
    }
    const bool badHash = f.kind == Fault::Kind::BadHash;

    // Slashes at both ends are removed, so "/gate/open/" and "/gate/open" both become "gate/open".
    std::string api = req.path;
    while (!api.empty() && api.front() == '/') api.erase(api.begin());
    while (!api.empty() && api.back() == '/') api.pop_back();

    // Held to the end of the request, so lookups, changes and SaveState form one step, and
    // pointers into the maps stay valid.
    std::lock_guard lock(mutex);
    // Requests without a sid use the initial key, others the key of their session. An unknown sid
    // has no key of its own, so its refusal is sealed with the initial one.
    std::string key = options.initialSharedKey;
    Session* session = nullptr;
    const std::string sid = req.get_header_value("sid");
    if (!sid.empty()) {
        auto it = sessions.find(sid);
        if (it == sessions.end()) return Reply(res, key, Code::SessionBroken, "session not found", EmptyData(), badHash);
        session = &it->second;
        key = session->sharedKey;
    }
    // Injected only now, so that the answer can be sealed with the session's key. The integer
    // division below picks the codes 80000 to 89999.
    if (f.kind == Fault::Kind::Error) {
        // A broken-key answer is sealed with the initial key: the client falls back to it first.
        if (f.code / 10000 == 8) key = options.initialSharedKey;
        return Reply(res, key, f.code, "fault injected: error " + std::to_string(f.code), EmptyData(), badHash);
    }

    const Wire::Bytes body(req.body.begin(), req.body.end());
    // Stays empty if the HMAC throws, and an empty value is refused below as a mismatch.
    std::string expected;
    try {
        expected = Wire::HmacSha256Hex(key, body);
    } catch (const std::exception&) {
    }
    if (expected.empty() || !SameText(req.get_header_value("hash"), expected))
        return Reply(res, key, Code::RequestHash, "request hash mismatch", EmptyData(), badHash);

    Json request;
    try {
        const Wire::Bytes joined = Wire::Base64Decode(Wire::ToText(Wire::Gunzip(body)));
        // The least possible content is a 16-byte IV and one 16-byte AES block. The check also
        // keeps the split at byte 16 within the buffer.
        if (joined.size() < 32) throw std::runtime_error("too short");
        const Wire::Bytes iv(joined.begin(), joined.begin() + 16), cipher(joined.begin() + 16, joined.end());
        std::string text = Wire::ToText(Wire::AesDecrypt(cipher, Wire::AesKeyOf(key), iv));
        while (!text.empty() && text.back() == '\0') text.pop_back();
        request = Json::parse(text);
        if (!request.is_object()) throw std::runtime_error("not an object");
    } catch (const std::exception&) {
        return Reply(res, key, Code::BadRequest, "request body unreadable", EmptyData(), badHash);
    }

    // May be empty here: user/login does not need it, while the other two APIs refuse a request
    // without it.
    const std::string uuid = TextField(request, "api", "uuid");
    if (api == "gate/open") {
        if (uuid.empty()) return Reply(res, key, Code::BadRequest, "uuid missing", EmptyData(), badHash);
        // The id is 32 hex digits, from 16 random bytes. A session is opened even for a device
        // that has no user yet.
        Session s{Hex(Wire::RandomBytes(16)), RandomText(48), "", uuid};
        // user/entry creates a user only when none has the uuid, so the search expects at most one
        // match.
        for (const auto& [uid, u] : users) {
            if (u.uuid == uuid) s.uid = uid;
        }
        sessions[s.sessionId] = s;
        SaveState();
        // The endpoints point back to this server, with the port actually bound, which matters
        // when the system chose it.
        const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
        Json data = EmptyData();
        data["sessionid"] = s.sessionId;
        data["shared_key"] = s.sharedKey;
        data["ep_api"] = base;
        data["ep_res"] = base + "res/";
        data["ep_webview"] = base + "webview/";
        data["res_ver"] = "1";
        data["manifest_ver"] = "1";
        return Reply(res, key, Code::Ok, "", std::move(data), badHash);
    }
    if (api == "user/entry") {
        if (uuid.empty()) return Reply(res, key, Code::BadRequest, "uuid missing", EmptyData(), badHash);
        // Points into the map. Map nodes do not move on insertion, so the pointer stays valid
        // until the answer is built.
        User* user = nullptr;
        for (auto& [uid, u] : users) {
            if (u.uuid == uuid) user = &u;
        }
        if (!user) {
            // The counter is saved with the state, so numbers are not given out again after a
            // restart: 100001, then 100002.
            const std::string uid = std::to_string(nextUid++);
            user = &users[uid];
            user->uid = uid;
            user->uuid = uuid;
        }
        // A repeated entry of the same device issues a new password (the old one stops working).
        const std::string password = RandomText(24);
        // A new salt goes with each new password. Only the hash is stored, so the plain password
        // exists just in this answer.
        user->salt = Hex(Wire::RandomBytes(16));
        user->passwordHash = HashPassword(password, user->salt);
        SaveState();
        Json data = EmptyData();
        data["uid"] = user->uid;
        data["pwd"] = password;
        return Reply(res, key, Code::Ok, "", std::move(data), badHash);
    }
    if (api == "user/login") {
        const std::string uid = TextField(request, "user", "uid");
        const std::string pwd = TextField(request, "user", "pwd");
        auto it = users.find(uid);
        if (it == users.end()) return Reply(res, key, Code::AccountNotFound, "account not found", EmptyData(), badHash);
        // The stored hash cannot be reversed, so the given password is hashed with the user's salt
        // and the results are compared.
        if (!SameText(HashPassword(pwd, it->second.salt), it->second.passwordHash))
            return Reply(res, key, Code::LoginFailed, "wrong password", EmptyData(), badHash);
        // Each login adds a session, and earlier ones stay usable. The answer is still sealed with
        // the key of the request, since the client learns the new key only from this answer.
        Session s{Hex(Wire::RandomBytes(16)), RandomText(48), uid, it->second.uuid};
        sessions[s.sessionId] = s;
        SaveState();
        Json data = EmptyData();
        data["sessionid"] = s.sessionId;
        data["shared_key"] = s.sharedKey;
        return Reply(res, key, Code::Ok, "", std::move(data), badHash);
    }
    return Reply(res, key, Code::UnknownApi, "unknown API " + api, EmptyData(), badHash);
}

Server::Server(Options options) : impl(std::make_unique<Impl>()) {
    impl->options = std::move(options);
    // The option only gives the starting fault; SetFault later changes this copy.
    impl->fault = impl->options.fault;
}

// Destroying a std::thread that is still joinable ends the program, so the thread has to be joined
// first.
Server::~Server() { Stop(); }

// The key and the state file are checked before the port is bound, so those failures leave nothing
// listening. On false, Error() holds the reason.
bool Server::Start() {
    Impl& m = *impl;
    if (m.options.initialSharedKey.size() < 32) {
        m.error = "the initial shared key must have at least 32 characters";
        return false;
    }
    if (!m.LoadState()) return false;
    m.http.set_keep_alive_max_count(1);  // no idle connections, so Stop() returns at once
    // The pattern takes every POST path, so unknown APIs also reach Handle and get a sealed
    // UnknownApi answer.
    m.http.Post(R"(/.*)", [&m](const httplib::Request& req, httplib::Response& res) { m.Handle(req, res); });
    if (m.options.port == 0) {
        // Port 0 lets the system choose a free port. A failure is negative in both branches, so
        // one check below covers them.
        m.port = m.http.bind_to_any_port("127.0.0.1");
    } else {
        m.port = m.http.bind_to_port("127.0.0.1", m.options.port) ? m.options.port : -1;
    }
    if (m.port <= 0) {
        m.error = "cannot listen on 127.0.0.1:" + std::to_string(m.options.port);
        return false;
    }
    // Listening blocks, so it gets its own thread. Start returns only once the server is running,
    // so callers can connect right away.
    m.thread = std::thread([&m] { m.http.listen_after_bind(); });
    while (!m.http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void Server::Stop() {
    Impl& m = *impl;
    {
        std::lock_guard lock(m.mutex);
        // Set under the mutex, so a slow request cannot miss the notification between testing the
        // flag and going to sleep. This comes before the join, which would otherwise wait out the
        // full delay.
        m.stopped = true;
    }
    m.stopping.notify_all();
    m.http.stop();
    // The joinable test lets Stop run again from the destructor, or after Wait has already joined
    // the thread.
    if (m.thread.joinable()) m.thread.join();
}

// Blocks until the listening thread ends; it does not itself ask the server to stop.
void Server::Wait() {
    if (impl->thread.joinable()) impl->thread.join();
}

int Server::Port() const { return impl->port; }
std::string Server::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(impl->port) + "/"; }
const std::string& Server::Error() const { return impl->error; }

// Takes effect for requests that read the fault after this; those already past that point keep
// their copy.
void Server::SetFault(Fault fault) {
    std::lock_guard lock(impl->mutex);
    impl->fault = fault;
}

std::size_t Server::RequestCount() const { return impl->requestCount.load(); }

std::size_t Server::UserCount() const {
    std::lock_guard lock(impl->mutex);
    return impl->users.size();
}

std::optional<std::string> Server::SessionKey(const std::string& sessionId) const {
    std::lock_guard lock(impl->mutex);
    auto it = impl->sessions.find(sessionId);
    if (it == impl->sessions.end()) return std::nullopt;
    // Returns a copy made under the lock, so the caller holds nothing that points into the map.
    return it->second.sharedKey;
}

// Returns the initial key of the configured environment, or an empty string on failure. The error
// text is optional and a null pointer is accepted. An empty networkType keeps the type named in
// the configuration.
std::string InitialKeyFromConfig(const std::filesystem::path& configFile, const std::string& networkType,
                                 std::string* error) {
    auto config = NetworkConfig::LoadFile(configFile);
    if (!config) {
        if (error) *error = "cannot read the configuration asset " + configFile.string();
        return {};
    }
    if (!networkType.empty()) {
        auto type = ParseNetworkType(networkType);
        if (!type) {
            if (error) *error = "unknown network type " + networkType;
            return {};
        }
        // Must come before InitialSharedKey(), so that the key belongs to the requested
        // environment.
        config->networkType = *type;
    }
    const std::string key = config->InitialSharedKey();
    if (key.empty() && error)
        *error = "the configuration asset has no environment " + std::string(ToString(config->Type()));
    return key;
}

}  // namespace QK::Network::DevServer
