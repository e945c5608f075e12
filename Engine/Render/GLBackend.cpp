#include "Engine/Render/GLBackend.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <tuple>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Time.h"
#include "Engine/Core/Transform.h"
#include "Engine/Render/Camera.h"
#include "Engine/Render/GLContext.h"
#include "Engine/Render/Light.h"
#include "Engine/Render/ParticleSystem.h"
#include "Engine/Render/Render2D.h"
#include "Engine/Render/RenderWorld.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Render/TrailRenderer.h"

namespace Engine::Render {

// ---- context generations -------------------------------------------------------------------

namespace GL {
namespace {
uint32_t g_live = 0;
uint32_t g_counter = 0;
}  // namespace
uint32_t CurrentGeneration() { return g_live; }
uint32_t BeginContext() { return g_live = ++g_counter; }
void EndContext() { g_live = 0; }
void ReleaseTexture(uint32_t name, uint32_t generation) {
    if (name && generation && generation == g_live) glDeleteTextures(1, &name);
}
void ReleaseMesh(uint32_t vao, uint32_t vbo, uint32_t ibo, uint32_t generation) {
    if (!generation || generation != g_live) return;
    if (vao) glDeleteVertexArrays(1, &vao);
    if (vbo) glDeleteBuffers(1, &vbo);
    if (ibo) glDeleteBuffers(1, &ibo);
}
}  // namespace GL

namespace {

GLBackend* g_active = nullptr;

// Written once as GLSL ES 3.00; the prefix picks the dialect of the context.
const char* kMeshVS = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 iM0;
layout(location = 4) in vec4 iM1;
layout(location = 5) in vec4 iM2;
layout(location = 6) in vec4 iM3;
layout(location = 7) in vec4 iColor;
layout(location = 8) in vec4 iEmission;
layout(location = 9) in vec4 iTexST;
uniform mat4 uViewProj;
uniform vec3 uCamPos;
out vec3 vNormal;
out vec2 vUV;
out vec4 vColor;
out vec3 vEmission;
out float vDist;
void main() {
    mat4 m = mat4(iM0, iM1, iM2, iM3);
    vec4 wp = m * vec4(aPos, 1.0);
    mat3 m3 = mat3(m);
    // Inverse-transpose of a rotation-and-scale matrix without inverting it.
    vec3 s2 = vec3(dot(m3[0], m3[0]), dot(m3[1], m3[1]), dot(m3[2], m3[2]));
    vNormal = m3 * (aNormal / max(s2, vec3(1e-8)));
    vUV = aUV * iTexST.xy + iTexST.zw;
    vColor = iColor;
    vEmission = iEmission.rgb;
    vDist = distance(wp.xyz, uCamPos);
    gl_Position = uViewProj * wp;
}
)";

const char* kMeshFS = R"(
in vec3 vNormal;
in vec2 vUV;
in vec4 vColor;
in vec3 vEmission;
in float vDist;
uniform sampler2D uTex;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform int uUnlit;
uniform vec4 uFog;
uniform vec3 uFogColor;
out vec4 fragColor;
void main() {
    vec4 base = vColor * texture(uTex, vUV);
    vec3 c = base.rgb;
    if (uUnlit == 0) {
        vec3 n = normalize(vNormal);
        if (!gl_FrontFacing) n = -n;
        float d = max(dot(n, -uLightDir), 0.0);
        c = base.rgb * (uAmbient + uLightColor * d) + vEmission;
        if (uFog.z > 0.5) {
            float f = clamp((uFog.y - vDist) / max(uFog.y - uFog.x, 1e-4), 0.0, 1.0);
            c = mix(uFogColor, c, f);
        }
    }
    fragColor = vec4(c, base.a);
}
)";

const char* kSpriteVS = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform mat4 uMVP;
out vec2 vUV;
out vec4 vColor;
void main() {
    vUV = aUV;
    vColor = aColor;
    gl_Position = uMVP * vec4(aPos, 1.0);
}
)";

