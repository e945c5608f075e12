// The API client end to end against the development server on 127.0.0.1: identity, sessions,
// retries, time-outs, error routing, tampered answers and offline mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "Engine/Net/WebRequest.h"
#include "Engine/Storage/Prefs.h"
#include "Framework/Network/Commands.h"
#include "Framework/Network/DevServer/DevServer.h"
#include "Framework/Network/NetworkErrorHandler.h"
#include "Framework/Network/NetworkManager.h"

namespace QK::Network {
namespace {

using namespace std::chrono_literals;
namespace Dev = DevServer;

// Client configuration and server options both use this key; requests before a session depend on
// the two being equal.
const std::string kInitialKey = "test-initial-shared-key-0123456789-abcdefgh";

// Records which of the three ways a command ended: success, interrupt, or an error handed to the
// caller. Done() holds as soon as one of them has happened.
struct Outcome {
    bool succeeded = false;
    bool critical = false;
    std::optional<NetworkException> error;
    bool Done() const { return succeeded || critical || error.has_value(); }
};

// Runs the real client against a server in the same process. NetworkManager, the error handlers
// and Prefs are shared by all tests, so SetUp and TearDown clear them around each one.
class ClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep parallel runs apart. A folder left by an earlier run with
        // the same id is deleted before use.
        dir = std::filesystem::temp_directory_path() /
              ("taxi-net-test-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        // Prefs must be open before OnInitializeLoad, which loads or creates the device identity
        // there. The server must start before SetConfig, which asks it for its port.
        Engine::Prefs::Instance().Open(dir / "prefs");
        StartServer();
        SetConfig(2.0f, 2, true);
        NetworkErrorHandler::Clear();
        NetworkManager::OnInitializeLoad();
    }
    void TearDown() override {
        // The client stops while the server still exists, and the folder goes last, once neither
        // side needs it.
        NetworkManager::Shutdown();
        NetworkManager::SetConfig(std::nullopt);
        NetworkManager::ClearTimeEvents();
        NetworkErrorHandler::Clear();
        server.reset();
        std::filesystem::remove_all(dir);
    }

    void StartServer(std::optional<std::filesystem::path> state = std::nullopt) {
        Dev::Options options;
        options.initialSharedKey = kInitialKey;
        options.slowDelay = 2000ms;  // far beyond the client's 200 ms limit below
        options.stateFile = std::move(state);
        server = std::make_unique<Dev::Server>(options);
        // A failed ASSERT in a helper leaves just the helper, so a test would go on after this and
        // fail again in its later steps.
        ASSERT_TRUE(server->Start()) << server->Error();
    }
    // Takes the port from the running server, so it has to be called again whenever a test
    // replaces the server.
    void SetConfig(float timeout, int retries, bool connect) {
        NetworkConfig c;
        c.isConnectServer = connect;
        c.networkType = NetworkType::VM;
        c.settingList = {{NetworkType::VM, ProtocolType::Http, "127.0.0.1:" + std::to_string(server->Port()), kInitialKey}};
        c.timeoutSeconds = timeout;
        c.retryCount = retries;
        NetworkManager::SetConfig(c);
    }

    // Frames until `done` holds; the limit only guards against a hang.
    bool RunUntil(const std::function<bool()>& done) {
        // Each round runs one client frame, checks the condition and then waits up to 5 ms for
        // network activity. Callbacks run inside Update, so their effect is seen in the same
        // round.
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end) {
            NetworkManager::Update();
            if (done()) return true;
            Engine::Net::Poll(5ms);
        }
        return false;
    }
    std::shared_ptr<Outcome> Play(const std::shared_ptr<CommandBase>& command) {
        // The callbacks share ownership of the outcome, so one that fires after the test has
        // dropped its pointer still writes to a live object.
        auto outcome = std::make_shared<Outcome>();
        command->Play([outcome] { outcome->succeeded = true; },
                      [outcome](const NetworkException& e) { outcome->error = e; });
        command->CriticalEvent = [outcome] { outcome->critical = true; };
        return outcome;
    }
    std::shared_ptr<Outcome> Run(const std::shared_ptr<CommandBase>& command) {
        auto outcome = Play(command);
        // EXPECT is used because the function returns a value. After a time-out the caller gets an
        // unfinished outcome, so tests still check its fields.
        EXPECT_TRUE(RunUntil([&] { return outcome->Done(); })) << command->ApiName() << " did not finish";
        return outcome;
    }

