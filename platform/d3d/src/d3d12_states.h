// Direct3D 12 resource states as the stand-in keeps them. Each resource object holds the state of each
// subresource as the command lists handed to queues so far leave it (in the order they were handed
// over, as the runtime sees them); a command list checks its barriers and uses against the state it
// finds when it first touches a subresource, with the promotion from COMMON and the decay back to it.
#pragma once

#include "resource_memory.h"

#include <d3d12.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace corvanta_d3d {

class resource_states {
public:
    // `always_decays`: a buffer or a texture that allows simultaneous access, which promotes from COMMON
    // to any state and falls back to COMMON whenever an execution ends.
    resource_states(std::shared_ptr<resource_memory> memory, D3D12_RESOURCE_STATES initial, bool always_decays);
    ~resource_states();
    resource_states(const resource_states&) = delete;
    resource_states& operator=(const resource_states&) = delete;

    const std::shared_ptr<resource_memory>& memory() const { return memory_; }
    std::uint32_t count() const { return static_cast<std::uint32_t>(states_.size()); }
    bool always_decays() const { return always_decays_; }
    D3D12_RESOURCE_STATES at(std::uint32_t subresource) const;
    // Sets the states an execution leaves; a shared resource left outside COMMON is then held by this
    // object until it returns to COMMON.
    void settle(const std::vector<std::pair<std::uint32_t, D3D12_RESOURCE_STATES>>& states);
    // True when another resource object over the same shared memory has left it outside COMMON: what
    // this one would read or write then is not defined.
    bool held_elsewhere() const;

    // Executions handed to a queue that use this resource and have not finished running.
    void work_queued() { queued_work_.fetch_add(1, std::memory_order_relaxed); }
    void work_finished() { queued_work_.fetch_sub(1, std::memory_order_release); }
    bool used_by_queued_work() const { return queued_work_.load(std::memory_order_acquire) > 0; }

private:
    std::shared_ptr<resource_memory> memory_;
    std::uint64_t token_;
    mutable std::mutex mutex_;
    std::vector<D3D12_RESOURCE_STATES> states_;
    bool always_decays_;
    std::atomic<int> queued_work_{0};
};

// What one command list does to the states of the resources it touches, from its Reset to its Close.
class list_states {
public:
    // False when `before` is not the current state of every named subresource, or equals `after`.
    bool transition(const std::shared_ptr<resource_states>& resource, UINT subresource,
                    D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after);
    // False when a named subresource is neither in `needed` nor able to be promoted to it.
    bool use(const std::shared_ptr<resource_states>& resource, UINT subresource, D3D12_RESOURCE_STATES needed);
    // True while every state the list started from is still the resource's state: a list recorded
    // before another one's execution changed them cannot run as recorded.
    bool still_applies() const;
    // Leaves each touched subresource in the state the list ends in, or in COMMON where it decays.
    void commit(bool copy_queue) const;
    // Every resource the list touches, in place of what `touched` held.
    void touched_resources(std::vector<std::shared_ptr<resource_states>>& touched) const;
    void clear() { tracked_.clear(); }

private:
    enum class change { none, promoted, transitioned };
    struct subresource_use {
        bool touched = false;
        D3D12_RESOURCE_STATES entry = D3D12_RESOURCE_STATE_COMMON;
        D3D12_RESOURCE_STATES current = D3D12_RESOURCE_STATE_COMMON;
        change last = change::none;
    };
    struct tracked_resource {
        std::shared_ptr<resource_states> resource;
        std::vector<subresource_use> subresources;
    };

    // The uses of `subresource` (every one for ALL_SUBRESOURCES); empty for an index past the end or
    // a resource another object holds outside COMMON.
    std::vector<subresource_use*> uses_of(const std::shared_ptr<resource_states>& resource, UINT subresource);

    std::vector<tracked_resource> tracked_;
};

} // namespace corvanta_d3d