const char* kSpriteFS = R"(
in vec2 vUV;
in vec4 vColor;
uniform sampler2D uTex;
uniform int uAlphaTex;
out vec4 fragColor;
void main() {
    vec4 t = texture(uTex, vUV);
    if (uAlphaTex == 1) t = vec4(1.0, 1.0, 1.0, t.r);
    fragColor = vColor * t;
}
)";

struct SpriteVertex {
    Vector3 pos;
    Vector2 uv;
    Vector4 color;
};

struct Instance {
    Matrix4 model;
    Vector4 color;
    Vector4 emission;
    Vector4 texST;
};

GLuint Compile(GLenum type, const std::string& src) {
    GLuint s = glCreateShader(type);
    const char* p = src.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        Log::Error(std::string("GL shader compile failed: ") + log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

GLuint Link(const std::string& prefixVS, const std::string& prefixFS, const char* vs, const char* fs) {
    GLuint v = Compile(GL_VERTEX_SHADER, prefixVS + vs);
    GLuint f = Compile(GL_FRAGMENT_SHADER, prefixFS + fs);
    if (!v || !f) {
        if (v) glDeleteShader(v);
        if (f) glDeleteShader(f);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        Log::Error(std::string("GL program link failed: ") + log);
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

Vector4 ToVec(const Color& c) { return Vector4(c.r, c.g, c.b, c.a); }

// Frustum planes (a, b, c, d with inward normals) of a view-projection matrix.
std::array<Vector4, 6> FrustumPlanes(const Matrix4& m) {
    Matrix4 t = glm::transpose(m);
    std::array<Vector4, 6> p = {t[3] + t[0], t[3] - t[0], t[3] + t[1], t[3] - t[1], t[3] + t[2], t[3] - t[2]};
    for (auto& q : p) q /= glm::length(Vector3(q));
    return p;
}

bool SphereVisible(const std::array<Vector4, 6>& planes, const Vector3& c, float r) {
    for (const auto& p : planes) {
        if (glm::dot(Vector3(p), c) + p.w < -r) return false;
    }
    return true;
}

}  // namespace

namespace {
// The directional light that lights the meshes: the brightest active one, or none.
struct SceneLight {
    Vector3 direction{0, -1, 0};
    Vector3 color{0.0f};
};

// What one camera's passes need of it.
struct CameraView {
    Matrix4 viewProj{1.0f};
    std::array<Vector4, 6> planes{};
    Vector3 position{0.0f}, forward{0.0f}, right{0.0f}, up{0.0f};
    uint32_t mask = 0;
    bool Sees(const GameObject& go) const { return (mask >> (go.layer() & 31)) & 1u; }
};

// A visible mesh renderer.
struct DrawItem {
    Mesh* mesh;
    Texture* tex;
    const Material* mat;
    Matrix4 model;
    float depth;
};
}  // namespace

struct GLBackend::Impl {
    GLuint meshProg = 0, spriteProg = 0;
    GLint uViewProj = -1, uCamPos = -1, uTex = -1, uLightDir = -1, uLightColor = -1, uAmbient = -1, uUnlit = -1,
          uFog = -1, uFogColor = -1;
    GLint sMVP = -1, sTex = -1, sAlphaTex = -1;
    GLuint instanceVbo = 0;
    GLuint spriteVao = 0, spriteVbo = 0;
    uint32_t generation = 0;
    std::shared_ptr<Texture> particleDot;
    std::vector<Instance> instances;
    std::vector<SpriteVertex> sprite;

    void Bind(Texture* t);
    void EnsureMesh(Mesh& m);
    void DrawSprites(const std::vector<SpriteVertex>& verts, Texture* tex, const Matrix4& mvp);

    // The stages of one frame, in the order RenderFrame runs them.
    static void ClearTarget(const FrameTarget& target);
    static std::vector<Camera*> CamerasByDepth(const RenderWorld& world);
    static SceneLight BrightestSun(const RenderWorld& world);
    static void ClearEmptyPlayArea(const Rect& area);
    // Sets the camera's viewport and clears it as its flags say; false for an empty viewport.
    static bool BeginCamera(const Camera& cam, const Rect& area);
    static void CollectVisibleMeshes(const RenderWorld& world, const CameraView& view, FrameStats& stats,
                                     std::vector<DrawItem>& opaque, std::vector<DrawItem>& blended);
    void SetMeshUniforms(const CameraView& view, const SceneLight& light, const RenderSettings& settings);
    void DrawMeshes(const std::vector<DrawItem>& items, bool batch, FrameStats& stats);
    void DrawTrails(const RenderWorld& world, const CameraView& view, float now, FrameStats& stats);
    void DrawParticles(const RenderWorld& world, const CameraView& view, FrameStats& stats);
    void Draw2DQuads(const ScreenState& screen, const Rect& area, FrameStats& stats);
    static void RestoreState(const FrameTarget& target);
};

void GLBackend::Impl::Bind(Texture* t) {
    if (!t) t = Texture::White().get();
    bool fresh = t->glGeneration != generation || t->glName() == 0;
    bool r8 = t->format() == TextureFormat::R8;
    if (fresh) {
        GLuint name = 0;
        glGenTextures(1, &name);
        t->glNameRef() = name;
        t->glGeneration = generation;
        glBindTexture(GL_TEXTURE_2D, name);
        GLint filter = t->desc().linearFilter ? GL_LINEAR : GL_NEAREST;
        GLint wrap = t->desc().repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        glTexImage2D(GL_TEXTURE_2D, 0, r8 ? GL_R8 : GL_RGBA8, t->width(), t->height(), 0, r8 ? GL_RED : GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
    } else {
        glBindTexture(GL_TEXTURE_2D, t->glName());
    }
    if (!fresh && !t->dirty()) return;
    t->ClearDirty();
    // CPU rows run top-down; GL's first row is v = 0, the image's bottom.
    const size_t row = static_cast<size_t>(t->width()) * t->BytesPerTexel();
    std::vector<uint8_t> flipped(t->pixels().size());
    for (int y = 0; y < t->height(); ++y)
        std::memcpy(flipped.data() + static_cast<size_t>(t->height() - 1 - y) * row,
                    t->pixels().data() + static_cast<size_t>(y) * row, row);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t->width(), t->height(), r8 ? GL_RED : GL_RGBA, GL_UNSIGNED_BYTE,
                    flipped.data());
}

void GLBackend::Impl::EnsureMesh(Mesh& m) {
    auto& g = m.gpu;
    if (g.generation == generation && g.vao && g.version == m.version()) return;
    if (g.generation != generation) g = Mesh::GpuState{};
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ibo);
    }
    g.generation = generation;
    g.version = m.version();
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.vertices().size() * sizeof(Vertex)), m.vertices().data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.indices().size() * sizeof(uint32_t)),
                 m.indices().data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));
    for (int i = 3; i <= 9; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribDivisor(i, 1);
    }
    glBindVertexArray(0);
}

