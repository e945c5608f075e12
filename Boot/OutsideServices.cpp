/*
 * Keeps one start-up function for the process, which is replaced by each install and run on
 * request.
 */
#include "Boot/OutsideServices.h"

#include "Engine/Core/Log.h"

namespace Mirth::Boot {

namespace {
std::function<void()>& Start() {
    // Built on first use, so installing works even during static initialisation.
    static std::function<void()> start;
    return start;
}
}  // namespace

void SetOutsideServicesStart(std::function<void()> start) { Start() = std::move(start); }

void StartOutsideServices() {
    if (auto& start = Start()) {
        start();
        return;
    }
    Engine::Log::Warning("BootScene: no advertising or analytics start-up is installed");
}

}  // namespace Mirth::Boot
