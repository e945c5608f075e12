// The save store's load on arbitrary stored text: Base64, IV, cipher, padding, JSON and the record's
// own checks, all on bytes no one here wrote.
#include "Common/Save/TaxiJsonSaveData.h"
#include "Framework/Core/SaveStoreSettings.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        QK::SaveStoreSettings::SetEncryptHashKeyProvider([] { return std::string("0123456789abcdef-fuzz"); });
        return true;
    }();
    (void)ready;
    const std::string stored(reinterpret_cast<const char*>(data), size);
    try {
        const std::string json = QK::JsonSaveStore::Unseal(stored);
        (void)json;
    } catch (const std::exception&) {
    }
    // The same text as a record's plain JSON, as if it had decrypted to this.
    try {
        Mirth::Common::Save::TaxiJsonSaveData record;
        if (Engine::CheckJsonLimits(stored, QK::JsonSaveStore::kRecordLimits).empty()) {
            from_json(nlohmann::ordered_json::parse(stored), record);
        }
    } catch (const std::exception&) {
    }
    return 0;
}
