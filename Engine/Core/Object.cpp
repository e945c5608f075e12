/*
 * Numbers objects as they are created and clears their shared alive flag on destruction.
 */
#include "Engine/Core/Object.h"

namespace Engine {
namespace {
uint64_t g_nextInstanceId = 1;
}

Object::Object() : instanceId_(g_nextInstanceId++), alive_(std::make_shared<bool>(true)) {}

Object::~Object() { *alive_ = false; }

}  // namespace Engine
