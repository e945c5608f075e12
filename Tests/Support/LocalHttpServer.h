// A cpp-httplib server on 127.0.0.1 at an ephemeral port, listening on its own thread for the
// life of the object. Register routes on server() before Start().
#pragma once
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace TestSupport {

class LocalHttpServer {
public:
    LocalHttpServer() { server_.set_keep_alive_max_count(1); }  // no idle connection to wait for at stop
    ~LocalHttpServer() { Stop(); }
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    httplib::Server& server() { return server_; }

    // Binds and starts listening; false when no port could be bound.
    bool Start() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) return false;
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }
    void Stop() {
        if (!thread_.joinable()) return;
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace TestSupport
