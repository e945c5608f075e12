// Engine::Net against a cpp-httplib server on 127.0.0.1: raw bodies, error statuses, headers,
// time-outs and refused connections, all delivered from Poll().
#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "Engine/Net/WebRequest.h"

using namespace std::chrono_literals;
namespace Net = Engine::Net;

namespace {

// Compresses text into one complete gzip stream in memory. Both the /fail handler and the test
// that checks its answer call this with the same input and settings, so the two results can be
// compared byte for byte.
std::string Gzip(const std::string& text) {
    z_stream z{};
    // Window bits of 15 plus 16 make zlib write a gzip header and trailer instead of its own zlib
    // wrapper.
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size, so the single deflate call with Z_FINISH has room to
    // end the stream and needs no output loop.
    std::string out(deflateBound(&z, text.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // The buffer was sized for the worst case. Without this trim the unused zero bytes would count
    // as part of the body.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A loopback port that nothing listens on: bound once, then closed without listen().
int UnusedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Zero initialisation leaves sin_port at 0, which lets the kernel choose a free port in bind.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    // Reads back the port the kernel chose, in network byte order, hence the ntohs on return.
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

class WebRequestTest : public ::testing::Test {
protected:
    // Routes are registered before the server thread starts. The port is bound first, so Url()
    // works as soon as this returns, and the closing wait makes sure the accept loop is running
    // before a test sends or TearDown stops it.
    void SetUp() override {
        server.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            // Runs on the server thread. The fields are filled before the answer goes out, so a
            // test that reads them after Run() has its response sees this request's values.
            lastBody = req.body;
            lastHeaderX = req.get_header_value("X-Test");
            lastAcceptEncoding = req.get_header_value("Accept-Encoding");
            res.set_header("QKF_RESULT", "0");
            res.set_content(req.body, "application/octet-stream");
        });
        server.Post("/fail", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            // Labels the body as gzip by hand; the body is compressed already, so a client that
            // decoded it would hand back 2000 letters instead of these bytes.
            res.set_header("Content-Encoding", "gzip");
            res.set_content(Gzip(std::string(2000, 'a')), "application/octet-stream");
        });
        server.Post("/slow", [](const httplib::Request&, httplib::Response& res) {
            // Longer than the 150 ms limit in the time-out test and shorter than the 2000 ms one
            // in the cancel test.
            std::this_thread::sleep_for(600ms);
            res.set_content("late", "text/plain");
        });
        server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(100000, 'h'), "application/octet-stream");
        });
        // 100000 bytes in chunks, with no length announced.
        server.Get("/stream", [](const httplib::Request&, httplib::Response& res) {
            // Called repeatedly with the number of bytes sent so far: offsets 0 to 90000 each add
            // 10000 bytes, and offset 100000 ends the stream.
            res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
                if (offset >= 100000) {
                    sink.done();
                    return true;
                }
                const std::string chunk(10000, 's');
                return sink.write(chunk.data(), chunk.size());
            });
        });
        server.set_keep_alive_max_count(1);  // no idle connections to wait for at stop()
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(1ms);
    }
    void TearDown() override {
        // stop() makes listen_after_bind return. It must come before join, which would otherwise
        // wait for ever.
        server.stop();
        thread.join();
    }
    std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    // Sends one request and polls until it is finished. The callback writes to locals by
    // reference, so it has to be delivered before this returns; the 5 s allowance is well above
    // the request time-outs of at most 2 s.
    Net::Response Run(Net::Request req) {
        Net::Response got;
        bool called = false;
        Net::Send(std::move(req), [&](const Net::Response& r) { got = r; called = true; });
        EXPECT_TRUE(Net::PollUntilIdle(5s));
        EXPECT_TRUE(called);
        return got;
    }

    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::string lastBody, lastHeaderX, lastAcceptEncoding;
};

TEST_F(WebRequestTest, PostSendsBytesAndHeadersAndReturnsRawBody) {
    // The zero byte and 0xff would expose any step that treats the body as a C string or as text.
    Net::Bytes body = {0x1f, 0x8b, 0x00, 0xff, 'x'};
    auto r = Run({Net::Method::Post, Url("/echo"), {{"X-Test", "1"}, {"Accept-Encoding", "gzip"}}, body, 2000ms});
    EXPECT_EQ(r.outcome, Net::Outcome::Completed);
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.errorText.empty());
    EXPECT_TRUE(r.hasHeaders);
    EXPECT_EQ(r.body, body);
    EXPECT_EQ(lastBody, std::string(body.begin(), body.end()));
    EXPECT_EQ(lastHeaderX, "1");
    EXPECT_EQ(lastAcceptEncoding, "gzip");
    // The server sent QKF_RESULT, so this lower-case lookup and the next one together show that
    // header names match without regard to case.
    EXPECT_EQ(r.headers.Find("qkf_result"), "0");
    EXPECT_EQ(r.headers.Find("QKF_RESULT"), "0");
    EXPECT_FALSE(r.headers.Find("QKFHASH").has_value());
}

