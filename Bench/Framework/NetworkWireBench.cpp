// API wire format: encoding a 4 KiB request body (JSON, AES, Base64, GZip, HMAC) and decoding a
// 4 KiB answer (hash check, gunzip, decrypt, JSON).
#include <benchmark/benchmark.h>

#include "Framework/Network/RequestEncoder.h"
#include "Framework/Network/ResponseDecoder.h"
#include "Framework/Network/WireCrypto.h"

namespace Net = QK::Network;
using Json = nlohmann::ordered_json;

namespace {
// Measures both directions of the wire format on the same generated JSON object, with one key
// shared by the two cases. Encoding runs the finished pipeline on the object; decoding starts from
// an answer put together once, by hand, before the loop. The key used to build that answer must be
// the one given to the decoder, because it serves both the encryption and the hash.
const std::string kKey = "bench-shared-key-0123456789abcdefghijkl";

// A JSON object of about 4 KiB with mixed texts and numbers.
Json Body4KiB() {
    Json j = Json::object();
    // Adds fields until the dumped text reaches 4096 bytes; field 3, for example, holds
    // "value-23757".
    for (int i = 0; j.dump().size() < 4096; ++i) j["field" + std::to_string(i)] = "value-" + std::to_string(i * 7919);
    return j;
}

// The type the decoded answer is turned into. It parses the whole text but keeps just the number
// of top-level fields.
struct Answer {
    static std::shared_ptr<Answer> FromJsonText(const std::string& json) {
        auto a = std::make_shared<Answer>();
        a->size = Json::parse(json).size();
        return a;
    }
    std::size_t size = 0;
};
}  // namespace

static void BM_EncodeRequest4KiB(benchmark::State& state) {
    const Json body = Body4KiB();
    auto encoder = Net::RequestEncoder::BuildWirePipeline<Json>(kKey);
    for (auto _ : state) {
        auto data = encoder->Encode(body);
        benchmark::DoNotOptimize(data->GetBody());
        benchmark::DoNotOptimize(data->GetHeaders());
    }
    // Counts the plain JSON text, not the encoded body, so the rate is comparable with decoding.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.dump().size()));
}
BENCHMARK(BM_EncodeRequest4KiB);

static void BM_DecodeResponse4KiB(benchmark::State& state) {
    const std::string json = Body4KiB().dump();
    const Net::Bytes iv = Net::Wire::NewAesIv();
    // The IV goes in front of the cipher text, and the two are Base64-encoded together.
    Net::Bytes joined = iv;
    const Net::Bytes cipher = Net::Wire::AesEncrypt(Net::Wire::ToBytes(json), Net::Wire::AesKeyOf(kKey), iv);
    joined.insert(joined.end(), cipher.begin(), cipher.end());
    const Net::Bytes gz = Net::Wire::Gzip(Net::Wire::ToBytes(Net::Wire::Base64Encode(joined)));
    Net::HeaderMap headers;
    // The hash covers the compressed bytes, so it has to be computed after Gzip.
    headers.Add("QKFHASH", Net::Wire::HmacSha256Hex(kKey, gz));
    headers.Add("QKF_RESULT", "0");
    auto response = std::make_shared<Net::SimpleHttpData>(gz, headers);
    Net::JsonDecoder decoder;
    for (auto _ : state) {
        auto decoded = decoder.Decode(Net::ResponseDecoderWithActivity::WireDecompresser(kKey, response));
        benchmark::DoNotOptimize(decoded->Get<Answer>());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(json.size()));
}
BENCHMARK(BM_DecodeResponse4KiB);
