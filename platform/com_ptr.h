// Owning reference to a COM object: AddRef on copy, Release on destruction.
//
// Out-parameters go through put(), which drops the current reference first:
//     device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(fence.put()));
#pragma once

#include <cstddef>
#include <utility>

namespace corvanta {

template <class T>
class com_ptr {
public:
    com_ptr() noexcept = default;
    com_ptr(std::nullptr_t) noexcept {}

    // Takes a new reference to `pointer`.
    explicit com_ptr(T* pointer) noexcept : pointer_(pointer)
    {
        if (pointer_) {
            pointer_->AddRef();
        }
    }

    com_ptr(const com_ptr& other) noexcept : com_ptr(other.pointer_) {}
    com_ptr(com_ptr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}

    com_ptr& operator=(com_ptr other) noexcept
    {
        std::swap(pointer_, other.pointer_);
        return *this;
    }

    ~com_ptr() { reset(); }

    // Adopts a reference the caller already owns (no AddRef).
    static com_ptr attach(T* pointer) noexcept
    {
        com_ptr result;
        result.pointer_ = pointer;
        return result;
    }

    T* detach() noexcept { return std::exchange(pointer_, nullptr); }

    void reset() noexcept
    {
        if (auto* old = std::exchange(pointer_, nullptr)) {
            old->Release();
        }
    }

    T** put() noexcept
    {
        reset();
        return &pointer_;
    }

    T* get() const noexcept { return pointer_; }
    T* operator->() const noexcept { return pointer_; }
    T& operator*() const noexcept { return *pointer_; }
    explicit operator bool() const noexcept { return pointer_ != nullptr; }

    friend bool operator==(const com_ptr& a, const com_ptr& b) noexcept { return a.pointer_ == b.pointer_; }
    friend bool operator==(const com_ptr& a, std::nullptr_t) noexcept { return a.pointer_ == nullptr; }

private:
    T* pointer_ = nullptr;
};

} // namespace corvanta
