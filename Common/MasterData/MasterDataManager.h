// The persistent holder of the master tables, reached as a singleton.
#pragma once
#include <memory>

#include "Common/MasterData/SkinMaster.h"
#include "Framework/Core/SingletonComponent.h"

namespace Engine {
class TemplateFieldReader;
}

namespace Mirth::Common::MasterData {

enum class MasterData { SkinMaster = 0 };

class MasterDataManager : public QK::SingletonComponent<MasterDataManager> {
public:
    static const char* TypeFullName() { return "Mirth.Common.MasterData.MasterDataManager"; }
    const char* TypeName() const override { return TypeFullName(); }

    // The skin master table, or null when none was set.
    const QK::Excel::SkinMaster* GetMaster(MasterData master) const;

    // "skinMaster": address of the skin master table.
    void ReadFields(Engine::TemplateFieldReader& r);

    std::shared_ptr<QK::Excel::SkinMaster> skinMaster;
};

}  // namespace Mirth::Common::MasterData

namespace Mirth::Common::MasterData {
// Registers MasterDataManager as a template component type.
void RegisterMasterDataComponents();
}  // namespace Mirth::Common::MasterData