void GLBackend::Impl::DrawSprites(const std::vector<SpriteVertex>& verts, Texture* tex, const Matrix4& mvp) {
    if (verts.empty()) return;
    glUseProgram(spriteProg);
    glUniformMatrix4fv(sMVP, 1, GL_FALSE, &mvp[0][0]);
    glActiveTexture(GL_TEXTURE0);
    Bind(tex);
    glUniform1i(sAlphaTex, tex && tex->format() == TextureFormat::R8 ? 1 : 0);
    glBindVertexArray(spriteVao);
    glBindBuffer(GL_ARRAY_BUFFER, spriteVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(SpriteVertex)), verts.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(verts.size()));
}

GLBackend::GLBackend() : impl_(std::make_unique<Impl>()) {}

GLBackend::~GLBackend() {
    if (g_active == this) g_active = nullptr;
}

std::string GLBackend::RendererName() {
    const GLubyte* r = glGetString(GL_RENDERER);
    return r ? reinterpret_cast<const char*>(r) : "unknown";
}

GLBackend* GLBackend::Active() { return g_active; }

bool GLBackend::Init() {
    const GLubyte* version = glGetString(GL_VERSION);
    if (!version) {
        Log::Error("GLBackend: no current OpenGL context");
        return false;
    }
    bool es = std::strstr(reinterpret_cast<const char*>(version), "OpenGL ES") != nullptr;
    std::string prefix = es ? "#version 300 es\n" : "#version 330 core\n";
    std::string fsPrefix = prefix + "precision mediump float;\n";
    impl_->meshProg = Link(prefix, fsPrefix, kMeshVS, kMeshFS);
    impl_->spriteProg = Link(prefix, fsPrefix, kSpriteVS, kSpriteFS);
    if (!impl_->meshProg || !impl_->spriteProg) return false;
    Impl& d = *impl_;
    d.uViewProj = glGetUniformLocation(d.meshProg, "uViewProj");
    d.uCamPos = glGetUniformLocation(d.meshProg, "uCamPos");
    d.uTex = glGetUniformLocation(d.meshProg, "uTex");
    d.uLightDir = glGetUniformLocation(d.meshProg, "uLightDir");
    d.uLightColor = glGetUniformLocation(d.meshProg, "uLightColor");
    d.uAmbient = glGetUniformLocation(d.meshProg, "uAmbient");
    d.uUnlit = glGetUniformLocation(d.meshProg, "uUnlit");
    d.uFog = glGetUniformLocation(d.meshProg, "uFog");
    d.uFogColor = glGetUniformLocation(d.meshProg, "uFogColor");
    d.sMVP = glGetUniformLocation(d.spriteProg, "uMVP");
    d.sTex = glGetUniformLocation(d.spriteProg, "uTex");
    d.sAlphaTex = glGetUniformLocation(d.spriteProg, "uAlphaTex");
    glGenBuffers(1, &d.instanceVbo);
    glGenVertexArrays(1, &d.spriteVao);
    glGenBuffers(1, &d.spriteVbo);
    glBindVertexArray(d.spriteVao);
    glBindBuffer(GL_ARRAY_BUFFER, d.spriteVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex), reinterpret_cast<void*>(offsetof(SpriteVertex, pos)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex), reinterpret_cast<void*>(offsetof(SpriteVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex), reinterpret_cast<void*>(offsetof(SpriteVertex, color)));
    glBindVertexArray(0);
    glUseProgram(d.meshProg);
    glUniform1i(d.uTex, 0);
    glUseProgram(d.spriteProg);
    glUniform1i(d.sTex, 0);
    glUseProgram(0);
    d.generation = GL::BeginContext();

    // Soft round dot for particles without a texture.
    const int n = 32;
    std::vector<uint8_t> px(n * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
            float a = Clamp01(1.0f - std::sqrt(dx * dx + dy * dy));
            uint8_t* p = &px[(y * n + x) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<uint8_t>(a * a * 255.0f);
        }
    d.particleDot = Texture::Create(TextureDesc{n, n, TextureFormat::RGBA8, true, false}, px.data());
    ready_ = glGetError() == GL_NO_ERROR;
    if (!ready_) Log::Error("GLBackend: GL error during set-up");
    if (ready_ && !g_active) g_active = this;
    return ready_;
}

void GLBackend::Shutdown() {
    if (!ready_) return;
    Impl& d = *impl_;
    glDeleteProgram(d.meshProg);
    glDeleteProgram(d.spriteProg);
    glDeleteBuffers(1, &d.instanceVbo);
    glDeleteBuffers(1, &d.spriteVbo);
    glDeleteVertexArrays(1, &d.spriteVao);
    d.particleDot.reset();
    GL::EndContext();
    ready_ = false;
    if (g_active == this) g_active = nullptr;
}

void GLBackend::RenderFrame(Runtime& rt, const FrameTarget& target) {
    stats_ = {};
    lastTarget_ = target;
    if (!ready_) return;
    Impl& d = *impl_;
    const RenderWorld& world = RenderWorld::Of(rt);
    const Rect& area = target.playArea;

    Impl::ClearTarget(target);
    const std::vector<Camera*> cameras = Impl::CamerasByDepth(world);
    const SceneLight light = Impl::BrightestSun(world);
    if (cameras.empty()) Impl::ClearEmptyPlayArea(area);

    for (Camera* cam : cameras) {
        if (!Impl::BeginCamera(*cam, area)) continue;
        CameraView view;
        view.viewProj = cam->projectionMatrix() * cam->worldToCameraMatrix();
        view.planes = FrustumPlanes(view.viewProj);
        view.position = cam->transform()->position();
        view.forward = cam->transform()->forward();
        view.right = cam->transform()->right();
        view.up = cam->transform()->up();
        view.mask = cam->cullingMask();

        std::vector<DrawItem> opaque, blended;
        Impl::CollectVisibleMeshes(world, view, stats_, opaque, blended);
        d.SetMeshUniforms(view, light, world.settings);

        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glCullFace(GL_BACK);
        if (!opaque.empty()) d.DrawMeshes(opaque, true, stats_);

        // Blended pass: meshes back to front, then trails and particles (no depth writes).
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
        if (!blended.empty()) d.DrawMeshes(blended, false, stats_);
        glDisable(GL_CULL_FACE);
        d.DrawTrails(world, view, static_cast<float>(TicksToSeconds(rt.clock().scaledTicks)), stats_);
        d.DrawParticles(world, view, stats_);
        glDepthMask(GL_TRUE);
    }

    d.Draw2DQuads(rt.screen(), area, stats_);
    Impl::RestoreState(target);
}

void GLBackend::Impl::ClearTarget(const FrameTarget& target) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, target.width, target.height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glFrontFace(GL_CW);
}

