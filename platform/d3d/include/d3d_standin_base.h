// Linux stand-in: the Windows base types, result codes, COM identity and kernel handles that the
// Direct3D and DXGI stand-in headers rest on. On Windows the real SDK headers are used instead and this
// file is never included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#pragma GCC visibility push(default)

using UINT8 = std::uint8_t;
using UINT16 = std::uint16_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using UINT64 = std::uint64_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using BOOL = std::int32_t;
using FLOAT = float;
using SIZE_T = std::size_t;
using WCHAR = wchar_t;
using LPCWSTR = const wchar_t*;
using LPCSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;
using HANDLE = void*;
using HMODULE = void*;
using HRESULT = std::int32_t; // 32 bits as on Windows, so negative codes and their hex text match

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);

#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_ARITHMETIC_OVERFLOW = 534;

constexpr HRESULT HRESULT_FROM_WIN32(DWORD error)
{
    return static_cast<HRESULT>(error) <= 0 ? static_cast<HRESULT>(error)
                                            : static_cast<HRESULT>((error & 0x0000FFFFu) | 0x80070000u);
}

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 0x102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD GENERIC_ALL = 0x10000000u;

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using REFIID = const IID&;

constexpr bool operator==(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) {
        return false;
    }
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) {
            return false;
        }
    }
    return true;
}

struct LUID {
    DWORD LowPart;
    LONG HighPart;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    void* lpSecurityDescriptor;
    BOOL bInheritHandle;
};

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default; // released through Release only
};

// Interface identities. The values are this stand-in's own; only callers built against these headers
// ever compare them.
namespace corvanta_d3d {

template <class Interface>
struct interface_id;

template <class Interface>
const IID& iid_of(Interface**)
{
    return interface_id<Interface>::value;
}

template <class Interface>
void** as_ppv(Interface** pointer)
{
    static_assert(std::is_base_of_v<IUnknown, Interface>, "IID_PPV_ARGS needs a COM interface");
    return reinterpret_cast<void**>(pointer);
}

} // namespace corvanta_d3d

#define CORVANTA_D3D_INTERFACE_ID(type, d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7)                      \
    template <>                                                                                       \
    struct corvanta_d3d::interface_id<type> {                                                         \
        static constexpr IID value{d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}};                      \
    };

#define IID_PPV_ARGS(pp) ::corvanta_d3d::iid_of(pp), ::corvanta_d3d::as_ppv(pp)

CORVANTA_D3D_INTERFACE_ID(IUnknown, 0x0cdd3014, 0x60b7, 0x4f41, 0x81, 0xf7, 0xa6, 0xf7, 0x3b, 0xff, 0xbe, 0xce)

// Kernel handles: events (the fence's completion signal) and the named shared handles of Direct3D 12.
// Handles are valid in the process that got them; a closed or unknown handle fails with
// ERROR_INVALID_HANDLE. Named events are not supported.
extern "C" {
HANDLE CreateEventW(SECURITY_ATTRIBUTES* attributes, BOOL manual_reset, BOOL initial_state, LPCWSTR name);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL CloseHandle(HANDLE handle);
DWORD GetLastError();
}

#pragma GCC visibility pop
