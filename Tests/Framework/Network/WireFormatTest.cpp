// The wire format against vectors computed outside this code (openssl enc, python gzip/hmac),
// and the combinators' contracts: header order, sharing, argument errors, response checks.
#include <gtest/gtest.h>

#include "Framework/Network/Commands.h"
#include "Framework/Network/NetworkManager.h"
#include "Framework/Network/NetworkResponse.h"
#include "Framework/Network/RequestEncoder.h"
#include "Framework/Network/ResponseDecoder.h"
#include "Framework/Network/WireCrypto.h"

namespace QK::Network {
namespace {

using Body = CommandBase::RequestBodyBase;

// 36 characters: the AES key is the first 32, the HMAC key all 36, so a mix-up shows.
const std::string kKey = "0123456789abcdefghijklmnopqrstuvWXYZ";

// Reads two digits per byte, so "ab18" becomes 0xAB, 0x18. The input must have an even length: a
// lone last digit would be read as a byte of its own.
Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (std::size_t i = 0; i < hex.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}
// A fixed IV makes the encryption repeatable, which is what allows a comparison with a stored
// vector.
Bytes CountingIv() {
    Bytes iv(16);
    for (int i = 0; i < 16; ++i) iv[i] = static_cast<std::uint8_t>(i);
    return iv;
}

// openssl enc -aes-256-cbc -K <hex of the first 32 characters> -iv 000102..0f, then Base64 of IV || CT.
const char* kRequestB1 =
    "AAECAwQFBgcICQoLDA0OD0wW1VqW3u4IC/UjyyznRT8DLstF+D8OCxJ2yCBWsVvzv2yOpzH7iR/7ltA5JrhaMz1H1gcA65QHX/Q3C/q8+FhvziySb2UQ"
    "RqZDn2WneT6HmaxxK0kf+rL/OxqIh7otJVUUKlE8hv1S/5ydJNtBV/3Z7VNtWOyIHbORlVOLtLO4kTqDUESKfVGsTT1RDLfzhA==";
// python: gzip.compress(base64(IV 0f..00 || CT), mtime=0) of a gate/open answer, and its HMAC.
const char* kResponseGz =
    "1f8b080000000000020305c1c9b682200000d00f6a9139746cf116284e99a5651aee8412840ea11ec7af7ff7c2d9bc4230c46e4643873e3d30470e"
    "7073519af4147452b70bdfc9555a4106750bbc666ebd39bc2a43f259eb6f5edbf2ebaf6f24e17e5ecf0887affdfe6e113b11e8263dd58b9ebac763"
    "2afb95b222db56d3e7a71c105bf86f1718dd67693485b53e2a305be290ddf38f362e5d1a86bc34b684135599ccb2be192a3b39456ea4f0b14080a9"
    "4a03f0dbb6fa481f3486ccc765801e924fe7d8892b5411b1ea4148e7269862371f9f53e66d783178d214bbf4dded2e44a5d8decdc9ef7b9886823d"
    "d4f947036192615b3ce4b9186320c6735c5feaf403e86dddcb7af8fb07a3cba1da2c010000";
// Taken over the compressed bytes, not over the Base64 text inside them, with the full kKey as
// HMAC key. The lower-case digits matter, because the decoder refuses the same digest in upper
// case.
const char* kResponseHash = "ab18a5b31b870298737c9507694744d1a7ed240a3b74fbc0b952165ff5f48ea2";

// The clock and the client version are static settings of NetworkManager and end up in the request
// JSON. The fixture pins them before a test and puts them back afterwards, so that other tests are
// not affected.
class WireFormatTest : public ::testing::Test {
protected:
    void SetUp() override {
        NetworkManager::SetClock([] { return LocalTime{2024, 1, 2, 15, 30, 45, 123, 9 * 60}; });
        NetworkManager::SetClientVersion("9.9.9");
    }
    void TearDown() override {
        NetworkManager::SetClock({});
        NetworkManager::SetClientVersion(TAXI_VERSION);
    }

    // The uuid is assigned after SetRequired(), so the fixed value stands whatever that call puts
    // there. Without it the JSON could not be compared as a literal.
    static GateOpenRequestBody FixedGateBody() {
        GateOpenRequestBody body;
        body.SetRequired();
        body.api.uuid = "3f2b6c1e-8a4d-4f7e-9b1a-0c2d3e4f5a6b";
        return body;
    }