std::vector<Camera*> GLBackend::Impl::CamerasByDepth(const RenderWorld& world) {
    auto cameras = world.cameras;
    cameras.erase(std::remove_if(cameras.begin(), cameras.end(), [](Camera* c) { return !c->isActiveAndEnabled(); }),
                  cameras.end());
    std::stable_sort(cameras.begin(), cameras.end(), [](Camera* a, Camera* b) { return a->depth() < b->depth(); });
    return cameras;
}

SceneLight GLBackend::Impl::BrightestSun(const RenderWorld& world) {
    Light* sun = nullptr;
    for (Light* l : world.lights) {
        if (l->type() == LightType::Directional && l->isActiveAndEnabled() && (!sun || l->intensity() > sun->intensity()))
            sun = l;
    }
    SceneLight out;
    if (!sun) return out;
    out.direction = glm::normalize(sun->transform()->forward());
    const Color lc = sun->color();
    const float li = sun->intensity();
    out.color = Vector3(lc.r * li, lc.g * li, lc.b * li);
    return out;
}

void GLBackend::Impl::ClearEmptyPlayArea(const Rect& area) {
    glScissor(static_cast<GLint>(area.x), static_cast<GLint>(area.y), static_cast<GLsizei>(area.width),
              static_cast<GLsizei>(area.height));
    glClearColor(0.1f, 0.1f, 0.1f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

bool GLBackend::Impl::BeginCamera(const Camera& cam, const Rect& area) {
    Rect pr = cam.pixelRect();
    GLint vx = static_cast<GLint>(std::lround(area.x + pr.x)), vy = static_cast<GLint>(std::lround(area.y + pr.y));
    GLsizei vw = static_cast<GLsizei>(std::lround(pr.width)), vh = static_cast<GLsizei>(std::lround(pr.height));
    if (vw <= 0 || vh <= 0) return false;
    glViewport(vx, vy, vw, vh);
    glScissor(vx, vy, vw, vh);
    switch (cam.clearFlags()) {
        case CameraClearFlags::Skybox:
        case CameraClearFlags::SolidColor: {
            const Color& bg = cam.backgroundColor();
            glClearColor(bg.r, bg.g, bg.b, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            break;
        }
        case CameraClearFlags::Depth: glClear(GL_DEPTH_BUFFER_BIT); break;
        case CameraClearFlags::Nothing: break;
    }
    return true;
}

void GLBackend::Impl::CollectVisibleMeshes(const RenderWorld& world, const CameraView& view, FrameStats& stats,
                                           std::vector<DrawItem>& opaque, std::vector<DrawItem>& blended) {
    opaque.reserve(world.renderers.size());
    for (Renderer* r : world.renderers) {
        if (!r->isActiveAndEnabled() || r->forceHidden()) continue;
        if (!view.Sees(*r->gameObject())) continue;
        Mesh* mesh = r->DrawMesh();
        if (!mesh || mesh->indices().empty()) continue;
        Matrix4 model = r->transform()->localToWorldMatrix();
        const Bounds& b = mesh->bounds();
        Vector3 c = Vector3(model * Vector4(b.center, 1.0f));
        float s = std::max({glm::length(Vector3(model[0])), glm::length(Vector3(model[1])),
                            glm::length(Vector3(model[2]))});
        float radius = glm::length(b.extents) * s;
        if (!SphereVisible(view.planes, c, radius)) {
            ++stats.culled;
            continue;
        }
        const Material& m = r->DrawMaterial();
        DrawItem it{mesh, m.mainTexture().get(), &m, model, glm::dot(c - view.position, view.forward)};
        (m.blendMode() == BlendMode::Opaque ? opaque : blended).push_back(it);
    }
    // Batch key: mesh, texture, lighting model, culling. Colours travel per instance.
    std::sort(opaque.begin(), opaque.end(), [](const DrawItem& a, const DrawItem& b) {
        return std::make_tuple(a.mesh, a.tex, a.mat->unlit(), a.mat->doubleSided()) <
               std::make_tuple(b.mesh, b.tex, b.mat->unlit(), b.mat->doubleSided());
    });
    std::sort(blended.begin(), blended.end(), [](const DrawItem& a, const DrawItem& b) { return a.depth > b.depth; });
}

void GLBackend::Impl::SetMeshUniforms(const CameraView& view, const SceneLight& light, const RenderSettings& settings) {
    glUseProgram(meshProg);
    glUniformMatrix4fv(uViewProj, 1, GL_FALSE, &view.viewProj[0][0]);
    glUniform3fv(uCamPos, 1, &view.position[0]);
    glUniform3fv(uLightDir, 1, &light.direction[0]);
    glUniform3fv(uLightColor, 1, &light.color[0]);
    glUniform3f(uAmbient, settings.ambientLight.r, settings.ambientLight.g, settings.ambientLight.b);
    glUniform4f(uFog, settings.fogStartDistance, settings.fogEndDistance, settings.fog ? 1.0f : 0.0f, 0.0f);
    glUniform3f(uFogColor, settings.fogColor.r, settings.fogColor.g, settings.fogColor.b);
    glActiveTexture(GL_TEXTURE0);
}

void GLBackend::Impl::DrawMeshes(const std::vector<DrawItem>& items, bool batch, FrameStats& stats) {
    instances.clear();
    instances.reserve(items.size());
    for (const DrawItem& it : items) {
        const Material& m = *it.mat;
        Vector2 sc = m.mainTextureScale(), off = m.mainTextureOffset();
        instances.push_back({it.model, ToVec(m.color()), ToVec(m.emission()), Vector4(sc.x, sc.y, off.x, off.y)});
    }
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(Instance)), instances.data(),
                 GL_STREAM_DRAW);
    size_t i = 0;
    while (i < items.size()) {
        size_t j = i + 1;
        if (batch) {
            while (j < items.size() && items[j].mesh == items[i].mesh && items[j].tex == items[i].tex &&
                   items[j].mat->unlit() == items[i].mat->unlit() &&
                   items[j].mat->doubleSided() == items[i].mat->doubleSided())
                ++j;
        }
        const DrawItem& first = items[i];
        EnsureMesh(*first.mesh);
        glBindVertexArray(first.mesh->gpu.vao);
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        size_t base = i * sizeof(Instance);
        for (int k = 0; k < 4; ++k)
            glVertexAttribPointer(3 + k, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                  reinterpret_cast<void*>(base + offsetof(Instance, model) + k * sizeof(Vector4)));
        glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), reinterpret_cast<void*>(base + offsetof(Instance, color)));
        glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), reinterpret_cast<void*>(base + offsetof(Instance, emission)));
        glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), reinterpret_cast<void*>(base + offsetof(Instance, texST)));
        Bind(first.tex);
        glUniform1i(uUnlit, first.mat->unlit() ? 1 : 0);
        if (first.mat->doubleSided()) glDisable(GL_CULL_FACE);
        else glEnable(GL_CULL_FACE);
        if (!batch) {
            BlendMode bm = first.mat->blendMode();
            glBlendFunc(GL_SRC_ALPHA, bm == BlendMode::Additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
        }
        glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(first.mesh->indices().size()), GL_UNSIGNED_INT,
                                nullptr, static_cast<GLsizei>(j - i));
        ++stats.drawCalls;
        stats.meshInstances += static_cast<int>(j - i);
        i = j;
    }
}

