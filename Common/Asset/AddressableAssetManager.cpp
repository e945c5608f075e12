/*
 * Keeps the load-failure message out of the template header, which then needs no logger include.
 */
#include "Common/Asset/AddressableAssetManager.h"

#include "Framework/Core/QKDebug.h"

namespace Mirth::Common::Asset {

void AddressableAssetManager::LogLoadFailure(const std::string& address) {
    QK::QKDebug::LogError("DepotLoadに失敗しました。 path = " + address);
}

}  // namespace Mirth::Common::Asset
