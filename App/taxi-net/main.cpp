// taxi-net: runs one API command through the real client (queue, encoder, decoder, identity in
// the encrypted store under --data-dir) and prints the decoded response JSON.
//   taxi-net --server http://127.0.0.1:P [--data-dir DIR] [--config FILE] gate|entry|login
// Exit 0 on success, 1 when the command fails (level, type and message on stderr), 2 on usage errors.
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "Engine/Net/WebRequest.h"
#include "Engine/Storage/Prefs.h"
#include "Framework/Network/Commands.h"
#include "Framework/Network/NetworkManager.h"

namespace Net = QK::Network;

namespace {
int Usage(const std::string& message) {
    if (!message.empty()) std::cerr << "taxi-net: " << message << "\n";
    std::cerr << "usage: taxi-net --server http://127.0.0.1:P [--data-dir DIR] [--config FILE] gate|entry|login\n";
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    std::string server, dataDir, configFile, commandName;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--server" || arg == "--data-dir" || arg == "--config") {
            if (i + 1 >= argc) return Usage("missing value for " + arg);
            (arg == "--server" ? server : arg == "--data-dir" ? dataDir : configFile) = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage("unknown option " + arg);
        } else if (commandName.empty()) {
            commandName = arg;
        } else {
            return Usage("only one command at a time");
        }
    }
    if (server.empty()) return Usage("--server is required");
    if (server.rfind("http://", 0) != 0 && server.rfind("https://", 0) != 0)
        return Usage("--server must start with http:// or https://");
    if (server.back() != '/') server += '/';

    std::shared_ptr<Net::CommandBase> command;
    if (commandName == "gate") command = std::make_shared<Net::GateOpen>();
    else if (commandName == "entry") command = std::make_shared<Net::UserEntry>();
    else if (commandName == "login") command = std::make_shared<Net::UserLogin>();
    else return Usage(commandName.empty() ? "a command is required" : "unknown command " + commandName);

    if (!configFile.empty()) {
        auto config = Net::NetworkConfig::LoadFile(configFile);
        if (!config) return 1;
        Net::NetworkManager::SetConfig(std::move(config));
    }
    Engine::Prefs::Instance().Open(dataDir.empty() ? Engine::Prefs::DefaultFolder() : std::filesystem::path(dataDir));

    Net::NetworkManager::OnInitializeLoad();
    const Net::NetworkConfig* config = Net::NetworkManager::Config();
    if (!config || !config->CurrentNetworkSettings()) {
        std::cerr << "taxi-net: no usable " << Net::NetworkConfig::ConfigName << "\n";
        return 1;
    }
    Net::NetworkManager::SetBaseApiUrl(server);

    bool done = false;
    int exitCode = 0;
    command->Play(
        [&] {
            done = true;
            if (!command->ResponseBase) return;
            // The issued password and session key stay with the client (the password encrypted
            // under --data-dir); they are not echoed.
            auto json = command->ResponseBase->ToJson();
            for (const char* secret : {"pwd", "shared_key"}) {
                if (!json["data"][secret].get<std::string>().empty()) json["data"][secret] = "********";
            }
            std::cout << json.dump(2) << "\n";
        },
        [&](const Net::NetworkException& e) {
            done = true;
            exitCode = 1;
            std::cerr << "taxi-net: " << commandName << " failed: level " << Net::ToString(e.GetErrorLevel())
                      << ", type " << Net::ToString(e.GetClientErrorType()) << ", id " << e.ErrorId()
                      << ", message: " << (e.Message().empty() ? "(none)" : e.Message()) << "\n";
        });

    // Frames of ~16 ms until the command finishes; the transport's own time-out bounds the wait.
    while (!done) {
        Net::NetworkManager::Update();
        if (!done) Engine::Net::Poll(std::chrono::milliseconds(16));
    }
    Net::NetworkManager::Shutdown();
    return exitCode;
}