    std::filesystem::path dir;
    std::unique_ptr<Dev::Server> server;
};

TEST_F(ClientTest, StartCreatesAndKeepsTheDeviceIdentity) {
    const std::string uuid = NetworkManager::DeviceUuid();
    // The fixed 4 and the group [89ab] are the version and variant digits of a random UUID.
    EXPECT_TRUE(std::regex_match(uuid, std::regex("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")));
    EXPECT_EQ(NetworkSaveData::Load().uuid, uuid) << "stored at once";
    // Shutdown and a new initialization stand in for a restart: the same id has to come back from
    // the saved data. Reset, by contrast, gives up the identity.
    NetworkManager::Shutdown();
    NetworkManager::OnInitializeLoad();
    EXPECT_EQ(NetworkManager::DeviceUuid(), uuid);
    NetworkManager::Reset();
    EXPECT_NE(NetworkManager::DeviceUuid(), uuid);
    EXPECT_FALSE(NetworkManager::IsEntry());
}

TEST_F(ClientTest, EntryThenLoginStoresIdentityAndSession) {
    auto login0 = std::make_shared<UserLogin>();
    auto early = Run(login0);
    ASSERT_TRUE(early->error);
    EXPECT_EQ(early->error->ErrorId(), Dev::Code::AccountNotFound) << "empty uid and pwd before any entry";
    EXPECT_EQ(early->error->GetErrorLevel(), ErrorLevel::AccountNotFound);

    auto entry = std::make_shared<UserEntry>();
    ASSERT_TRUE(Run(entry)->succeeded);
    EXPECT_TRUE(NetworkManager::IsEntry());
    EXPECT_EQ(server->UserCount(), 1u);
    const NetworkSaveData stored = NetworkSaveData::Load();
    EXPECT_EQ(stored.userId, entry->ResponseData()->uid);
    EXPECT_EQ(stored.password, entry->ResponseData()->pwd);
    EXPECT_FALSE(NetworkManager::Activity()->SessionId()) << "entry opens no session";

    auto login = std::make_shared<UserLogin>();
    ASSERT_TRUE(Run(login)->succeeded);
    // The test fills in no credentials; the login command takes them from the saved identity.
    EXPECT_EQ(login->request.user.uid, stored.userId);
    const auto sid = NetworkManager::Activity()->SessionId();
    ASSERT_TRUE(sid);
    EXPECT_EQ(server->SessionKey(*sid), NetworkManager::Activity()->SharedKey());

    // The password lives only encrypted in the preference file.
    std::ifstream prefs(dir / "prefs" / Engine::Prefs::kFileName);
    const std::string text((std::istreambuf_iterator<char>(prefs)), {});
    // Searching for an empty text would return 0, so this check also fails if no password was
    // stored at all.
    EXPECT_EQ(text.find(stored.password), std::string::npos);
}

