// Base of records that serialise themselves as MessagePack. Data() packs the record;
// SetData(bytes) unpacks into a fresh T and hands it to the virtual Update(data).
// T declares its fields with MSGPACK_DEFINE(...). A malformed buffer is logged and ignored.
#pragma once
#include <msgpack.hpp>

#include <string>
#include <vector>

#include "Engine/Core/Log.h"

namespace QK {

template <class T>
class PackerObject {
public:
    virtual ~PackerObject() = default;

    std::vector<char> Data() const {
        msgpack::sbuffer buffer;
        msgpack::pack(buffer, static_cast<const T&>(*this));
        return std::vector<char>(buffer.data(), buffer.data() + buffer.size());
    }

    void SetData(const std::vector<char>& bytes) {
        try {
            msgpack::object_handle handle = msgpack::unpack(bytes.data(), bytes.size());
            T data;
            handle.get().convert(data);
            Update(data);
        } catch (const std::exception& e) {
            Engine::Log::Error(std::string("PackerObject: cannot unpack: ") + e.what());
        }
    }

    virtual void Update(const T& /*data*/) {}
};

}  // namespace QK
