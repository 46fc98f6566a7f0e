// Reference counting and interface lookup shared by every object of the stand-in.
#pragma once

#include "platform/com_ptr.h"

#include <atomic>
#include <utility>

#include <d3d_standin_base.h>

namespace corvanta_d3d {

using corvanta::com_ptr;

// Implements AddRef/Release for every interface the object derives from. The object ends its own life
// when the last reference goes, which is what COM callers expect of Release.
template <class... Interfaces>
class com_object : public Interfaces... {
public:
    ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

    ULONG Release() override
    {
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    com_object(const com_object&) = delete;
    com_object& operator=(const com_object&) = delete;

protected:
    com_object() = default;
    virtual ~com_object() = default;

private:
    std::atomic<ULONG> refs_{1};
};

// A new object holding its first reference.
template <class T, class... Args>
com_ptr<T> make_object(Args&&... args)
{
    return com_ptr<T>::attach(new T(std::forward<Args>(args)...));
}

// Hands out `leaf` as the interface that `riid` names when that is one of Chain (the leaf's own
// interface and its bases), with a new reference.
template <class... Chain, class Leaf>
bool offer(REFIID riid, Leaf* leaf, void** out)
{
    return ((riid == interface_id<Chain>::value
                 ? (*out = static_cast<Chain*>(leaf), leaf->AddRef(), true)
                 : false) ||
            ...);
}

inline HRESULT no_interface(void** out)
{
    *out = nullptr;
    return E_NOINTERFACE;
}

// Stores the object's `riid` interface in *out, or null with the failure.
template <class Object>
HRESULT hand_out(const com_ptr<Object>& object, REFIID riid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    return object->QueryInterface(riid, out);
}

} // namespace corvanta_d3d