void GLBackend::Impl::DrawTrails(const RenderWorld& world, const CameraView& view, float now, FrameStats& stats) {
    for (TrailRenderer* tr : world.trails) {
        if (!tr->isActiveAndEnabled() || tr->forceHidden() || tr->points().size() < 2) continue;
        if (!view.Sees(*tr->gameObject())) continue;
        const auto& pts = tr->points();
        const Material& m = tr->DrawMaterial();
        sprite.clear();
        auto edge = [&](size_t i, Vector3& a, Vector3& b, Vector4& col, float& v) {
            Vector3 p = pts[i].position;
            Vector3 prev = pts[i > 0 ? i - 1 : i].position, next = pts[i + 1 < pts.size() ? i + 1 : i].position;
            Vector3 tangent = next - prev;
            Vector3 side = glm::cross(tangent, view.position - p);
            float len = glm::length(side);
            side = len > 1e-6f ? side / len : view.right;
            // 0 at the newest point (the object), 1 at the oldest.
            float age = Clamp01((now - pts[i].time) / std::max(tr->time(), 1e-4f));
            float w = (tr->startWidth() + (tr->endWidth() - tr->startWidth()) * age) * tr->widthMultiplier();
            Color c = LerpColor(tr->startColor(), tr->endColor(), age);
            col = Vector4(c.r * m.color().r, c.g * m.color().g, c.b * m.color().b, c.a * m.color().a);
            a = p - side * (w * 0.5f);
            b = p + side * (w * 0.5f);
            v = age;
        };
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            Vector3 a0, b0, a1, b1;
            Vector4 c0, c1;
            float v0, v1;
            edge(i, a0, b0, c0, v0);
            edge(i + 1, a1, b1, c1, v1);
            sprite.push_back({a0, {0, v0}, c0});
            sprite.push_back({b0, {1, v0}, c0});
            sprite.push_back({b1, {1, v1}, c1});
            sprite.push_back({a0, {0, v0}, c0});
            sprite.push_back({b1, {1, v1}, c1});
            sprite.push_back({a1, {0, v1}, c1});
        }
        glBlendFunc(GL_SRC_ALPHA, m.blendMode() == BlendMode::Additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
        DrawSprites(sprite, m.mainTexture().get(), view.viewProj);
        ++stats.drawCalls;
    }
}

