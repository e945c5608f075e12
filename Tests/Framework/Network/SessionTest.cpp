// Configuration, session state, the action time stamp and the error classification.
#include <gtest/gtest.h>

#include "Framework/Network/ActionTime.h"
#include "Framework/Network/NetworkActivity.h"
#include "Framework/Network/NetworkConfig.h"
#include "Framework/Network/NetworkErrorHandler.h"
#include "Framework/Network/NetworkRequest.h"
#include "Framework/Network/NetworkSaveData.h"

namespace QK::Network {
namespace {

// The entries mix enum names with plain numbers, so the parser has to take both. Key k1 shows that
// the middle entry is picked: selection goes by networkType, not by position alone.
TEST(NetworkConfigTest, SelectsFirstMatchingEnvironmentAndBuildsUrls) {
    auto config = NetworkConfig::FromJsonText(R"({
        "networkType": "Staging", "timeoutSeconds": 1.5, "retryCount": 3,
        "settingList": [
          {"networkType": "VM", "protocolType": "Http", "hostName": "vm", "initialSharedKey": "k0"},
          {"networkType": "Staging", "protocolType": "Https", "hostName": "Stage.Example:8443/Api", "initialSharedKey": "k1"},
          {"networkType": 4, "protocolType": 0, "hostName": "second", "initialSharedKey": "k2"}]})");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->InitialSharedKey(), "k1");
    EXPECT_EQ(config->InitialApiUrl(), "Https://Stage.Example:8443/Api/");
    // InitialApiUrl() keeps the letter case of the asset, while BuildUrl lower-cases the whole
    // address and closes it with a slash.
    EXPECT_EQ(NetworkRequest::BuildUrl(config->InitialApiUrl(), "gate/open"), "https://stage.example:8443/api/gate/open/");
    EXPECT_EQ(config->RetryCount(), 3);
    EXPECT_FLOAT_EQ(config->TimeoutSeconds(), 1.5f);

