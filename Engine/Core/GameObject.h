// A named, tagged node of the scene with a Transform and a list of components.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Engine/Core/Component.h"
#include "Engine/Core/Object.h"
#include "Engine/Core/Transform.h"

namespace Engine {

class Runtime;

class GameObject : public Object {
public:
    ~GameObject() override;

    // Creates an object in the current runtime's active scene.
    static GameObject* Create(std::string name = "GameObject", Transform* parent = nullptr);
    // Finds an active root-level or nested object by its full path ("Canvas/Header").
    static GameObject* Find(std::string_view path);

    // The runtime the object lives in (its services are that runtime's).
    Runtime* runtime() const { return runtime_; }
    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(const std::string& t) const { return tag_ == t; }
    int layer() const { return layer_; }
    void SetLayer(int layer) { layer_ = layer; }

    Transform* transform() { return &transform_; }
    const Transform* transform() const { return &transform_; }

    bool activeSelf() const { return activeSelf_; }
    // This object and every ancestor active (kept up to date on SetActive and SetParent).
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto c = MakeComponent<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    // Adopts a component built elsewhere (templates).
    Component* AddComponent(std::unique_ptr<Component> component) { return Attach(std::move(component)); }

    template <class T> T* GetComponent() const {
        for (auto& c : components_) {
            if (auto* t = ComponentCast<T>(c.get()); t && !c->IsMarkedForDestroy()) return t;
        }
        return nullptr;
    }
    template <class T> std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_) {
            if (auto* t = ComponentCast<T>(c.get()); t && !c->IsMarkedForDestroy()) out.push_back(t);
        }
        return out;
    }
    // Depth-first pre-order over this object and its descendants.
    template <class T> T* GetComponentInChildren(bool includeInactive = true) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (Transform* child : transform_.children()) {
            if (auto* t = child->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
        }
        return nullptr;
    }
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = true) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    // This object first, then its ancestors.
    template <class T> T* GetComponentInParent() const {
        for (const Transform* t = &transform_; t; t = t->parent()) {
            if (auto* c = t->gameObject()->GetComponent<T>()) return c;
        }
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Survives scene loads (moved to the persistent set with its children).
    void DontDestroyOnLoad();
    bool IsPersistent() const;

private:
    friend class Runtime;
    friend class Transform;
    friend class Component;
    GameObject(Runtime* runtime, std::string name);
    Component* Attach(std::unique_ptr<Component> component);
    void OnHierarchyActiveChanged(bool wasActive);
    // Recomputes the cached activity of this object and, where it changed, of its subtree.
    void RefreshActivity();
    void PropagateActivation(bool nowActive, bool isRoot);
    template <class T> void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (auto* t : GetComponents<T>()) out.push_back(t);
        for (Transform* child : transform_.children()) child->gameObject()->CollectInChildren<T>(out, includeInactive);
    }

    Runtime* runtime_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool persistent_ = false;
    size_t objectSlot_ = 0;  // index in the runtime's object list
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
};

template <class T> T* Component::GetComponent() const { return gameObject_->GetComponent<T>(); }
template <class T> T* Component::GetComponentInChildren(bool includeInactive) const {
    return gameObject_->GetComponentInChildren<T>(includeInactive);
}
template <class T> T* Component::GetComponentInParent() const { return gameObject_->GetComponentInParent<T>(); }

// Marks an object (with its children) or a component for removal at the end of the frame.
void Destroy(GameObject* object);
void Destroy(Component* component);
// Removes at once; for tools, never during a frame.
void DestroyImmediate(GameObject* object);

}  // namespace Engine