void GLBackend::Impl::DrawParticles(const RenderWorld& world, const CameraView& view, FrameStats& stats) {
    for (ParticleSystem* ps : world.particles) {
        if (!ps->isActiveAndEnabled() || ps->particles().empty()) continue;
        if (!view.Sees(*ps->gameObject())) continue;
        sprite.clear();
        Color tint = ps->material ? ps->material->color() : Color::White();
        for (const Particle& p : ps->particles()) {
            Vector3 c = ps->ParticleWorldPosition(p);
            float h = ps->ParticleSize(p) * 0.5f;
            Color col = ps->ParticleColor(p);
            Vector4 cv(col.r * tint.r, col.g * tint.g, col.b * tint.b, col.a * tint.a);
            Vector3 r = view.right * h, u = view.up * h;
            SpriteVertex q[4] = {{c - r - u, {0, 0}, cv}, {c - r + u, {0, 1}, cv}, {c + r + u, {1, 1}, cv},
                                 {c + r - u, {1, 0}, cv}};
            sprite.insert(sprite.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
        }
        stats.particles += ps->particleCount();
        BlendMode bm = ps->material ? ps->material->blendMode() : BlendMode::Additive;
        glBlendFunc(GL_SRC_ALPHA, bm == BlendMode::Alpha ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
        Texture* tex = ps->material && ps->material->mainTexture() ? ps->material->mainTexture().get() : particleDot.get();
        DrawSprites(sprite, tex, view.viewProj);
        ++stats.drawCalls;
    }
}

// Over the play area, in submission order; a batch ends where the texture or clip changes.
void GLBackend::Impl::Draw2DQuads(const ScreenState& screen, const Rect& area, FrameStats& stats) {
    const auto& quads = Render2D::Queued();
    if (quads.empty()) return;
    glViewport(static_cast<GLint>(area.x), static_cast<GLint>(area.y), static_cast<GLsizei>(area.width),
               static_cast<GLsizei>(area.height));
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    float sw = static_cast<float>(std::max(screen.width, 1)), sh = static_cast<float>(std::max(screen.height, 1));
    Matrix4 ortho(1.0f);
    ortho[0][0] = 2.0f / sw;
    ortho[1][1] = 2.0f / sh;
    ortho[3][0] = -1.0f;
    ortho[3][1] = -1.0f;
    // Screen pixels map onto the play area, whose size may differ (high-DPI drawable).
    float kx = area.width / sw, ky = area.height / sh;
    size_t i = 0;
    while (i < quads.size()) {
        const Render2D::Quad& q0 = quads[i];
        size_t j = i;
        sprite.clear();
        while (j < quads.size() && quads[j].texture == q0.texture && quads[j].clipEnabled == q0.clipEnabled &&
               (!q0.clipEnabled || quads[j].clip == q0.clip)) {
            const Render2D::Quad& q = quads[j];
            Vector4 cv = ToVec(q.color);
            SpriteVertex v[4];
            for (int k = 0; k < 4; ++k) v[k] = {Vector3(q.corners[k], 0.0f), q.uv[k], cv};
            sprite.insert(sprite.end(), {v[0], v[1], v[2], v[0], v[2], v[3]});
            ++j;
        }
        if (q0.clipEnabled) {
            glScissor(static_cast<GLint>(std::floor(area.x + q0.clip.x * kx)),
                      static_cast<GLint>(std::floor(area.y + q0.clip.y * ky)),
                      static_cast<GLsizei>(std::ceil(std::max(q0.clip.width, 0.0f) * kx)),
                      static_cast<GLsizei>(std::ceil(std::max(q0.clip.height, 0.0f) * ky)));
        } else {
            glScissor(static_cast<GLint>(area.x), static_cast<GLint>(area.y), static_cast<GLsizei>(area.width),
                      static_cast<GLsizei>(area.height));
        }
        DrawSprites(sprite, const_cast<Texture*>(q0.texture), ortho);
        ++stats.drawCalls;
        stats.quads2D += static_cast<int>(j - i);
        i = j;
    }
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void GLBackend::Impl::RestoreState(const FrameTarget& target) {
    glBindVertexArray(0);
    glUseProgram(0);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glViewport(0, 0, target.width, target.height);
}

bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
    GLBackend* b = GLBackend::Active();
    if (!b || !b->ready()) return false;
    const FrameTarget& t = b->lastTarget();
    if (t.width <= 0 || t.height <= 0) return false;
    width = t.width;
    height = t.height;
    std::vector<uint8_t> raw(static_cast<size_t>(width) * height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.framebuffer);
    if (t.framebuffer == 0) glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    rgba.resize(raw.size());
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(rgba.data() + static_cast<size_t>(y) * row, raw.data() + static_cast<size_t>(height - 1 - y) * row, row);
    return glGetError() == GL_NO_ERROR;
}

bool CaptureScreenshot(const std::string& path) {
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    if (!ReadPixels(px, w, h)) {
        Log::Error("CaptureScreenshot: no rendered frame to read (no GL context)");
        return false;
    }
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;  // the frame is opaque whatever blending left in alpha
    if (!stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4)) {
        Log::Error("CaptureScreenshot: cannot write '" + path + "'");
        return false;
    }
    return true;
}

}  // namespace Engine::Render
