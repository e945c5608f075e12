// Classifies the device's GPU as low, medium or high from the GPU tables of the basic configuration.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "Framework/Core/BasicConfig.h"

namespace QK {

class PerformanceChecker {
public:
    // CheckGpu of the graphics device name with the android GPU table of the basic configuration.
    static Spec GetSpec();
    // The highest performance class among the entries whose gpuName (a pattern anchored at the start) matches
    // and whose modelNumber the first digit run of the name reaches; Low without a configuration,
    // and Low at once when a matching name has no readable number.
    static Spec CheckGpu(std::string_view deviceName, const std::vector<GpuData>& gpuList);

    // The platform's graphics device name (the renderer string); set by the application's
    // video start-up. Empty until then, which classifies as Low.
    static void SetGraphicsDeviceName(std::string name);
    static const std::string& GraphicsDeviceName();
};

}  // namespace QK