TEST_F(WebRequestTest, ErrorStatusKeepsHeadersAndUndecodedBody) {
    auto r = Run({Net::Method::Post, Url("/fail"), {{"Accept-Encoding", "gzip"}}, {}, 2000ms});
    // An HTTP error status still counts as Completed, since an answer arrived; the failure shows
    // in status and errorText.
    EXPECT_EQ(r.outcome, Net::Outcome::Completed);
    EXPECT_EQ(r.status, 500);
    EXPECT_NE(r.errorText.find("500"), std::string::npos);
    EXPECT_EQ(std::string(r.body.begin(), r.body.end()), Gzip(std::string(2000, 'a')));
    EXPECT_EQ(r.headers.Find("content-encoding"), "gzip");
}

TEST_F(WebRequestTest, TimeoutIsReportedApartFromOtherFailures) {
    auto slow = Run({Net::Method::Post, Url("/slow"), {}, {}, 150ms});
    EXPECT_EQ(slow.outcome, Net::Outcome::Timeout);
    EXPECT_FALSE(slow.errorText.empty());

    const int freePort = UnusedPort();
    auto refused = Run({Net::Method::Post, "http://127.0.0.1:" + std::to_string(freePort) + "/x", {}, {}, 2000ms});
    EXPECT_EQ(refused.outcome, Net::Outcome::Failed);
    EXPECT_FALSE(refused.hasHeaders);
}

TEST_F(WebRequestTest, GetReportsProgressAndCompletesInsidePoll) {
    std::uint64_t lastReceived = 0;
    bool completed = false;
    Net::Send({Net::Method::Get, Url("/hello"), {}, {}, 2000ms},
              [&](const Net::Response& r) {
                  completed = true;
                  EXPECT_EQ(r.body.size(), 100000u);
              },
              [&](const Net::Progress& p) { lastReceived = std::max(lastReceived, p.received); });
    EXPECT_FALSE(completed);  // nothing happens outside Poll()
    ASSERT_TRUE(Net::PollUntilIdle(5s));
    EXPECT_TRUE(completed);
    // Progress must reach the full body size, not stop at the last partial report.
    EXPECT_EQ(lastReceived, 100000u);
}

// An answer larger than the request allows is cut off and reported as a failure, whether its size
// is announced up front or only shows while it streams in.
TEST_F(WebRequestTest, AnOversizedBodyIsAFailureNotAnAllocation) {
    for (const char* path : {"/hello", "/stream"}) {
        SCOPED_TRACE(path);
        Net::Request req{Net::Method::Get, Url(path), {}, {}, 2000ms};
        // /hello exceeds this by its announced length, /stream only once its first 10000-byte
        // chunk comes in.
        req.maxResponseBytes = 4096;
        auto r = Run(std::move(req));
        EXPECT_EQ(r.outcome, Net::Outcome::Failed);
        EXPECT_NE(r.errorText.find("4096"), std::string::npos) << r.errorText;
        EXPECT_LE(r.body.size(), 4096u);
    }
    Net::Request roomy{Net::Method::Get, Url("/hello"), {}, {}, 2000ms};
    // The limit is inclusive: a body of exactly the permitted size is accepted.
    roomy.maxResponseBytes = 100000;
    EXPECT_EQ(Run(std::move(roomy)).body.size(), 100000u);
}

TEST_F(WebRequestTest, CancelDeliversCancelledOnce) {
    int calls = 0;
    Net::Outcome outcome{};
    auto id = Net::Send({Net::Method::Post, Url("/slow"), {}, {}, 2000ms}, [&](const Net::Response& r) {
        ++calls;
        outcome = r.outcome;
    });
    Net::Poll();
    Net::Cancel(id);
    // No Poll() follows Cancel(), so the callback has to run inside Cancel() itself. The handler
    // sleeps 600 ms, which keeps a normal answer from getting in first.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(outcome, Net::Outcome::Cancelled);
    EXPECT_EQ(Net::PendingCount(), 0u);
}

}  // namespace
