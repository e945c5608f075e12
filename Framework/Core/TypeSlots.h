// A per-runtime table from type to one slot each (singleton objects, singleton components), with
// the slot of each type remembered per thread so that Instance() does not hash a type name on
// every call. Entries are never erased, so a remembered slot stays valid while its table lives;
// each table carries a serial no other table in the process gets, so a slot remembered from a
// table that is gone is never used for a new table at the same address.
#pragma once
#include <atomic>
#include <cstdint>
#include <typeindex>
#include <unordered_map>

namespace QK {

template <class Value>
struct TypeSlots {
    TypeSlots() : serial(NextSerial()) {}
    TypeSlots(const TypeSlots&) = delete;
    TypeSlots& operator=(const TypeSlots&) = delete;

    // The slot of T, made empty on first use.
    template <class T> Value& Of() {
        struct Remembered {
            uint64_t serial = 0;
            Value* slot = nullptr;
        };
        static thread_local Remembered remembered;
        if (remembered.serial != serial) {
            remembered.slot = &byType[std::type_index(typeid(T))];
            remembered.serial = serial;
        }
        return *remembered.slot;
    }

    const uint64_t serial;
    std::unordered_map<std::type_index, Value> byType;

private:
    static uint64_t NextSerial() {
        static std::atomic<uint64_t> next{1};
        return next.fetch_add(1, std::memory_order_relaxed);
    }
};

}  // namespace QK
