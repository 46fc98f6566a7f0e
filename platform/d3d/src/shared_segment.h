// Named POSIX shared-memory segments: the memory of shared resources and the names that Direct3D 12
// gives them. Segments are created exclusively and readable by this user only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace corvanta_d3d {

class shared_segment {
public:
    // A new segment of `size` bytes (zero-filled) under a fresh random id; unlinked when this object
    // goes. Null when none can be made.
    static std::unique_ptr<shared_segment> create(std::size_t size);
    // Maps an existing segment by id; null when there is none.
    static std::unique_ptr<shared_segment> open(std::uint64_t id);

    shared_segment(std::byte* data, std::size_t size, std::uint64_t id, bool owner);
    ~shared_segment();
    shared_segment(const shared_segment&) = delete;
    shared_segment& operator=(const shared_segment&) = delete;

    std::byte* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::uint64_t id() const { return id_; }

private:
    std::byte* data_;
    std::size_t size_;
    std::uint64_t id_;
    bool owner_;
};

// A name that leads any process of this user to a segment id, like a named shared handle.
class shared_name {
public:
    enum class outcome { created, exists, invalid };
    // The name is removed again when the returned object goes.
    static std::unique_ptr<shared_name> create(const std::wstring& name, std::uint64_t id, outcome& result);
    static std::optional<std::uint64_t> resolve(const std::wstring& name);

    explicit shared_name(std::string object_name) : object_name_(std::move(object_name)) {}
    ~shared_name();
    shared_name(const shared_name&) = delete;
    shared_name& operator=(const shared_name&) = delete;

private:
    std::string object_name_;
};

} // namespace corvanta_d3d
