// Finds the object behind a raw address that the API hands out as a number (a buffer's GPU virtual
// address, a descriptor handle), so a bad number is refused instead of being followed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace corvanta_d3d {

template <class T>
class address_registry {
public:
    void add(std::uintptr_t begin, std::size_t size, const std::shared_ptr<T>& object)
    {
        std::lock_guard lock(mutex_);
        entries_[begin] = {size, object};
    }

    // Drops the entry at `begin` when it is `object`'s (a newer object may have taken the address).
    void remove(std::uintptr_t begin, const T* object)
    {
        std::lock_guard lock(mutex_);
        const auto found = entries_.find(begin);
        if (found != entries_.end()) {
            const auto held = found->second.object.lock();
            if (!held || held.get() == object) {
                entries_.erase(found);
            }
        }
    }

    // The live object whose range holds [address, address + bytes), with the address's offset into it.
    std::shared_ptr<T> find(std::uintptr_t address, std::size_t bytes, std::size_t& offset) const
    {
        std::lock_guard lock(mutex_);
        auto after = entries_.upper_bound(address);
        if (after == entries_.begin()) {
            return nullptr;
        }
        const auto& [begin, entry] = *std::prev(after);
        offset = address - begin;
        if (offset > entry.size || bytes > entry.size - offset) {
            return nullptr;
        }
        return entry.object.lock();
    }

private:
    struct entry {
        std::size_t size;
        std::weak_ptr<T> object;
    };

    mutable std::mutex mutex_;
    std::map<std::uintptr_t, entry> entries_;
};

} // namespace corvanta_d3d
