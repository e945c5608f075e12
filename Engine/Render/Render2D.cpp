/*
 * Collects screen quads in a list owned by the current runtime, for a reader that draws or
 * inspects them later. Both DrawQuad forms append to the list that Queue selects, so submission
 * order is kept, and a begin-frame hook empties it.
 */
#include "Engine/Render/Render2D.h"

#include "Engine/Core/Runtime.h"

namespace Engine::Render2D {
namespace {

// The queue of one runtime; cleared when its next frame begins.
class QueueService : public Service {
public:
    explicit QueueService(Runtime& rt) : rt_(rt) {
        hook_ = rt.AddHook(Phase::BeginFrame, -1000000, [this] { quads.clear(); });
    }
    // The hook's lambda captures this, so it must be removed before the service is gone.
    ~QueueService() override { rt_.RemoveHook(hook_); }
    std::vector<Quad> quads;

private:
    Runtime& rt_;
    Runtime::HookId hook_;
};

std::vector<Quad>& Queue() {
    // Without a runtime, quads go to this shared list, which no hook clears; only ClearQueue
    // empties it.
    static std::vector<Quad> noRuntime;
    Runtime* rt = Runtime::Current();
    return rt ? rt->GetService<QueueService>().quads : noRuntime;
}

}  // namespace

void DrawQuad(const Rect& r, const Color& color, const Texture* texture, const Rect& uv) {
    Quad q;
    // Corners and uv are listed in the same order, so each index pairs a position with its texel.
    q.corners = {Vector2{r.x, r.y}, Vector2{r.x, r.y + r.height}, Vector2{r.x + r.width, r.y + r.height},
                 Vector2{r.x + r.width, r.y}};
    q.uv = {Vector2{uv.x, uv.y}, Vector2{uv.x, uv.y + uv.height}, Vector2{uv.x + uv.width, uv.y + uv.height},
            Vector2{uv.x + uv.width, uv.y}};
    q.color = color;
    q.texture = texture;
    Queue().push_back(q);
}

void DrawQuad(const Quad& quad) { Queue().push_back(quad); }

TexturePtr CreateTexture(int width, int height, TextureFormat format, const void* data, bool linearFilter) {
    TextureDesc d;
    d.width = width;
    d.height = height;
    d.format = format;
    d.linearFilter = linearFilter;
    return Texture::Create(d, data);
}

bool UpdateTexture(Texture& texture, int x, int y, int w, int h, const void* data) {
    return texture.Update(x, y, w, h, data);
}

const std::vector<Quad>& Queued() { return Queue(); }
void ClearQueue() { Queue().clear(); }

}  // namespace Engine::Render2D
