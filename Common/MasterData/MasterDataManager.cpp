/*
 * Looks up master tables by enum value and registers the component that holds them, with its table
 * filled from a template field.
 */
#include "Common/MasterData/MasterDataManager.h"

#include "Engine/Templates/Templates.h"

namespace Mirth::Common::MasterData {

// The raw pointer does not share ownership, so it must not outlive the table held by skinMaster.
const QK::Excel::SkinMaster* MasterDataManager::GetMaster(MasterData master) const {
    switch (master) {
        case MasterData::SkinMaster: return skinMaster.get();
    }
    return nullptr;
}

void MasterDataManager::ReadFields(Engine::TemplateFieldReader& r) { r.Asset("skinMaster", skinMaster); }

void RegisterMasterDataComponents() {
    Engine::TemplateRegistry::Register<MasterDataManager>(MasterDataManager::TypeFullName());
}

}  // namespace Mirth::Common::MasterData
