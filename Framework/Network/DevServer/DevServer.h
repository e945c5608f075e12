// Local development server of the game API: the client's wire format (hash, gzip, AES, JSON)
// on 127.0.0.1 only, with gate/open, user/entry and user/login over real state (users, password
// hashes, sessions and their shared keys), optionally persisted to a state file, and injectable
// faults. Runs cpp-httplib on its own thread so tests can start it in-process.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace QK::Network::DevServer {

struct Fault {
    enum class Kind { None, Slow, Error, BadHash, Drop, Status };
    Kind kind = Kind::None;
    std::int32_t code = 0;  // the result code for Error, the HTTP status for Status

    // "slow", "error:CODE", "badhash", "drop", "status:HTTP" (a bare HTTP answer without the API's
    // headers, as a proxy in front of a server gives) or "none".
    static std::optional<Fault> Parse(std::string_view text);
};

// Result codes the server answers with besides the injected ones.
namespace Code {
constexpr std::int32_t Ok = 0;
constexpr std::int32_t BadRequest = 20001;        // body not decodable
constexpr std::int32_t RequestHash = 20002;       // "hash" header missing or wrong
constexpr std::int32_t UnknownApi = 20005;
constexpr std::int32_t LoginFailed = 20010;       // wrong password
constexpr std::int32_t SessionBroken = 80001;     // unknown session id: start again with the initial key
constexpr std::int32_t AccountNotFound = 90001;   // unknown user id
}  // namespace Code

struct Options {
    int port = 0;  // 0 = an ephemeral port
    std::string initialSharedKey;
    std::optional<std::filesystem::path> stateFile;
    Fault fault;
    std::chrono::milliseconds slowDelay{3000};
};

class Server {
public:
    explicit Server(Options options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Loads the state file (if any) and starts listening on 127.0.0.1 on a thread of its own.
    // Returns false with the reason in Error() when the state is unreadable or the port is taken.
    bool Start();
    void Stop();
    // Blocks until Stop() (the executable's main loop).
    void Wait();
    int Port() const;
    std::string BaseUrl() const;  // "http://127.0.0.1:P/"
    const std::string& Error() const;

    void SetFault(Fault fault);
    // Requests received so far (also the faulted ones).
    std::size_t RequestCount() const;
    std::size_t UserCount() const;
    std::optional<std::string> SessionKey(const std::string& sessionId) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

// Reads initialSharedKey of the given environment (default: the asset's networkType) from the
// configuration asset; empty with the reason in *error when it cannot.
std::string InitialKeyFromConfig(const std::filesystem::path& configFile, const std::string& networkType,
                                 std::string* error);

}  // namespace QK::Network::DevServer
