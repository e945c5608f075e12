/*
 * Creates textures as CPU pixel buffers, from memory or an image file, and edits them in place.
 * Nothing is uploaded here: Update only marks the texture dirty for the backend. Create is the
 * single place that checks the size and allocates, and LoadFile and White both go through it.
 */
#include "Engine/Render/Texture.h"

#include <stb_image.h>

#include <algorithm>
#include <cstring>

#include "Engine/Core/Log.h"
#include "Engine/Render/GLContext.h"

namespace Engine {
namespace {
constexpr int kMaxTextureSide = 16384;
}

std::shared_ptr<Texture> Texture::Create(const TextureDesc& desc, const void* data) {
    if (desc.width <= 0 || desc.height <= 0 || desc.width > kMaxTextureSide || desc.height > kMaxTextureSide) {
        Log::Error("Texture::Create: bad size " + std::to_string(desc.width) + "x" + std::to_string(desc.height));
        return nullptr;
    }
    std::shared_ptr<Texture> t(new Texture());
    t->desc_ = desc;
    size_t bytes = static_cast<size_t>(desc.width) * desc.height * t->BytesPerTexel();
    t->pixels_.assign(bytes, 0);
    // data must hold width x height texels with no padding between rows; 2x2 RGBA8 reads 16 bytes.
    if (data) std::memcpy(t->pixels_.data(), data, bytes);
    return t;
}

std::shared_ptr<Texture> Texture::LoadFile(const std::string& path, bool linearFilter) {
    int w = 0, h = 0, n = 0;
    // Refuse an oversized image from its header, before decoding it would allocate the pixels.
    if (stbi_info(path.c_str(), &w, &h, &n) && (w > kMaxTextureSide || h > kMaxTextureSide)) {
        Log::Error("Texture: '" + path + "' is " + std::to_string(w) + "x" + std::to_string(h) +
                   ", larger than " + std::to_string(kMaxTextureSide) + " on a side");
        return nullptr;
    }
    // The 4 forces four channels whatever the file holds, matching the RGBA8 default in
    // TextureDesc.
    stbi_uc* px = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!px) {
        Log::Error("Texture: cannot load '" + path + "': " + (stbi_failure_reason() ? stbi_failure_reason() : "unknown"));
        return nullptr;
    }
    TextureDesc d;
    d.width = w;
    d.height = h;
    d.linearFilter = linearFilter;
    auto t = Create(d, px);
    // Create has copied the pixels or refused them, so the decoder's buffer is freed either way.
    stbi_image_free(px);
    if (t) t->SetName(path);
    return t;
}

const std::shared_ptr<Texture>& Texture::White() {
    static const std::shared_ptr<Texture> white = [] {
        const uint8_t px[4] = {255, 255, 255, 255};
        TextureDesc d;
        d.width = d.height = 1;
        d.linearFilter = false;
        auto t = Create(d, px);
        t->SetName("White");
        return t;
    }();
    return white;
}

Texture::~Texture() {
    // A name of 0 means it was never uploaded, so there is nothing to release.
    if (glName_ != 0) Render::GL::ReleaseTexture(glName_, glGeneration);
}

bool Texture::Update(int x, int y, int w, int h, const void* data) {
    if (!data) return false;
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int x1 = std::min(x + w, desc_.width), y1 = std::min(y + h, desc_.height);
    if (x1 <= x0 || y1 <= y0) return false;
    const int bpp = BytesPerTexel();
    const auto* src = static_cast<const uint8_t*>(data);
    for (int row = y0; row < y1; ++row) {
        // The source keeps its full row width w after clipping. With x = -2 and w = 5, x0 is 0 and
        // x1 is 3, so three texels are copied, starting at the third of each source row.
        const uint8_t* s = src + (static_cast<size_t>(row - y) * w + (x0 - x)) * bpp;
        uint8_t* d = pixels_.data() + (static_cast<size_t>(row) * desc_.width + x0) * bpp;
        std::memcpy(d, s, static_cast<size_t>(x1 - x0) * bpp);
    }
    dirty_ = true;
    return true;
}

}  // namespace Engine
