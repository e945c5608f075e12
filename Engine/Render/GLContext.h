// Bookkeeping of the OpenGL context the renderer draws with: a generation number that changes with
// every context, so GPU names made in a dead context are dropped instead of reused or deleted.
#pragma once
#include <cstdint>

namespace Engine::Render::GL {

// 0 while no renderer context is live.
uint32_t CurrentGeneration();
// Called by the backend once its context is current; returns the new generation.
uint32_t BeginContext();
// Called before the context is destroyed: names of this generation are not deleted afterwards.
void EndContext();
// Deletes a texture name if it belongs to the live context.
void ReleaseTexture(uint32_t name, uint32_t generation);
void ReleaseMesh(uint32_t vao, uint32_t vbo, uint32_t ibo, uint32_t generation);

}  // namespace Engine::Render::GL
