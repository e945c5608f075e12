// taxi-dev-server: the game API for local development on 127.0.0.1, speaking the client's wire
// format with real users, passwords and sessions.
//   taxi-dev-server --port P [--state FILE] [--fault slow|error:CODE|badhash|drop|status:HTTP]
//                   [--config QK.Network.Config.json] [--network-type VM] [--slow-ms N]
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "Framework/Network/DevServer/DevServer.h"
#include "Framework/Network/NetworkConfig.h"

namespace {
// A null message prints the usage text alone, as --help needs. The result is the exit code for bad
// usage.
int Usage(const char* message) {
    if (message) std::cerr << "taxi-dev-server: " << message << "\n";
    std::cerr << "usage: taxi-dev-server --port P [--state FILE] [--fault slow|error:CODE|badhash|drop|status:HTTP]\n"
                 "                       [--config FILE] [--network-type NAME] [--slow-ms N]\n";
    return 2;
}
// Accepts text only if stol consumes all of it and the number lies between lo and hi, both
// included. "80x" is refused because 2 of its 3 characters are used. Text without a number, or one
// too large for long, makes stol throw and gives false. On failure out keeps its old value.
bool ParseInt(const std::string& text, int lo, int hi, int& out) {
    try {
        std::size_t used = 0;
        const long v = std::stol(text, &used);
        if (used != text.size() || v < lo || v > hi) return false;
        out = static_cast<int>(v);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
}  // namespace

int main(int argc, char** argv) {
    namespace Dev = QK::Network::DevServer;
    Dev::Options options;
    std::filesystem::path config = QK::Network::NetworkConfig::ResourcePath(QK::Network::NetworkConfig::ConfigName);
    std::string networkType;
    bool havePort = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves i on to the value, so the loop's own step then lands on the next option. Gives
        // nullptr when nothing follows.
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) return nullptr;
            (void)name;
            return argv[++i];
        };
        // Has to come before the value is fetched, since help takes none. The comma operator
        // discards the 2 from Usage and returns 0.
        if (arg == "--help" || arg == "-h") return Usage(nullptr), 0;
        // The value is fetched before the name is checked, so an unknown option in last place is
        // reported as lacking a value.
        const char* v = value(arg.c_str());
        if (!v) return Usage(("missing value for " + arg).c_str());
        if (arg == "--port") {
            if (!ParseInt(v, 1, 65535, options.port)) return Usage("--port needs a number from 1 to 65535");
            havePort = true;
        } else if (arg == "--state") {
            options.stateFile = v;
        } else if (arg == "--fault") {
            auto fault = Dev::Fault::Parse(v);
            if (!fault) return Usage("--fault takes slow, error:CODE (non-zero), badhash, drop or status:HTTP (100-599)");
            options.fault = *fault;
        } else if (arg == "--config") {
            config = v;
        } else if (arg == "--network-type") {
            networkType = v;
        } else if (arg == "--slow-ms") {
            int ms = 0;
            if (!ParseInt(v, 0, 600000, ms)) return Usage("--slow-ms needs a number of milliseconds");
            options.slowDelay = std::chrono::milliseconds(ms);
        } else {
            return Usage(("unknown option " + arg).c_str());
        }
    }
    if (!havePort) return Usage("--port is required");

    std::string error;
    // Done after the loop because the key depends on both --config and --network-type, which may
    // come in either order. An empty key means failure, with the reason in error.
    options.initialSharedKey = Dev::InitialKeyFromConfig(config, networkType, &error);
    if (options.initialSharedKey.empty()) {
        std::cerr << "taxi-dev-server: " << error << "\n";
        return 1;
    }

    // Wait for the stop signal in this thread; the server answers on its own threads.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Must precede Start: new threads inherit the signal mask, so neither signal can end the
    // process through a server thread, and both stay pending for sigwait.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    Dev::Server server(options);
    if (!server.Start()) {
        std::cerr << "taxi-dev-server: " << server.Error() << "\n";
        return 1;
    }
    // endl flushes, so a script reading through a pipe sees this line at once.
    std::cout << "taxi-dev-server: listening on " << server.BaseUrl() << std::endl;
    int received = 0;
    sigwait(&signals, &received);
    server.Stop();
    std::cout << "taxi-dev-server: stopped" << std::endl;
    return 0;
}
