// A 2D texture: pixels kept on the CPU (so headless code and tests can read them) and uploaded to
// the GPU lazily the first time the OpenGL backend draws with it. Shared by 3D materials and 2D quads.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Engine {

enum class TextureFormat : uint8_t {
    RGBA8,  // 4 bytes per texel, straight (non-premultiplied) alpha
    R8,     // 1 byte per texel; drawn as alpha with white colour (font atlases, masks)
};

struct TextureDesc {
    int width = 0;
    int height = 0;
    TextureFormat format = TextureFormat::RGBA8;
    bool linearFilter = true;  // false: nearest (pixel art, data textures)
    bool repeat = false;       // false: clamp to edge
};

class Texture {
public:
    // Rows from the top of the image down (as PNG files store them); the backend flips on upload
    // so uv (0,0) is the image's bottom-left. data may be null (cleared to zero).
    static std::shared_ptr<Texture> Create(const TextureDesc& desc, const void* data);
    // Loads a PNG (or any format stb_image reads) as RGBA8; null and a logged error on failure.
    static std::shared_ptr<Texture> LoadFile(const std::string& path, bool linearFilter = true);
    // A 1x1 white texture, the stand-in for "no texture".
    static const std::shared_ptr<Texture>& White();

    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    int width() const { return desc_.width; }
    int height() const { return desc_.height; }
    TextureFormat format() const { return desc_.format; }
    const TextureDesc& desc() const { return desc_; }
    int BytesPerTexel() const { return desc_.format == TextureFormat::R8 ? 1 : 4; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    const std::string& name() const { return name_; }
    void SetName(std::string n) { name_ = std::move(n); }

    // Replaces a sub-rectangle (x, y from the image's top-left, rows top-down like Create).
    // Out-of-range rectangles are clipped; returns false when nothing was written.
    bool Update(int x, int y, int w, int h, const void* data);

    // Backend use: the GL name (0 until uploaded) and whether the CPU copy changed since.
    uint32_t glName() const { return glName_; }
    uint32_t& glNameRef() { return glName_; }
    bool dirty() const { return dirty_; }
    void ClearDirty() { dirty_ = false; }
    // Incremented by every context the backend creates; textures uploaded in an older context
    // upload again instead of using a dead name.
    uint32_t glGeneration = 0;

private:
    Texture() = default;
    TextureDesc desc_;
    std::vector<uint8_t> pixels_;
    std::string name_;
    uint32_t glName_ = 0;
    bool dirty_ = true;
};

using TexturePtr = std::shared_ptr<Texture>;

}  // namespace Engine
