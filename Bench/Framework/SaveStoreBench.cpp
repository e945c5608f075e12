// Cost of sealing and unsealing a save-record-sized JSON text (AES-128 with our Rijndael core),
// and of the 256-bit-block Rijndael family for comparison.
#include "Framework/Core/Encrypter.h"
#include "Framework/Core/JsonSaveData.h"
#include "Framework/Core/SaveStoreSettings.h"

#include <benchmark/benchmark.h>

namespace {
// Times sealing and unsealing of one fixed record, and the Rijndael encryption on its own at two
// sizes. The key provider is installed before the first Seal, and unsealing works on a text sealed
// once beforehand under that same provider.
const std::string kRecordJson =
    R"({"Coin":123456,"BestScore":321,"OwnedSkinIds":[1,2,3,4,5,6,7,8],"CurrentSkinId":4,"IsUnlockList":[1,5,7],"TotalScore":98765,"TotalPlayCount":0})";

void UseBenchKey() {
    QK::SaveStoreSettings::SetEncryptHashKeyProvider([] { return std::string("BenchmarkKeyText0123"); });
}

void BM_SealSaveRecord(benchmark::State& state) {
    UseBenchKey();
    for (auto _ : state) benchmark::DoNotOptimize(QK::JsonSaveStore::Seal(kRecordJson));
}
BENCHMARK(BM_SealSaveRecord);

void BM_UnsealSaveRecord(benchmark::State& state) {
    UseBenchKey();
    // Sealed outside the loop, so the time covers Unseal alone.
    const std::string sealed = QK::JsonSaveStore::Seal(kRecordJson);
    for (auto _ : state) benchmark::DoNotOptimize(QK::JsonSaveStore::Unseal(sealed));
}
BENCHMARK(BM_UnsealSaveRecord);

void BM_Rijndael256Encrypt(benchmark::State& state) {
    // Round brackets matter here: they ask for that many bytes of 0x5a, where braces would list
    // the elements.
    const QK::Bytes data(size_t(state.range(0)), 0x5a);
    // 32 bytes are one 256-bit block; the two data sizes are 8 and 128 such blocks.
    const QK::Bytes iv(32, 1);
    for (auto _ : state) benchmark::DoNotOptimize(QK::Encrypter::Encrypt(data, "0123456789abcdef0123456789abcdef", iv));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Rijndael256Encrypt)->Arg(256)->Arg(4096);
}  // namespace