TEST_F(ClientTest, SharedKeySwitchesAfterGateOpen) {
    std::vector<std::int64_t> times;
    NetworkManager::AddTimeEvent([&](std::int64_t t) { times.push_back(t); });
    auto gate = std::make_shared<GateOpen>();
    std::optional<GateOpenBasicData> hooked;
    // The hook is static and refers to the local variable hooked, so it is taken out again right
    // after the request.
    GateOpen::SetServerDataHook([&](const GateOpenBasicData& d) { hooked = d; });
    ASSERT_TRUE(Run(gate)->succeeded);
    GateOpen::SetServerDataHook({});
    EXPECT_EQ(gate->request.api.uuid, NetworkManager::DeviceUuid());
    EXPECT_TRUE(gate->RequestJson().find(R"("user":{})") != std::string::npos);

    NetworkActivity& activity = *NetworkManager::Activity();
    ASSERT_TRUE(activity.SessionId());
    EXPECT_NE(activity.SharedKey(), kInitialKey);
    // The client has left the initial key, and both sides must hold the same new one for the
    // session.
    EXPECT_EQ(server->SessionKey(*activity.SessionId()), activity.SharedKey());
    ASSERT_EQ(times.size(), 1u);
    EXPECT_EQ(times[0], gate->Response()->timestamp);
    ASSERT_TRUE(hooked);
    EXPECT_EQ(hooked->res_ver, "1");
    EXPECT_EQ(NetworkManager::BaseApiUrl(), "Http://127.0.0.1:" + std::to_string(server->Port()) + "/")
        << "ep_api does not move the base URL";

    // The next request travels under the session key; the server only accepts it with that key.
    ASSERT_TRUE(Run(std::make_shared<UserEntry>())->succeeded);
}

TEST_F(ClientTest, ErrorLevelsReachTheirHandlers) {
    // Without retries each fault costs exactly one request, which the count at the end relies on.
    SetConfig(2.0f, 0, true);
    struct Case {
        std::int32_t code;
        ErrorLevel handler;
    } cases[] = {
        {10001, ErrorLevel::Warning},       {20001, ErrorLevel::Critical},    {9999, ErrorLevel::Critical},
        {30001, ErrorLevel::Others},        {45000, ErrorLevel::ClientUpdate}, {50001, ErrorLevel::Maintenance},
        {60001, ErrorLevel::Ban},           {70001, ErrorLevel::Inquiry},      {80001, ErrorLevel::BreakSharedKey},
        {90001, ErrorLevel::AccountNotFound}, {100000, ErrorLevel::Warning},   {-10000, ErrorLevel::Warning},
    };
    std::vector<std::pair<ErrorLevel, std::int32_t>> seen;
    // A handler is registered for each of the nine levels, so an error sent to the wrong one is
    // seen too. Calling next() passes the error on, and the command can then finish with it.
    for (int level = 1; level <= 9; ++level) {
        NetworkErrorHandler::Add(static_cast<ErrorLevel>(level),
                                 [&seen, level](const auto&, const NetworkException& e, const auto& next, const auto&) {
                                     seen.emplace_back(static_cast<ErrorLevel>(level), e.ErrorId());
                                     next();
                                 });
    }
    for (const auto& c : cases) {
        server->SetFault({Dev::Fault::Kind::Error, c.code});
        auto outcome = Run(std::make_shared<GateOpen>());
        ASSERT_TRUE(outcome->error) << c.code;
        EXPECT_EQ(outcome->error->ErrorId(), c.code);
        EXPECT_EQ(outcome->error->Message(), "fault injected: error " + std::to_string(c.code))
            << "the server's message reaches the caller";
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), std::make_pair(c.handler, c.code));
    }
    // Twelve cases and twelve entries: each error reached one handler, once.
    EXPECT_EQ(seen.size(), std::size(cases));
    EXPECT_EQ(server->RequestCount(), std::size(cases)) << "nothing is resent with retryCount 0";
}

TEST_F(ClientTest, WarningsAreResentWithTheSameBytesThenReported) {
    server->SetFault({Dev::Fault::Kind::Error, 10001});
    int warnings = 0;
    NetworkErrorHandler::AddWarningHandler([&](const auto&, const auto&, const auto& next, const auto&) {
        ++warnings;
        // With retryCount 2 the command is sent 3 times before the handler hears of it. Loading
        // has already ended by then, so a handler can show a dialog without the loading state
        // still on.
        EXPECT_EQ(NetworkManager::SendCount(), 3);
        EXPECT_FALSE(NetworkManager::IsLoading());
        next();
    });
    auto outcome = Run(std::make_shared<GateOpen>());
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(server->RequestCount(), 3u) << "1 + retryCount sends";

    server->SetFault({Dev::Fault::Kind::Error, 20001});
    Run(std::make_shared<GateOpen>());
    // The server's count runs on through the test: 3 sends from the warning plus 1 for the
    // critical error.
    EXPECT_EQ(server->RequestCount(), 4u) << "a critical error is not resent";
}