    config->networkType = NetworkType::Production;
    EXPECT_EQ(config->HostName(), "Stage.Example:8443/Api")
        << "the cached entry stays until Initialize()";
    // The list has no Production entry, so selecting again leaves a null pointer and an empty URL.
    // Callers have to expect both.
    config->Initialize();
    EXPECT_EQ(config->CurrentNetworkSettings(), nullptr);
    EXPECT_EQ(config->InitialApiUrl(), "");
}

TEST(NetworkConfigTest, RejectsBadAssetsAndReadsTheShippedOne) {
    std::string error;
    // The error text has to name the field at fault. The next two calls omit the pointer, which is
    // optional, and cover a negative count and a root that is not an object.
    EXPECT_FALSE(NetworkConfig::FromJsonText(R"({"networkType":"Moon"})", &error));
    EXPECT_NE(error.find("networkType"), std::string::npos);
    EXPECT_FALSE(NetworkConfig::FromJsonText(R"({"retryCount":-1})"));
    EXPECT_FALSE(NetworkConfig::FromJsonText("[1]"));

    auto shipped = NetworkConfig::Fetch();
    ASSERT_TRUE(shipped) << NetworkConfig::ResourcePath(NetworkConfig::ConfigName);
    ASSERT_NE(shipped->CurrentNetworkSettings(), nullptr);
    // The AES step takes the first 32 characters of the shared key, so a shorter key could not
    // encrypt a request.
    EXPECT_GE(shipped->InitialSharedKey().size(), 32u);
}

TEST(NetworkConfigTest, DeviceName) {
    EXPECT_EQ(NetworkConfig::DeviceFromModel("Abc Phone.2"), "AbcPhone");
    EXPECT_EQ(NetworkConfig::DeviceFromModel(" A B C "), "ABC");
}

TEST(NetworkActivityTest, UpdateReplacesOnlyNonEmptyValuesAndAlwaysPublishes) {
    NetworkActivity activity("initial");
    int published = 0;
    // Subscribing does not replay the current state: the count stays 0 until the first Update().
    auto sub = activity.Subscribe([&](const NetworkActivity&) { ++published; });
    EXPECT_EQ(published, 0);

    activity.Update("key2", "sid2", 10);
    // Empty strings keep key2 and sid2, but the time stamp still moves from 10 to 11 and
    // subscribers are told.
    activity.Update("", "", 11);
    EXPECT_EQ(published, 2);
    EXPECT_EQ(activity.SharedKey(), "key2");
    EXPECT_EQ(activity.SessionId(), "sid2");
    EXPECT_EQ(activity.TimeStamp(), 11);

    activity.Initialize("initial");
    EXPECT_EQ(published, 3);
    EXPECT_FALSE(activity.SessionId().has_value());
    EXPECT_EQ(activity.TimeStamp(), 0);

    sub.Dispose();
    activity.Update("x", "y", 1);
    EXPECT_EQ(published, 3);
}

TEST(ActionTimeTest, Format) {
    // The last field is the UTC offset in minutes: 540 gives +09:00 and 330 gives +05:30.
    // Milliseconds follow with no separator, padded to three digits, so 5 becomes 005. A zero
    // offset takes the plus sign.
    EXPECT_EQ(FormatActionTime({2024, 1, 2, 15, 30, 45, 123, 540}), "20240102t153045+09:00123");
    EXPECT_EQ(FormatActionTime({2025, 3, 9, 1, 2, 3, 0, -300}), "20250309t010203-05:00000");
    EXPECT_EQ(FormatActionTime({2025, 7, 4, 9, 8, 7, 999, 330}), "20250704t090807+05:30999");
    EXPECT_EQ(FormatActionTime({2025, 7, 4, 9, 8, 7, 5, 0}), "20250704t090807+00:00005");
}

TEST(NetworkSaveDataTest, IsEntryNeedsBothCredentials) {
    NetworkSaveData d;
    d.userId = "1";
    EXPECT_FALSE(d.IsEntry());
    d.userId = "";
    d.password = "p";
    EXPECT_FALSE(d.IsEntry());
    d.userId = "1";
    EXPECT_TRUE(d.IsEntry());
    EXPECT_EQ(NetworkSaveData::SaveDataKey(), "UUsuTmV0d29yay5OZXR3b3JrU2F2ZURhdGE=");
}

TEST(NetworkExceptionTest, Classification) {
    // The levels fit id / 10000 truncated towards zero: -15000 gives -1, where rounding down would
    // give -2, and 100000 gives 10. A quotient of 0, as for 9999 and -9999, is reported as
    // Critical with type Unknown.
    struct Case {
        std::int32_t id;
        ErrorLevel level;
        ClientErrorType type;
        ErrorLevel routedTo;
    } cases[] = {
        {10001, ErrorLevel::Warning, ClientErrorType::None, ErrorLevel::Warning},
        {9999, ErrorLevel::Critical, ClientErrorType::Unknown, ErrorLevel::Critical},
        {-9999, ErrorLevel::Critical, ClientErrorType::Unknown, ErrorLevel::Critical},
        {-10000, static_cast<ErrorLevel>(-1), ClientErrorType::None, ErrorLevel::Warning},
        {-15000, static_cast<ErrorLevel>(-1), ClientErrorType::None, ErrorLevel::Warning},
        {100000, static_cast<ErrorLevel>(10), ClientErrorType::None, ErrorLevel::Warning},
        {45000, ErrorLevel::ClientUpdate, ClientErrorType::None, ErrorLevel::ClientUpdate},
        {89999, ErrorLevel::BreakSharedKey, ClientErrorType::None, ErrorLevel::BreakSharedKey},
    };
    for (const auto& c : cases) {
        NetworkException e(c.id);
        EXPECT_EQ(e.GetErrorLevel(), c.level) << c.id;
        EXPECT_EQ(e.GetClientErrorType(), c.type) << c.id;
        EXPECT_EQ(e.ErrorId(), c.id);
        // GetErrorLevel() keeps raw values such as -1 and 10; Route() maps these two to Warning,
        // so they still reach a handler list.
        EXPECT_EQ(NetworkErrorHandler::Route(e.GetErrorLevel()), c.routedTo) << c.id;
    }
    NetworkException decrypt(ClientErrorType::FailedDecrypt);
    EXPECT_EQ(decrypt.ErrorId(), 10);
    EXPECT_EQ(decrypt.GetErrorLevel(), ErrorLevel::Critical);
    EXPECT_EQ(NetworkException(ClientErrorType::Timeout).GetErrorLevel(), ErrorLevel::Warning);
    EXPECT_EQ(NetworkException(ClientErrorType::WWW).GetErrorLevel(), ErrorLevel::Warning);
    // The default error has id -1 but level None, unlike the Critical that the small ids in the
    // table get.
    NetworkException plain;
    EXPECT_EQ(plain.ErrorId(), -1);
    EXPECT_EQ(plain.GetErrorLevel(), ErrorLevel::None);
    EXPECT_EQ(plain.GetClientErrorType(), ClientErrorType::Unknown);
}

TEST(NetworkErrorHandlerTest, CallsEveryHandlerOfTheLevelOrRunsNextStep) {
    // Handlers live in static state shared by the whole process, so one left by another test would
    // break the no-handler case below.
    NetworkErrorHandler::Clear();
    std::vector<int> calls;
    int nextSteps = 0;
    const auto next = [&] { ++nextSteps; };
    // 50001 / 10000 is 5, the Maintenance level that the handlers below register for.
    NetworkErrorHandler::Analyze(nullptr, NetworkException(50001), next, {});
    EXPECT_EQ(nextSteps, 1) << "no handler: the queue goes on";

    auto a = NetworkErrorHandler::AddMaintenanceHandler([&](auto&, auto&, auto&, auto&) { calls.push_back(1); });
    NetworkErrorHandler::AddMaintenanceHandler([&](auto&, auto&, auto&, auto&) { calls.push_back(2); });
    NetworkErrorHandler::Analyze(nullptr, NetworkException(50001), next, {});
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    EXPECT_EQ(nextSteps, 1) << "handlers decide about the next step";

    // Removal needs the level as well as the handle. Only the second handler is left, so the next
    // call appends a single 2.
    NetworkErrorHandler::Remove(ErrorLevel::Maintenance, a);
    NetworkErrorHandler::Analyze(nullptr, NetworkException(50001), next, {});
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 2}));
    // The handlers capture local variables by reference and must not outlive this test.
    NetworkErrorHandler::Clear();
}

// The mask has eight stars for a six-letter password, so the log does not give away its length.
TEST(NetworkRequestTest, LoggedJsonHidesPasswords) {
    EXPECT_EQ(NetworkRequest::MaskSecrets(R"({"api":{},"user":{"uid":"1","pwd":"secret"}})"),
              R"({"api":{},"user":{"uid":"1","pwd":"********"}})");
}

}  // namespace
}  // namespace QK::Network