    // Builds a completed answer with status 200 and passes it through HttpData::FromWWW, so the
    // tests differ only in body and headers.
    static HttpDataPtr Response(const Bytes& body, std::vector<std::pair<std::string, std::string>> headers) {
        Engine::Net::Response r;
        r.outcome = Engine::Net::Outcome::Completed;
        r.status = 200;
        r.hasHeaders = true;
        r.body = body;
        for (auto& [k, v] : headers) r.headers.Add(k, v);
        return HttpData::FromWWW(r);
    }

    // Runs the whole chain and turns its outcome into one value, None meaning success. The call to
    // Get matters: JSON is parsed there and not in Decode, so without it a parse failure would go
    // unnoticed. Exceptions of other types pass through and fail the test.
    static ClientErrorType DecodeError(const HttpDataPtr& data, const std::string& key = kKey) {
        try {
            auto decompressed = ResponseDecoderWithActivity::WireDecompresser(key, data);
            JsonDecoder().Decode(decompressed)->Get<GateOpenResponseBody>();
        } catch (const NetworkException& e) {
            return e.GetClientErrorType();
        }
        return ClientErrorType::None;
    }
};

TEST_F(WireFormatTest, RequestMatchesIndependentVector) {
    auto encoder = RequestEncoder::BuildWirePipeline<Body>(kKey, CountingIv);
    GateOpenRequestBody body = FixedGateBody();
    HttpDataPtr data = encoder->Encode(body);
    EXPECT_EQ(data->ToString(),
              R"({"api":{"atime":"20240102t153045+09:00123","platform":-1,"cver":"9.9.9","uuid":"3f2b6c1e-8a4d-4f7e-9b1a-0c2d3e4f5a6b"},"user":{}})");
    const Bytes b2 = data->GetBody();
    // The body is unpacked before the comparison because gzip implementations may compress the
    // same text to different bytes. What remains is the Base64 of IV and ciphertext, which is
    // fully determined by key, IV and JSON.
    EXPECT_EQ(Wire::ToText(Wire::Gunzip(b2)), kRequestB1);
    const HeaderMap headers = data->GetHeaders();
    ASSERT_EQ(headers.Size(), 3u);
    EXPECT_EQ(headers.Entries()[0], (std::pair<std::string, std::string>{"Content-Type", "application/json"}));
    EXPECT_EQ(headers.Entries()[1], (std::pair<std::string, std::string>{"Accept-Encoding", "gzip"}));
    EXPECT_EQ(headers.Entries()[2].first, "hash");
    // The hash covers the compressed body as sent and is the last header, since it is added once
    // the body is final.
    EXPECT_EQ(headers.Entries()[2].second, Wire::HmacSha256Hex(kKey, b2));
}

// The request test computes its expected hash with this same function and would miss an error
// inside it. A digest from another tool closes that gap.
TEST_F(WireFormatTest, HmacMatchesIndependentVector) {
    EXPECT_EQ(Wire::HmacSha256Hex(kKey, Wire::ToBytes("taxi wire vector")),
              "a313814fc865ffa9c0e11d9d5871c61433b3c768a974006946bba50bfb09c679");
}

TEST_F(WireFormatTest, ResponseVectorDecodes) {
    // The header name is in lower case here and in upper case in the other tests; both are found,
    // so the lookup ignores case.
    auto data = Response(FromHex(kResponseGz), {{"qkfhash", kResponseHash}, {"QKF_RESULT", "0"}});
    auto body = JsonDecoder().Decode(ResponseDecoderWithActivity::WireDecompresser(kKey, data))->Get<GateOpenResponseBody>();
    ASSERT_TRUE(body);
    EXPECT_EQ(body->timestamp, 1700000000);
    EXPECT_EQ(body->message, "ok");
    EXPECT_EQ(body->data.sessionid, "s1");
    EXPECT_EQ(body->data.ep_res, "http://res.example/");
    EXPECT_EQ(body->data.res_ver, "7");
    EXPECT_EQ(body->data.ep_api, "");
}

// The checks run as hash, gzip, Base64 and AES, then JSON. Each bad body from notGzip on carries a
// correct hash, so that it gets past the first check and fails at the step it is meant for.
TEST_F(WireFormatTest, ResponseChecksRejectInOrder) {
    const Bytes good = FromHex(kResponseGz);
    std::string upper = kResponseHash;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Bytes tampered = good;
    // One flipped bit is enough to change the digest, so the body is refused before gzip sees it.
    tampered[tampered.size() / 2] ^= 0x01;
    const Bytes notGzip = Wire::ToBytes("not a gzip stream");
    const Bytes notBase64 = Wire::Gzip(Wire::ToBytes("@@@@"));
    // Eight bytes are valid Base64 but shorter than the 16-byte IV that has to lead the data.
    const Bytes shortCipher = Wire::Gzip(Wire::ToBytes(Wire::Base64Encode(Bytes(8, 1))));
    // Encrypts an unclosed JSON array with the proper key and puts the IV in front, as the wire
    // format asks. Hash, gzip and decryption therefore succeed, and the parser is the one to
    // refuse it.
    const Bytes notJson = [] {
        Bytes iv = CountingIv(), joined = iv;
        Bytes ct = Wire::AesEncrypt(Wire::ToBytes("[1,2"), kKey.substr(0, 32), iv);
        joined.insert(joined.end(), ct.begin(), ct.end());
        return Wire::Gzip(Wire::ToBytes(Wire::Base64Encode(joined)));
    }();
    struct Case {
        const char* name;
        Bytes body;
        // No value means that the hash header is left out, which counts as a wrong hash. In the
        // "other key" case the added "!" leaves the first 32 characters, and so the AES key,
        // unchanged; the HMAC key alone differs.
        std::optional<std::string> hash;
        std::string key;
        ClientErrorType expected;
    } cases[] = {
        {"upper-case digest", good, upper, kKey, ClientErrorType::InvalidResponseHash},
        {"no hash header", good, std::nullopt, kKey, ClientErrorType::InvalidResponseHash},
        {"tampered body", tampered, kResponseHash, kKey, ClientErrorType::InvalidResponseHash},
        {"other key", good, kResponseHash, kKey + "!", ClientErrorType::InvalidResponseHash},
        {"hashed garbage", notGzip, Wire::HmacSha256Hex(kKey, notGzip), kKey, ClientErrorType::FailedDecompress},
        {"not base64", notBase64, Wire::HmacSha256Hex(kKey, notBase64), kKey, ClientErrorType::FailedDecrypt},
        {"under 16 bytes", shortCipher, Wire::HmacSha256Hex(kKey, shortCipher), kKey, ClientErrorType::FailedDecrypt},
        {"not json", notJson, Wire::HmacSha256Hex(kKey, notJson), kKey, ClientErrorType::FailedParse},
        {"good", good, kResponseHash, kKey, ClientErrorType::None},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> headers{{"QKF_RESULT", "0"}};
        if (c.hash) headers.emplace_back("QKFHASH", *c.hash);
        EXPECT_EQ(DecodeError(Response(c.body, headers), c.key), c.expected) << c.name;
    }
}

// A small authenticated body must not be able to unpack into gigabytes: inflating stops at a
// limit far above any real answer (a few kilobytes of JSON) and the answer is refused.
TEST_F(WireFormatTest, ABodyThatInflatesPastTheLimitIsRefused) {
    // One MiB still unpacks and 20 MiB does not, so the limit lies between the two.
    const Bytes roomy = Wire::Gzip(Bytes(1u << 20, 'A'));
    EXPECT_EQ(Wire::Gunzip(roomy).size(), 1u << 20);

    const Bytes bomb = Wire::Gzip(Bytes(20u << 20, 'A'));  // 20 MiB of Base64 text, ~20 KiB sent
    // Makes sure the body really is small on the wire; otherwise the test would not show that the
    // limit applies to the unpacked size.
    ASSERT_LT(bomb.size(), 64u << 10);
    EXPECT_THROW(Wire::Gunzip(bomb), std::runtime_error);
    // With a correct hash the refusal has to come from unpacking. The std::runtime_error of Gunzip
    // reaches the caller as a NetworkException of type FailedDecompress.
    EXPECT_EQ(DecodeError(Response(bomb, {{"QKF_RESULT", "0"}, {"QKFHASH", Wire::HmacSha256Hex(kKey, bomb)}})),
              ClientErrorType::FailedDecompress);
}

TEST_F(WireFormatTest, UnverifiedBodyIsNeverDecompressed) {
    int reads = 0;
    // The counter sits in the body converter, inside the hash check that is wrapped around it
    // below. A count of 0 proves that the check throws before it hands the body on.
    auto counting = ResponseDecorder::ComposeRightBody(std::make_shared<JsonDecoder>(), [&](const Bytes& b) {
        ++reads;
        return ResponseDecorder::DecompressedByGZip(b);
    });
    auto decoder = ResponseDecorder::AddCheckingHashSHA256(counting, kKey);
    // The digest has the right length and form but the wrong value, so the comparison itself must
    // reject it.
    auto bad = Response(FromHex(kResponseGz), {{"QKFHASH", std::string(64, '0')}});
    EXPECT_THROW(decoder->Decode(bad), NetworkException);
    EXPECT_EQ(reads, 0);
}

TEST_F(WireFormatTest, SharingAndSessionHeader) {
    NetworkActivity activity(kKey);
    // The factory receives the key, so the encoder can build a pipeline for the activity's current
    // key. No IV source is passed, which leaves the default that draws a new IV per encoding.
    RequestEncoderWithNetworkActivity<Body> encoder(activity, [](const std::string& k) {
        return RequestEncoder::BuildWirePipeline<Body>(k);
    });
    GateOpenRequestBody body = FixedGateBody();

    HttpDataPtr first = encoder.Encode(body);
    // Since the IV changes with each computation, two equal results mean that the first one was
    // kept. The hash header depends on this: it must describe the same bytes that are sent.
    EXPECT_EQ(first->GetBody(), first->GetBody()) << "a shared body is computed once";
    EXPECT_NE(encoder.Encode(body)->GetBody(), first->GetBody()) << "a new encoding draws a new IV";
    EXPECT_FALSE(first->GetHeaders().Contains("sid"));

    activity.Update("", "", 5);  // an empty session id adds no header
    EXPECT_FALSE(encoder.Encode(body)->GetHeaders().Contains("sid"));

    const std::string newKey = "ZYXWVUTSRQPONMLKJIHGFEDCBA9876543210";
    activity.Update(newKey, "session-7", 6);
    // The same encoder object picks up the new key and session id without being rebuilt. The sid
    // header follows the hash, which covers the body and not the headers.
    HttpDataPtr withSession = encoder.Encode(body);
    const HeaderMap h = withSession->GetHeaders();
    ASSERT_EQ(h.Size(), 4u);
    EXPECT_EQ(h.Entries()[3], (std::pair<std::string, std::string>{"sid", "session-7"}));
    EXPECT_EQ(*h.Find("hash"), Wire::HmacSha256Hex(newKey, withSession->GetBody()));
}

TEST_F(WireFormatTest, TenByteJsonIsOneBlock) {
    auto encoder = RequestEncoder::Select<OrderedJson>(std::make_shared<JsonEncoder<OrderedJson>>(),
                                                       CreateEncryptor(kKey));
    auto data = encoder->Encode(OrderedJson{{"abcd", 1}});  // {"abcd":1} is 10 bytes
    // Padding fills 10 bytes up to one block of 16, and the IV adds 16 more. Base64 turns these 32
    // bytes into 44 characters; this chain has no gzip step.
    EXPECT_EQ(data->GetBody().size(), 44u);
    // Nine characters cannot supply the 32 that the AES key needs.
    EXPECT_THROW(CreateEncryptor("short key")(Bytes{1}), NetworkException);
}

TEST_F(WireFormatTest, ArgumentErrorsNameTheArgument) {
    auto json = std::make_shared<JsonEncoder<OrderedJson>>();
    // Passes only if an ArgumentError carries exactly this name, so a renamed parameter shows up
    // here. An exception of another type is not caught and fails the test.
    auto expectParam = [](const char* name, const std::function<void()>& f) {
        try {
            f();
            ADD_FAILURE() << "no error for " << name;
        } catch (const ArgumentError& e) {
            EXPECT_EQ(e.ParamName(), name);
        }
    };
    // std::nullopt stands for a missing argument and is refused, while an empty body or an empty
    // header map is valid, as the last check of this test shows.
    expectParam("body", [] { SimpleHttpData(std::nullopt, HeaderMap{}); });
    expectParam("header", [] { SimpleHttpData(Bytes{}, std::nullopt); });
    expectParam("getBody", [] { AnonymousHttpData({}, [] { return HeaderMap{}; }); });
    expectParam("getHeaders", [] { AnonymousHttpData([] { return Bytes{}; }, {}); });
    expectParam("encoder", [] { RequestEncoder::Share<OrderedJson>(nullptr); });
    expectParam("converter", [&] { RequestEncoder::Select<OrderedJson>(json, BodyConverter{}); });
    expectParam("key", [&] { RequestEncoder::AddHeader<OrderedJson>(json, "", "v"); });
    expectParam("encode", [] { RequestEncoder::Create<OrderedJson>({}); });
    expectParam("src", [] { ResponseDecorder::Do(nullptr, [](const HttpDataPtr&) {}); });
    expectParam("convertor", [] { ResponseDecorder::ComposeRight(std::make_shared<JsonDecoder>(), {}); });

    // The JSON encoder already sets Content-Type. Adding it again is accepted while the chain is
    // built; the duplicate is refused by the time the headers are read, and the first value is not
    // overwritten.
    auto twice = RequestEncoder::AddHeader<OrderedJson>(json, "Content-Type", "text/plain");
    EXPECT_THROW(twice->Encode(OrderedJson::object())->GetHeaders(), std::invalid_argument);
    EXPECT_EQ(SimpleHttpData(Bytes{}, HeaderMap{}).ToString(), "[SimpleRequestData]");
}

TEST_F(WireFormatTest, DecodedDataGetsTypedContent) {
    // Content of the wrong type throws std::bad_any_cast, whereas empty content gives a null
    // pointer. Callers of Get have to tell the two apart.
    auto data = DecodedData::Create([](const TypeReader&) { return std::any(std::make_shared<int>(3)); });
    EXPECT_THROW(data->Get<GateOpenResponseBody>(), std::bad_any_cast);
    auto none = DecodedData::Create([](const TypeReader&) { return std::any(); });
    EXPECT_EQ(none->Get<GateOpenResponseBody>(), nullptr);
    EXPECT_EQ(none->ToString(), "[AnonymousDecodedData]");
    // The text is well-formed JSON, but timestamp is a string where a number is expected. Decode
    // stands outside the try block and has to succeed; the conversion in Get is what fails.
    auto typed = JsonDecoder().Decode(std::make_shared<SimpleHttpData>(Wire::ToBytes(std::string("{\"timestamp\":\"x\"}") + '\0'), HeaderMap{}));
    try {
        typed->Get<UserResponseBody>();
        ADD_FAILURE();
    } catch (const NetworkException& e) {
        EXPECT_EQ(e.GetClientErrorType(), ClientErrorType::FailedParse);
    }
}

// An answer nested far deeper than any body is a parse failure, not a stack overflow.
TEST_F(WireFormatTest, ADeeplyNestedAnswerIsAParseFailure) {
    // The brackets are balanced, so depth is the sole reason for refusal. A recursive parser would
    // need a stack frame for each of the 10000 levels.
    const std::string deep = "{\"timestamp\":" + std::string(10000, '[') + std::string(10000, ']') + "}";
    auto typed = JsonDecoder().Decode(std::make_shared<SimpleHttpData>(Wire::ToBytes(deep + '\0'), HeaderMap{}));
    try {
        typed->Get<UserResponseBody>();
        ADD_FAILURE();
    } catch (const NetworkException& e) {
        EXPECT_EQ(e.GetClientErrorType(), ClientErrorType::FailedParse);
    }
}

TEST(ResultCodeTest, ParsesOnlyWholeInt32) {
    // Spaces around the number and one leading sign are accepted. 2147483648 is one above the
    // int32 maximum and gives no value instead of wrapping round, as do trailing letters, a sign
    // without digits and empty text.
    EXPECT_EQ(NetworkResponse::ParseResultCode(" 20001 "), 20001);
    EXPECT_EQ(NetworkResponse::ParseResultCode("+5"), 5);
    EXPECT_EQ(NetworkResponse::ParseResultCode("-9999"), -9999);
    EXPECT_EQ(NetworkResponse::ParseResultCode("2147483648"), std::nullopt);
    EXPECT_EQ(NetworkResponse::ParseResultCode("12a"), std::nullopt);
    EXPECT_EQ(NetworkResponse::ParseResultCode("+-5"), std::nullopt);  // one sign at most
    EXPECT_EQ(NetworkResponse::ParseResultCode("+"), std::nullopt);
    EXPECT_EQ(NetworkResponse::ParseResultCode(""), std::nullopt);
}

}  // namespace
}  // namespace QK::Network