TEST_F(ClientTest, TimeoutIsRetriedThenReported) {
    // Each try ends after 200 ms while the server waits 2000 ms, so all three run out well within
    // the 10 s limit of RunUntil.
    SetConfig(0.2f, 2, true);
    server->SetFault({Dev::Fault::Kind::Slow, 0});
    auto outcome = Run(std::make_shared<GateOpen>());
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->GetClientErrorType(), ClientErrorType::Timeout);
    EXPECT_EQ(outcome->error->GetErrorLevel(), ErrorLevel::Warning);
    // The client may give up on the last try before the server has counted it, so the count is
    // waited for instead of read once.
    EXPECT_TRUE(RunUntil([&] { return server->RequestCount() == 3u; })) << server->RequestCount();
    EXPECT_FALSE(NetworkManager::IsConnection());
}

TEST_F(ClientTest, DroppedConnectionIsAWarning) {
    SetConfig(2.0f, 1, true);
    server->SetFault({Dev::Fault::Kind::Drop, 0});
    auto outcome = Run(std::make_shared<GateOpen>());
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->GetClientErrorType(), ClientErrorType::WWW);
    // One retry allowed, so a dropped connection is tried twice.
    EXPECT_EQ(server->RequestCount(), 2u);
}

// A bare HTTP error without the API's headers is reported as that status and resent like any
// transport failure; a refused connection carries the transport's reason.
TEST_F(ClientTest, HttpErrorsAndTransportFailuresSayWhatHappened) {
    SetConfig(2.0f, 1, true);
    server->SetFault(*Dev::Fault::Parse("status:500"));
    auto outcome = Run(std::make_shared<GateOpen>());
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->GetClientErrorType(), ClientErrorType::WWW);
    EXPECT_EQ(outcome->error->GetErrorLevel(), ErrorLevel::Warning);
    EXPECT_NE(outcome->error->Message().find("500"), std::string::npos) << outcome->error->Message();
    EXPECT_EQ(server->RequestCount(), 2u) << "resent once";

    // The port is read before the server goes away. With nothing listening there the connection is
    // refused. SetConfig would ask the missing server for its port, so the configuration is built
    // by hand.
    const int port = server->Port();
    server.reset();
    NetworkConfig c;
    c.isConnectServer = true;
    c.networkType = NetworkType::VM;
    c.settingList = {{NetworkType::VM, ProtocolType::Http, "127.0.0.1:" + std::to_string(port), kInitialKey}};
    c.timeoutSeconds = 2.0f;
    c.retryCount = 0;
    NetworkManager::SetConfig(c);
    outcome = Run(std::make_shared<GateOpen>());
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->GetClientErrorType(), ClientErrorType::WWW);
    EXPECT_FALSE(outcome->error->Message().empty()) << "the transport's reason is lost";
}

TEST_F(ClientTest, TamperedAnswerIsRejectedUnread) {
    server->SetFault({Dev::Fault::Kind::BadHash, 0});
    auto gate = std::make_shared<GateOpen>();
    auto outcome = Run(gate);
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->GetClientErrorType(), ClientErrorType::InvalidResponseHash);
    EXPECT_EQ(outcome->error->GetErrorLevel(), ErrorLevel::Critical);
    // The hash is checked before the answer is parsed, so neither the response nor a session may
    // exist. The level is critical, so there is a single request although two retries are allowed.
    EXPECT_EQ(gate->ResponseBase, nullptr);
    EXPECT_FALSE(NetworkManager::Activity()->SessionId()) << "nothing of the answer was applied";
    EXPECT_EQ(server->RequestCount(), 1u);
}

