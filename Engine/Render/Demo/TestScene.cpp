#include "Engine/Render/Demo/TestScene.h"

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Transform.h"
#include "Engine/Render/Camera.h"
#include "Engine/Render/Light.h"
#include "Engine/Render/ParticleSystem.h"
#include "Engine/Render/RenderWorld.h"
#include "Engine/Render/Renderer.h"

namespace Engine::Demo {

namespace {
// Turns slowly so a window shows that frames advance.
class Spin : public Component {
public:
    float degreesPerSecond = 30.0f;
    void Update() override { transform()->Rotate(Vector3(0, degreesPerSecond * Time::deltaTime(), 0)); }
};
}  // namespace

TestScene BuildTestScene() {
    TestScene scene;
    RenderSettings::Current().ambientLight = Color(0.40f, 0.42f, 0.48f, 1.0f);

    GameObject* camObj = GameObject::Create("Main Camera");
    camObj->SetTag("MainCamera");
    scene.camera = camObj->AddComponent<Camera>();
    scene.camera->SetBackgroundColor(Color(0.53f, 0.75f, 0.92f, 1.0f));
    scene.camera->SetFieldOfView(50.0f);
    camObj->transform()->SetPosition(Vector3(0, 9, -14));
    camObj->transform()->LookAt(Vector3(0, 0.5f, 2));

    GameObject* sun = GameObject::Create("Directional Light");
    auto* light = sun->AddComponent<Light>();
    light->SetColor(Color(1.0f, 0.96f, 0.88f, 1.0f));
    sun->transform()->SetEulerAngles(Vector3(50, -30, 0));

    GameObject* ground = CreatePrimitive(PrimitiveType::Plane, Material::Create("Ground", Color(0.35f, 0.55f, 0.30f)));
    ground->SetName("Ground");
    ground->transform()->SetLocalScale(Vector3(3, 1, 3));

    GameObject* road = CreatePrimitive(PrimitiveType::Cube, Material::Create("Road", Color(0.25f, 0.25f, 0.27f)));
    road->SetName("Road");
    road->transform()->SetPosition(Vector3(0, 0.01f, 0));
    road->transform()->SetLocalScale(Vector3(4, 0.02f, 30));

    const Color colors[] = {{0.95f, 0.78f, 0.10f}, {0.85f, 0.20f, 0.20f}, {0.20f, 0.45f, 0.90f},
                            {0.95f, 0.95f, 0.95f}, {0.30f, 0.75f, 0.40f}, {0.70f, 0.40f, 0.85f}};
    for (int i = 0; i < 6; ++i) {
        GameObject* b = CreatePrimitive(PrimitiveType::Cube, Material::Create("Box", colors[i]));
        b->SetName("Box" + std::to_string(i));
        float x = (i % 2 == 0 ? -4.5f : 4.5f);
        float z = -4.0f + 4.0f * (i / 2);
        float h = 1.5f + i * 0.7f;
        b->transform()->SetPosition(Vector3(x, h * 0.5f, z));
        b->transform()->SetLocalScale(Vector3(2.5f, h, 2.5f));
    }

    GameObject* taxi = CreatePrimitive(PrimitiveType::Cube, Material::Create("Taxi", Color(0.98f, 0.80f, 0.05f)));
    taxi->SetName("Taxi");
    taxi->transform()->SetPosition(Vector3(0, 0.6f, 0));
    taxi->transform()->SetLocalScale(Vector3(1.2f, 0.8f, 2.2f));
    taxi->AddComponent<Spin>();
    GameObject* roof = CreatePrimitive(PrimitiveType::Cube, Material::Create("Sign", Color(1, 1, 1)), taxi->transform());
    roof->SetName("Sign");
    roof->transform()->SetLocalPosition(Vector3(0, 0.6f, 0));
    roof->transform()->SetLocalScale(Vector3(0.4f, 0.3f, 0.2f));
    if (auto* r = roof->GetComponent<MeshRenderer>()) r->material()->SetEmission(Color(0.4f, 0.4f, 0.2f));

    GameObject* exhaust = GameObject::Create("Exhaust", taxi->transform());
    exhaust->transform()->SetLocalPosition(Vector3(0, -0.2f, -0.55f));
    exhaust->transform()->SetLocalEulerAngles(Vector3(0, 180, 0));
    auto* ps = exhaust->AddComponent<ParticleSystem>();
    ps->rateOverTime = 20;
    ps->startLifetime = MinMax(0.6f, 1.0f);
    ps->startSpeed = MinMax(0.8f, 1.5f);
    ps->startSize = MinMax(0.25f, 0.45f);
    ps->startColor = Color(0.8f, 0.8f, 0.8f, 0.7f);
    ps->colorOverLifetime = true;
    ps->endColor = Color(1, 1, 1, 0);
    ps->simulationSpace = ParticleSpace::World;
    ps->material = Material::Create("Smoke", Color::White());
    ps->material->SetBlendMode(BlendMode::Alpha);
    return scene;
}

}  // namespace Engine::Demo
