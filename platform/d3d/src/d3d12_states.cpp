/*
 * Keeps Direct3D 12 resource states for each subresource. resource_states holds the states that
 * submitted work leaves behind, and list_states records what one command list does to them. A
 * list's transition and use calls go through uses_of, which copies a subresource's state into
 * entry and current the first time the list touches it; after that, barriers and implicit
 * promotions change only current. Before the list runs, still_applies checks that each entry still
 * matches the resource. commit then writes the end states back through settle, or COMMON where
 * they decay. settle also tells the shared memory whether this object holds it outside COMMON,
 * which is what held_elsewhere reads for other objects.
 */
#include "d3d12_states.h"

#include <algorithm>
#include <atomic>

#include <unistd.h>

namespace corvanta_d3d {
namespace {

// These are the read states that may pile up on a promoted subresource. read_only tests a state
// against this mask.
constexpr UINT read_states = D3D12_RESOURCE_STATE_GENERIC_READ | D3D12_RESOURCE_STATE_RESOLVE_SOURCE;
// Where a texture without simultaneous access can go from COMMON without a barrier.
constexpr UINT texture_promotions = D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE |
                                    D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_COPY_SOURCE |
                                    D3D12_RESOURCE_STATE_COPY_DEST;

// Unique among the resource objects of every process that may share memory.
std::uint64_t next_token()
{
    // The process id goes in the high 32 bits and a per-process counter in the low 32. For
    // example, the third call in process 4242 gives (4242 << 32) | 3.
    static std::atomic<std::uint32_t> counter{0};
    return (std::uint64_t{static_cast<std::uint32_t>(::getpid())} << 32) | ++counter;
}

bool read_only(UINT state)
{
    // COMMON is 0, so it is not read-only. PIXEL_SHADER_RESOURCE | COPY_SOURCE passes, while any
    // state with a write bit such as RENDER_TARGET fails.
    return state != 0 && (state & ~read_states) == 0;
}

} // namespace

resource_states::resource_states(std::shared_ptr<resource_memory> memory, D3D12_RESOURCE_STATES initial,
                                 bool always_decays)
    : memory_(std::move(memory)), token_(next_token()), states_(memory_->subresource_count(), initial),
      always_decays_(always_decays)
{
    // Only an object that starts outside COMMON and does not decay holds the memory from the
    // start.
    memory_->hold_outside_common(token_, initial != D3D12_RESOURCE_STATE_COMMON && !always_decays_);
}

resource_states::~resource_states()
{
    // Drops the hold, so a destroyed object no longer makes held_elsewhere true for other objects
    // over the same memory.
    memory_->hold_outside_common(token_, false);
}

D3D12_RESOURCE_STATES resource_states::at(std::uint32_t subresource) const
{
    std::lock_guard lock(mutex_);
    // Callers must pass an index below count().
    return states_[subresource];
}

void resource_states::settle(const std::vector<std::pair<std::uint32_t, D3D12_RESOURCE_STATES>>& states)
{
    std::lock_guard lock(mutex_);
    for (const auto& [subresource, state] : states) {
        states_[subresource] = state;
    }
    // The hold is recomputed over all subresources, not just the settled ones, so one subresource
    // left outside COMMON keeps it.
    const bool outside = std::any_of(states_.begin(), states_.end(),
                                     [](D3D12_RESOURCE_STATES state) { return state != D3D12_RESOURCE_STATE_COMMON; });
    memory_->hold_outside_common(token_, outside);
}

bool resource_states::held_elsewhere() const
{
    return memory_->held_outside_common_by_other(token_);
}

std::vector<list_states::subresource_use*> list_states::uses_of(const std::shared_ptr<resource_states>& resource,
                                                                UINT subresource)
{
    const bool all = subresource == D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
    // A null resource, an index past count(), or memory held by another object gives an empty
    // result, which transition and use both treat as failure.
    if (!resource || (!all && subresource >= resource->count()) || resource->held_elsewhere()) {
        return {};
    }
    auto found = std::find_if(tracked_.begin(), tracked_.end(),
                              [&](const tracked_resource& t) { return t.resource == resource; });
    if (found == tracked_.end()) {
        // The first touch of a resource adds one use entry for each of its subresources, all
        // untouched.
        tracked_.push_back({resource, std::vector<subresource_use>(resource->count())});
        found = std::prev(tracked_.end());
    }
    std::vector<subresource_use*> uses;
    for (std::uint32_t i = all ? 0 : subresource; i < (all ? resource->count() : subresource + 1); ++i) {
        auto& use = found->subresources[i];
        // The first touch records the resource's queued state as entry, which still_applies checks
        // later, and as current, which the list changes.
        if (!use.touched) {
            use.touched = true;
            use.entry = use.current = resource->at(i);
        }
        uses.push_back(&use);
    }
    return uses;
}

bool list_states::transition(const std::shared_ptr<resource_states>& resource, UINT subresource,
                             D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after)
{
    const auto uses = uses_of(resource, subresource);
    // The barrier's before state must equal current for every named subresource. With
    // ALL_SUBRESOURCES, one mismatch fails the whole call and changes nothing.
    if (uses.empty() || before == after ||
        std::any_of(uses.begin(), uses.end(), [&](const subresource_use* use) { return use->current != before; })) {
        return false;
    }
    for (auto* use : uses) {
        use->current = after;
        use->last = change::transitioned;
    }
    return true;
}

bool list_states::use(const std::shared_ptr<resource_states>& resource, UINT subresource,
                      D3D12_RESOURCE_STATES needed)
{
    const auto uses = uses_of(resource, subresource);
    if (uses.empty()) {
        return false;
    }
    // Buffers and simultaneous-access textures promote to any state. Other textures promote only
    // when needed lies within texture_promotions, so PIXEL_SHADER_RESOURCE can be promoted but
    // RENDER_TARGET cannot.
    const bool promotable = resource->always_decays() || (needed & ~texture_promotions) == 0;
    for (auto* use : uses) {
        // A subresource that already has every needed bit passes unchanged.
        if ((use->current & needed) == needed) {
            continue;
        }
        if (promotable && use->current == D3D12_RESOURCE_STATE_COMMON) {
            use->current = needed;
            use->last = change::promoted;
        } else if (promotable && use->last == change::promoted && read_only(use->current) && read_only(needed)) {
            use->current = static_cast<D3D12_RESOURCE_STATES>(use->current | needed); // reads accumulate
        } else {
            return false;
        }
    }
    return true;
}

bool list_states::still_applies() const
{
    for (const auto& tracked : tracked_) {
        for (std::uint32_t i = 0; i < tracked.subresources.size(); ++i) {
            const auto& use = tracked.subresources[i];
            // Only subresources this list touched are compared. An entry that differs means
            // another execution has settled the resource since this list first read it.
            if (use.touched && tracked.resource->at(i) != use.entry) {
                return false;
            }
        }
    }
    return true;
}

void list_states::commit(bool copy_queue) const
{
    std::vector<std::pair<std::uint32_t, D3D12_RESOURCE_STATES>> settled;
    for (const auto& tracked : tracked_) {
        // The vector is refilled for each resource, and settle gets only that resource's touched
        // subresources.
        settled.clear();
        for (std::uint32_t i = 0; i < tracked.subresources.size(); ++i) {
            const auto& use = tracked.subresources[i];
            if (!use.touched) {
                continue;
            }
            // A texture promoted to a write state on a direct queue stays in it until a barrier moves it.
            const bool decays = copy_queue || tracked.resource->always_decays() ||
                                (use.last == change::promoted && read_only(use.current));
            settled.emplace_back(i, decays ? D3D12_RESOURCE_STATE_COMMON : use.current);
        }
        tracked.resource->settle(settled);
    }
}

void list_states::touched_resources(std::vector<std::shared_ptr<resource_states>>& touched) const
{
    // The vector is cleared first, so it ends up holding exactly one entry per tracked resource.
    touched.clear();
    for (const auto& tracked : tracked_) {
        touched.push_back(tracked.resource);
    }
}


} // namespace corvanta_d3d
