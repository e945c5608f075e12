// An object pool whose template is the component itself: a component T derived from
// PreloadTemplate<T> sits on a template object (one made by Templates::Instantiate); the template
// makes copies of its object, lends them out and takes them back.
//
// - Load(trans, num, isUsing) makes num copies under trans (active only when isUsing) and keeps
//   trans as the parent that idle copies return to.
// - GetTemplate() lends the first idle copy (activated), dropping entries whose copy was destroyed;
//   with none idle it makes a new copy named "<Type>(<entries so far>)" at the scene root.
// - Release() on a copy gives it back to its template; Release(target) on the template moves the
//   copy under the parent, deactivates it and marks it idle, unless that parent was destroyed (then
//   the copy stays active and in use).
// - UnloadAll() destroys every copy and empties the pool.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Math.h"
#include "Engine/Core/Object.h"
#include "Engine/Core/Transform.h"
#include "Engine/Templates/Templates.h"

namespace QK {

template <class T>
class PreloadTemplate : public Engine::Component {
public:
    // One pool entry: the copy and whether it is lent out.
    struct TemplateStatus {
        TemplateStatus(T* copy_, bool isUsing_) : copy(copy_), isUsing(isUsing_) {
            if (copy_) copy_->gameObject()->SetActive(isUsing_);
        }
        Engine::Handle<T> copy;
        bool isUsing = false;
    };

    void Load(Engine::Transform* trans, int num, bool isUsing = false) {
        for (int i = 0; i < num; ++i) {
            T* copy = MakeCopy(trans);
            if (!copy) break;
            loadedLists.emplace_back(copy, isUsing);
        }
        SetParentObj(trans);
    }
    void Load(int num, bool isUsing = false) { Load(nullptr, num, isUsing); }

    void SetParentObj(Engine::Transform* trans) {
        parentObj = trans;
        parentObject = Engine::Handle<Engine::GameObject>(trans ? trans->gameObject() : nullptr);
    }

    // A copy lent out, or null when no copy can be made (logged).
    T* GetTemplate() {
        for (std::size_t i = 0; i < loadedLists.size();) {
            TemplateStatus& entry = loadedLists[i];
            if (entry.isUsing) {
                ++i;
                continue;
            }
            T* copy = entry.copy.Get();
            if (!copy || copy->IsMarkedForDestroy() || copy->gameObject()->IsMarkedForDestroy()) {
                loadedLists.erase(loadedLists.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            copy->gameObject()->SetActive(true);
            entry.isUsing = true;
            return copy;
        }
        T* copy = MakeCopy(nullptr);
        if (!copy) return nullptr;
        copy->gameObject()->SetName(ShortTypeName() + "(" + std::to_string(loadedLists.size()) + ")");
        loadedLists.emplace_back(copy, true);
        return copy;
    }
    T* GetTemplate(const Engine::Vector3& pos, const Engine::Quaternion& rot) {
        T* copy = GetTemplate();
        if (copy) {
            copy->transform()->SetPosition(pos);
            copy->transform()->SetRotation(rot);
        }
        return copy;
    }
    T* GetTemplate(Engine::Transform* trans, bool worldPositionStay = false) {
        T* copy = GetTemplate();
        if (copy) copy->transform()->SetParent(trans, worldPositionStay);
        return copy;
    }

    // Called on a copy: back to the template it was made from.
    void Release() {
        if (T* template_ = origin.Get()) template_->Release(static_cast<T*>(this));
    }
    // Called on the template.
    void Release(T* target) {
        if (!target) return;
        for (TemplateStatus& entry : loadedLists) {
            if (entry.copy.Get() != target) continue;
            if (parentObj && !parentObject) return;  // the parent is gone: the copy stays out
            target->transform()->SetParent(parentObj, false);
            target->gameObject()->SetActive(false);
            entry.isUsing = false;
            return;
        }
    }

    void UnloadAll() {
        for (TemplateStatus& entry : loadedLists) {
            if (T* copy = entry.copy.Get()) Engine::Destroy(copy->gameObject());
        }
        loadedLists.clear();
    }

    // The template this copy was made from; null on the template itself.
    T* Origin() const { return origin.Get(); }
    const std::vector<TemplateStatus>& LoadedLists() const { return loadedLists; }
    Engine::Transform* ParentObj() const { return parentObject ? parentObj : nullptr; }

protected:
    Engine::Handle<T> origin;
    std::vector<TemplateStatus> loadedLists;
    Engine::Transform* parentObj = nullptr;
    Engine::Handle<Engine::GameObject> parentObject;  // tells a destroyed parent from none

private:
    T* MakeCopy(Engine::Transform* parent) {
        std::string error;
        Engine::GameObject* object = Engine::Templates::Instantiate(gameObject(), parent, &error);
        T* copy = object ? object->GetComponent<T>() : nullptr;
        if (!copy) {
            Engine::Log::Error("PreloadTemplate: cannot copy '" + gameObject()->name() + "': " +
                               (error.empty() ? "the copy has no component of the pooled type" : error));
            if (object) Engine::Destroy(object);
            return nullptr;
        }
        copy->origin = Engine::Handle<T>(static_cast<T*>(this));
        return copy;
    }
    std::string ShortTypeName() const {
        std::string name = Engine::TemplateRegistry::NameOf(*this);
        const auto dot = name.rfind('.');
        return dot == std::string::npos ? name : name.substr(dot + 1);
    }
};

}  // namespace QK
