// Windows answers to the machine-fact queries.
#include "platform/machine_facts.h"

#include "platform/windows_release_name.h"

#include <windows.h>
#include <lm.h>

#include <vector>

namespace corvanta::platform {
namespace {

// Reads a string value from the first processor's key under HKLM. Any failure gives an empty
// string, so callers cannot tell a missing value from an empty one.
std::string registry_text(const char* value_name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0, KEY_READ,
                      &key) != ERROR_SUCCESS) {
        return {};
    }
    char buffer[256] = {};
    // The size is one byte short of the buffer, so the zeroed last byte always remains as a
    // terminator, even if the stored string has none.
    DWORD size = sizeof buffer - 1;
    const LONG result = RegQueryValueExA(key, value_name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    // The key is closed before the result is checked, so it is closed on both paths.
    return result == ERROR_SUCCESS ? std::string(buffer) : std::string();
}

} // namespace

// GetComputerNameW writes back into size the number of characters copied without the terminator,
// which is why the string is built from that length.
std::optional<std::wstring> computer_name()
{
    // MAX_COMPUTERNAME_LENGTH + 1 leaves room for the terminator; a longer name makes the call
    // fail and gives nullopt.
    wchar_t buffer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(buffer, &size)) {
        return std::nullopt;
    }
    return std::wstring(buffer, size);
}

std::optional<std::wstring> user_name()
{
    wchar_t buffer[UNLEN + 1] = {};
    DWORD size = UNLEN + 1;
    if (!GetUserNameW(buffer, &size)) {
        return std::nullopt;
    }
    // The string is built from the terminated buffer rather than from size, because the size
    // GetUserNameW reports counts the terminator.
    return std::wstring(buffer);
}

std::string cpu_model_name()
{
    return registry_text("ProcessorNameString");
}

std::string cpu_vendor()
{
    return registry_text("VendorIdentifier");
}

std::vector<logical_processor_entry> logical_processor_information()
{
    DWORD size = 0;
    // The first call, with no buffer, only reports the size needed in bytes; its failure return is
    // expected and ignored.
    GetLogicalProcessorInformation(nullptr, &size);
    // Dividing the byte size by the record size gives the record count. A reported size of 0
    // leaves the vector empty and skips the second call.
    std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> records(size / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION));
    if (!records.empty()) {
        GetLogicalProcessorInformation(records.data(), &size);
    }
    std::vector<logical_processor_entry> entries;
    for (const auto& record : records) {
        logical_processor_entry entry;
        entry.processor_mask = record.ProcessorMask;
        // Only core and package relationships keep their own kind. Caches, NUMA nodes and the rest
        // become kind::other but stay in the list, one entry for each record.
        entry.relationship = record.Relationship == RelationProcessorCore      ? logical_processor_entry::kind::core
                             : record.Relationship == RelationProcessorPackage ? logical_processor_entry::kind::package
                                                                               : logical_processor_entry::kind::other;
        entries.push_back(entry);
    }
    return entries;
}

memory_figures read_memory()
{
    MEMORYSTATUSEX status{};
    // dwLength must be set to the structure size before the call.
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) {
        return {};
    }
    // Fills memory_figures with available physical, total physical, available virtual and total
    // virtual, in that order. The failure path above returns value-initialised figures.
    return {status.ullAvailPhys, status.ullTotalPhys, status.ullAvailVirtual, status.ullTotalVirtual};
}

// Reads the product version from the version resource of kernel32.dll in the system folder. A
// value-initialised version_quad means it could not be read.
version_quad kernel_version()
{
    char folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    // 0 means the call failed. A value of MAX_PATH or more is the size needed when the buffer was
    // too small. Both cases give a value-initialised version.
    if (length == 0 || length >= MAX_PATH) {
        return {};
    }
    const std::string path = std::string(folder) + "\\kernel32.dll";
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (size == 0) {
        return {};
    }
    std::vector<char> block(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT info_size = 0;
    // "\\" asks VerQueryValueA for the root block, which is the VS_FIXEDFILEINFO. info points into
    // block, so it is used only while block lives.
    if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data()) ||
        !VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&info), &info_size) || info == nullptr) {
        return {};
    }
    // Each 32-bit half holds two 16-bit parts; for example dwProductVersionMS 0x000A0000 gives 10
    // and 0. The fourth field is the patch that os_display_name uses as the build.
    return {HIWORD(info->dwProductVersionMS), LOWORD(info->dwProductVersionMS), HIWORD(info->dwProductVersionLS),
            LOWORD(info->dwProductVersionLS)};
}

std::string os_family_name()
{
    return "Windows NT";
}

// Collects version, product type, service pack, architecture and build, replaces the figures a
// capped process may see, and hands them to windows_release_name.
std::string os_display_name()
{
    OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // The return value is ignored. If the call fails, version stays zeroed, and only the
    // workstation query below can still supply the numbers.
    GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version));
#pragma GCC diagnostic pop
    windows_release release;
    release.major = version.dwMajorVersion;
    release.minor = version.dwMinorVersion;
    release.workstation = version.wProductType == VER_NT_WORKSTATION;
    release.service_pack = static_cast<std::int16_t>(version.wServicePackMajor);

    // The version the process sees can be capped by its manifest; the workstation service reports the real one.
    LPBYTE workstation_info = nullptr;
    // Level 100 fills a WKSTA_INFO_100. The call allocates the buffer, and it is freed with
    // NetApiBufferFree once the numbers are copied.
    if (NetWkstaGetInfo(nullptr, 100, &workstation_info) == NERR_Success && workstation_info != nullptr) {
        const auto* info = reinterpret_cast<WKSTA_INFO_100*>(workstation_info);
        release.major = info->wki100_ver_major;
        release.minor = info->wki100_ver_minor;
        NetApiBufferFree(workstation_info);
    } else if (release.major == 6 && release.minor == 2) {
        OSVERSIONINFOEXW query{};
        query.dwOSVersionInfoSize = sizeof query;
        // Only the minor version is in the type mask, so the zero major in the query is not
        // compared.
        query.dwMinorVersion = 3;
        const ULONGLONG condition = VerSetConditionMask(0, VER_MINORVERSION, VER_EQUAL);
        if (VerifyVersionInfoW(&query, VER_MINORVERSION, condition)) {
            release.minor = 3;
        }
    }

    SYSTEM_INFO system{};
    using native_info_function = void(WINAPI*)(LPSYSTEM_INFO);
    // GetNativeSystemInfo is looked up at run time so the code still runs where kernel32 lacks it.
    // It reports the machine's architecture even to a 32-bit process under WOW64, where
    // GetSystemInfo reports x86.
    const auto native = reinterpret_cast<native_info_function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetNativeSystemInfo")));
    if (native) {
        native(&system);
    } else {
        GetSystemInfo(&system);
    }
    // Only AMD64 counts as x64; ARM64 and every other architecture leave it false.
    release.x64 = system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
    // The build GetVersionExW gives is capped by the game's manifest like its version; the system
    // library's own version is not.
    release.build = kernel_version().patch;
    // For example, 10.0 on a workstation with build 22621 becomes "Windows 11".
    return windows_release_name(release);
}

} // namespace corvanta::platform
