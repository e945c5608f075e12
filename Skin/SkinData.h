// One skin of the shop at run time: its master row, its id and its status.
#pragma once
#include <cstdint>

#include "Common/MasterData/SkinMaster.h"

namespace Mirth::Skin {

class SkinData {
public:
    SkinData(std::int32_t id, SkinStatus status, const QK::Excel::SkinMaster::Param* param)
        : Param(param), Id(id), Status(status), IsOwned(Owns(status)) {}

    void ChangeStatus(SkinStatus status) {
        Status = status;
        IsOwned = Owns(status);
    }
    // Only the owned flag, from the given status.
    void SetOwned(SkinStatus status) { IsOwned = Owns(status); }

    const QK::Excel::SkinMaster::Param* Param;
    std::int32_t Id;
    SkinStatus Status;
    bool IsOwned;

private:
    static bool Owns(SkinStatus s) { return s == SkinStatus::Set || s == SkinStatus::Owned; }
};

}  // namespace Mirth::Skin