TEST_F(ClientTest, BrokenSharedKeyFallsBackToTheInitialKey) {
    ASSERT_TRUE(Run(std::make_shared<GateOpen>())->succeeded);
    ASSERT_TRUE(NetworkManager::Activity()->SessionId());
    // The session is valid at this point; the injected code makes the server claim that the shared
    // key is broken. The client must then drop the session and go back to the initial key by
    // itself.
    server->SetFault({Dev::Fault::Kind::Error, 80001});
    auto outcome = Run(std::make_shared<UserEntry>());
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->GetErrorLevel(), ErrorLevel::BreakSharedKey) << "verified with the initial key";
    EXPECT_FALSE(NetworkManager::Activity()->SessionId());
    EXPECT_EQ(NetworkManager::Activity()->SharedKey(), kInitialKey);
    // An empty fault switches the injection off, so the next request shows whether client and
    // server agree on the initial key again.
    server->SetFault({});
    EXPECT_TRUE(Run(std::make_shared<UserEntry>())->succeeded) << "the next request goes without a session";
}

TEST_F(ClientTest, InterruptEndsEveryQueuedCommandAndTheSession) {
    ASSERT_TRUE(Run(std::make_shared<GateOpen>())->succeeded);
    server->SetFault({Dev::Fault::Kind::Error, 20001});
    NetworkErrorHandler::AddCriticalHandler(
        [](const auto&, const auto&, const auto&, const auto& interrupt) { interrupt(); });
    // Both commands are queued before any frame runs, so the second is still waiting when the
    // first fails and the handler calls interrupt instead of next.
    auto first = Play(std::make_shared<GateOpen>());
    auto second = Play(std::make_shared<UserEntry>());
    ASSERT_TRUE(RunUntil([&] { return first->Done() && second->Done(); }));
    EXPECT_TRUE(first->critical);
    EXPECT_TRUE(second->critical);
    EXPECT_FALSE(first->error) << "an interrupt does not also fail the command";
    EXPECT_EQ(NetworkManager::QueueCount(), 0u);
    EXPECT_FALSE(NetworkManager::Activity()->SessionId());
    // The opening GateOpen and the failed one make two requests.
    EXPECT_EQ(server->RequestCount(), 2u) << "the second command was never sent";
}

TEST_F(ClientTest, CommandsGoOneAfterAnotherInPlayOrder) {
    std::vector<std::string> order;
    auto gate = std::make_shared<GateOpen>();
    auto entry = std::make_shared<UserEntry>();
    bool loadingBetween = false;
    // Read inside the first command's callback, while the second is still queued: loading must
    // stay on between them. The empty error callback means that a failure would show up as a
    // time-out of RunUntil.
    gate->Play([&] { order.push_back("gate"); loadingBetween = NetworkManager::IsLoading(); }, {});
    entry->Play([&] { order.push_back("entry"); }, {});
    ASSERT_TRUE(RunUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"gate", "entry"}));
    EXPECT_TRUE(loadingBetween);
    EXPECT_FALSE(NetworkManager::IsLoading());
}

TEST_F(ClientTest, OfflineModeAnswersWithoutTraffic) {
    SetConfig(2.0f, 2, false);
    std::vector<std::int64_t> times;
    NetworkManager::AddTimeEvent([&](std::int64_t t) { times.push_back(t); });
    auto gate = std::make_shared<GateOpen>();
    auto outcome = Play(gate);
    // One frame is enough offline, so RunUntil is not needed. Success comes without a response
    // object, and time listeners get 0, so callers must cope with both.
    NetworkManager::Update();
    EXPECT_TRUE(outcome->succeeded) << "answered on the next frame";
    EXPECT_EQ(times, std::vector<std::int64_t>{0});
    EXPECT_EQ(gate->ResponseBase, nullptr);
    EXPECT_EQ(server->RequestCount(), 0u);
}

