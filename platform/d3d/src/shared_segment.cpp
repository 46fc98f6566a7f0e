/*
 * Keeps resource memory and its names in POSIX shared memory objects. create makes an object under
 * a fresh random id and owns it, open maps an existing one by id, and only the owner removes the
 * name when the object goes. shared_name writes a record of a magic value and a segment id into
 * its own object, named after an escaped form of a wide string, so another process can turn that
 * string back into the id and open the segment.
 */
#include "shared_segment.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvanta_d3d {
namespace {

constexpr std::uint64_t name_magic = 0x454d414e33443343ull; // "C3D3NAME"
constexpr std::size_t max_object_name = 250;                // below NAME_MAX with the leading slash

// Sixteen zero-padded hex digits, so each id gives exactly one name; id 1 gives
// /corvanta_d3d_0000000000000001.
std::string segment_object_name(std::uint64_t id)
{
    char text[40];
    std::snprintf(text, sizeof text, "/corvanta_d3d_%016llx", static_cast<unsigned long long>(id));
    return text;
}

std::optional<std::uint64_t> random_id()
{
    std::uint64_t id = 0;
    if (getrandom(&id, sizeof id, 0) != static_cast<ssize_t>(sizeof id)) {
        return std::nullopt;
    }
    // Never 0 (no handle) and below 2^63, so the value survives a trip through a signed 64-bit field.
    id &= 0x7FFFFFFFFFFFFFFFull;
    return id == 0 ? 1 : id;
}

// Names come from the other process through the shared block: everything outside a small safe set is
// escaped, so no name can reach another path or object.
std::optional<std::string> name_object_name(const std::wstring& name)
{
    if (name.empty()) {
        return std::nullopt;
    }
    std::string result = "/corvanta_d3d_name_";
    // A dot is not in the plain set, so dots appear only around escapes and no two names map to
    // one object: "a b" becomes /corvanta_d3d_name_a.20.b.
    for (const wchar_t c : name) {
        const bool plain = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                           c == L'-' || c == L'_';
        if (plain) {
            result.push_back(static_cast<char>(c));
        } else {
            char escaped[16];
            std::snprintf(escaped, sizeof escaped, ".%x.", static_cast<unsigned>(c));
            result += escaped;
        }
        // Checked after each character, so a long name is refused as soon as it passes the limit.
        if (result.size() > max_object_name) {
            return std::nullopt;
        }
    }
    return result;
}

std::byte* map_whole(int fd, std::size_t size)
{
    void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return view == MAP_FAILED ? nullptr : static_cast<std::byte*>(view);
}

} // namespace

shared_segment::shared_segment(std::byte* data, std::size_t size, std::uint64_t id, bool owner)
    : data_(data), size_(size), id_(id), owner_(owner)
{
}

std::unique_ptr<shared_segment> shared_segment::create(std::size_t size)
{
    // O_EXCL makes a clash with an existing id fail with EEXIST; only then is another id tried, at
    // most eight times.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const auto id = random_id();
        if (!id) {
            return nullptr;
        }
        const auto name = segment_object_name(*id);
        const int fd = shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return nullptr;
        }
        // ftruncate gives the new object its size with zero bytes; the descriptor is closed either
        // way, as the mapping stays valid without it.
        std::byte* data = ftruncate(fd, static_cast<off_t>(size)) == 0 ? map_whole(fd, size) : nullptr;
        close(fd);
        if (!data) {
            // No object is left behind under the name when sizing or mapping fails.
            shm_unlink(name.c_str());
            return nullptr;
        }
        return std::make_unique<shared_segment>(data, size, *id, true);
    }
    return nullptr;
}

std::unique_ptr<shared_segment> shared_segment::open(std::uint64_t id)
{
    const auto name = segment_object_name(id);
    const int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        return nullptr;
    }
    struct stat facts {};
    std::byte* data = nullptr;
    std::size_t size = 0;
    // The size comes from the object itself; an empty object, or one fstat cannot read, gives
    // null.
    if (fstat(fd, &facts) == 0 && facts.st_size > 0) {
        size = static_cast<std::size_t>(facts.st_size);
        data = map_whole(fd, size);
    }
    close(fd);
    if (!data) {
        return nullptr;
    }
    return std::make_unique<shared_segment>(data, size, id, false);
}

shared_segment::~shared_segment()
{
    munmap(data_, size_);
    // Only the creator removes the name; processes that already mapped the segment keep their
    // mappings.
    if (owner_) {
        shm_unlink(segment_object_name(id_).c_str());
    }
}

std::unique_ptr<shared_name> shared_name::create(const std::wstring& name, std::uint64_t id, outcome& result)
{
    const auto object_name = name_object_name(name);
    if (!object_name) {
        result = outcome::invalid;
        return nullptr;
    }
    const int fd = shm_open(object_name->c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        result = errno == EEXIST ? outcome::exists : outcome::invalid;
        return nullptr;
    }
    // The magic value then the id, which resolve reads back and checks.
    const std::uint64_t record[2] = {name_magic, id};
    const bool written = write(fd, record, sizeof record) == static_cast<ssize_t>(sizeof record);
    close(fd);
    if (!written) {
        shm_unlink(object_name->c_str());
        result = outcome::invalid;
        return nullptr;
    }
    result = outcome::created;
    return std::make_unique<shared_name>(*object_name);
}

std::optional<std::uint64_t> shared_name::resolve(const std::wstring& name)
{
    const auto object_name = name_object_name(name);
    if (!object_name) {
        return std::nullopt;
    }
    const int fd = shm_open(object_name->c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    std::uint64_t record[2] = {};
    const bool read_all = pread(fd, record, sizeof record, 0) == static_cast<ssize_t>(sizeof record);
    close(fd);
    // A short record, another magic value or id 0 counts as no name.
    if (!read_all || record[0] != name_magic || record[1] == 0) {
        return std::nullopt;
    }
    return record[1];
}

shared_name::~shared_name()
{
    shm_unlink(object_name_.c_str());
}

} // namespace corvanta_d3d