TEST_F(ClientTest, ObservableEmitsTheCommand) {
    auto gate = std::make_shared<GateOpen>();
    std::shared_ptr<GateOpen> got;
    bool completed = false;
    // There is no Play call: subscribing through the observable is enough to get the command sent.
    // The emitted value is the same command object, with its response filled in.
    auto sub = gate->OnRequestAsObservable<GateOpen>().Subscribe(
        [&](const std::shared_ptr<GateOpen>& g) { got = g; }, [&] { completed = true; });
    ASSERT_TRUE(RunUntil([&] { return completed; }));
    EXPECT_EQ(got, gate);
    EXPECT_TRUE(gate->ResponseData());
}

TEST_F(ClientTest, ServerStateSurvivesARestart) {
    const auto state = dir / "server-state.json";
    // The old server is gone before the next one starts on the state file, so the second server
    // knows the user from that file alone.
    server.reset();
    StartServer(state);
    SetConfig(2.0f, 0, true);
    NetworkManager::LogOut();  // the server moved to another port: back to the configured base URL
    ASSERT_TRUE(Run(std::make_shared<UserEntry>())->succeeded);
    server.reset();
    StartServer(state);
    SetConfig(2.0f, 0, true);
    NetworkManager::LogOut();  // the server moved to another port: back to the configured base URL
    EXPECT_TRUE(Run(std::make_shared<UserLogin>())->succeeded) << "user and password hash were kept";
    EXPECT_EQ(std::filesystem::status(state).permissions() & std::filesystem::perms::others_read,
              std::filesystem::perms::none);

    // A state file that cannot be parsed must stop the server from starting, rather than let it
    // begin with no users.
    std::ofstream(state) << "{broken";
    Dev::Options options;
    options.initialSharedKey = kInitialKey;
    options.stateFile = state;
    Dev::Server refused(options);
    EXPECT_FALSE(refused.Start());
    EXPECT_NE(refused.Error().find("unreadable"), std::string::npos);
}

TEST_F(ClientTest, FaultGivenAtStartApplies) {
    // Parse gives no value for code 0, trailing characters, unknown words, or a status such as 99
    // or 5000 that is not a three-digit HTTP code.
    EXPECT_FALSE(Dev::Fault::Parse("error:0"));
    EXPECT_FALSE(Dev::Fault::Parse("error:12x"));
    EXPECT_FALSE(Dev::Fault::Parse("fast"));
    EXPECT_FALSE(Dev::Fault::Parse("status:99"));
    EXPECT_FALSE(Dev::Fault::Parse("status:5000"));
    EXPECT_FALSE(Dev::Fault::Parse("status:50x"));
    Dev::Options options;
    options.initialSharedKey = kInitialKey;
    // Set in the options, the fault applies from the first request, without a SetFault call. The
    // new server has another port, hence the new configuration and LogOut below.
    options.fault = *Dev::Fault::Parse("error:45000");
    server = std::make_unique<Dev::Server>(options);
    ASSERT_TRUE(server->Start());
    SetConfig(2.0f, 0, true);
    NetworkManager::LogOut();
    auto outcome = Run(std::make_shared<GateOpen>());
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->ErrorId(), 45000);
    EXPECT_EQ(outcome->error->GetErrorLevel(), ErrorLevel::ClientUpdate);
}

TEST_F(ClientTest, MissingEnvironmentFailsEveryCommand) {
    NetworkManager::Shutdown();
    NetworkConfig c;
    // No entry in settingList matches Production, so there is no address to send to. The command
    // must still finish with an error instead of hanging, and the running server must see no
    // request.
    c.networkType = NetworkType::Production;
    NetworkManager::SetConfig(c);
    NetworkManager::OnInitializeLoad();
    auto outcome = Run(std::make_shared<GateOpen>());
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->GetClientErrorType(), ClientErrorType::Unknown);
    EXPECT_EQ(server->RequestCount(), 0u);
}

}  // namespace
}  // namespace QK::Network
