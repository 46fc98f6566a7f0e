// The DirectX Diagnostic provider behind the device-inventory containers.
#include "platform/dxdiag_provider.h"

#include "platform/com_ptr.h"

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <dxdiag.h>

namespace corvanta::platform {
namespace {

// Spelled out here so that no GUID library is needed at link time.
constexpr GUID provider_class_id{0xA65B8071, 0x3BFE, 0x4213, {0x9A, 0x5B, 0x49, 0x1D, 0xA4, 0x46, 0x1C, 0xA7}};
constexpr GUID provider_interface_id{0x9C6B4CB0, 0x23F8, 0x49CC, {0xA3, 0xED, 0x45, 0xA5, 0x50, 0x00, 0xA6, 0xD2}};

// This value and header_version go into DXDIAG_INIT_PARAMS in open_dxdiag_root; if Initialize
// rejects them, open_dxdiag_root returns null.
constexpr DWORD init_params_size = 24;
constexpr DWORD header_version = 111;

// Clears the variant whatever happened to its value.
class variant_holder {
public:
    // VariantInit sets the type to VT_EMPTY, so the destructor's VariantClear has nothing to free
    // when GetProp never filled the value.
    variant_holder() { VariantInit(&value_); }
    ~variant_holder() { VariantClear(&value_); }
    // Copying is deleted because two holders would each clear the same VARIANT, and a BSTR inside
    // would be freed twice.
    variant_holder(const variant_holder&) = delete;
    variant_holder& operator=(const variant_holder&) = delete;
    VARIANT* get() { return &value_; }

private:
    VARIANT value_;
};

// Wraps one IDxDiagContainer. Every child made by child() gets a copy of the same provider
// reference, so the whole tree shares one provider.
class windows_container final : public dxdiag_container {
public:
    windows_container(com_ptr<IDxDiagProvider> provider, com_ptr<IDxDiagContainer> container)
        : provider_(std::move(provider)), container_(std::move(container))
    {
    }

    // The view is copied into a std::wstring because GetChildContainer needs a null-terminated
    // name. A failed call and a success with no container both give null rather than an error.
    std::unique_ptr<dxdiag_container> child(std::wstring_view path) override
    {
        const std::wstring name(path);
        com_ptr<IDxDiagContainer> found;
        if (FAILED(container_->GetChildContainer(name.c_str(), found.put())) || !found) {
            return nullptr;
        }
        return std::make_unique<windows_container>(provider_, std::move(found));
    }

    // Gives nullopt only when the query fails; a container with no children gives 0.
    std::optional<std::uint32_t> child_count() override
    {
        DWORD count = 0;
        if (FAILED(container_->GetNumberOfChildContainers(&count))) {
            return std::nullopt;
        }
        return count;
    }

    std::optional<std::wstring> child_name(std::uint32_t index) override
    {
        // The zeroed buffer keeps the name terminated, and the capacity passed is the same
        // constant as the array length.
        wchar_t buffer[dxdiag_child_name_capacity] = {};
        if (FAILED(container_->EnumChildContainerNames(index, buffer, dxdiag_child_name_capacity))) {
            return std::nullopt;
        }
        return std::wstring(buffer);
    }

    // Maps the four VARIANT types it knows onto dxdiag_value. A failed lookup and any other type
    // both give a default value, so callers cannot tell a missing property from an unsupported
    // one.
    dxdiag_value property(std::wstring_view name) override
    {
        const std::wstring key(name);
        variant_holder value;
        if (FAILED(container_->GetProp(key.c_str(), value.get()))) {
            return {};
        }
        const VARIANT& v = *value.get();
        switch (v.vt) {
        case VT_BOOL:
            // VARIANT_TRUE is -1, so the test is against zero rather than against TRUE.
            return v.boolVal != 0;
        case VT_I4:
            return static_cast<std::int32_t>(v.lVal);
        case VT_UI4:
            return static_cast<std::uint32_t>(v.ulVal);
        case VT_BSTR:
            // A null BSTR is how COM represents an empty string, so it becomes an empty wstring.
            return v.bstrVal ? std::wstring(v.bstrVal) : std::wstring();
        default:
            return {};
        }
    }

private:
    // Every container keeps the provider alive: the root outlives the provider's other holders.
    com_ptr<IDxDiagProvider> provider_;
    // Declared after provider_, so it is destroyed first: the container is released before its
    // provider reference.
    com_ptr<IDxDiagContainer> container_;
};

} // namespace

// Builds the root in four steps: start COM, create the provider, Initialize, then get the root
// container. It returns null at the first step that fails.
std::unique_ptr<dxdiag_container> open_dxdiag_root()
{
    // COM stays started on this thread for as long as the provider is used; it is never uninitialised.
    // S_FALSE (already started here) is a success.
    if (FAILED(CoInitialize(nullptr))) {
        return nullptr;
    }
    com_ptr<IDxDiagProvider> provider;
    // CLSCTX_INPROC_SERVER loads the provider into this process. A successful call that leaves the
    // pointer null also counts as a failure.
    if (FAILED(CoCreateInstance(provider_class_id, nullptr, CLSCTX_INPROC_SERVER, provider_interface_id,
                                reinterpret_cast<void**>(provider.put()))) ||
        !provider) {
        return nullptr;
    }
    DXDIAG_INIT_PARAMS params{};
    params.dwSize = init_params_size;
    params.dwDxDiagHeaderVersion = header_version;
    params.bAllowWHQLChecks = TRUE;
    params.pReserved = nullptr;
    if (FAILED(provider->Initialize(&params))) {
        return nullptr;
    }
    com_ptr<IDxDiagContainer> root;
    if (FAILED(provider->GetRootContainer(root.put())) || !root) {
        return nullptr;
    }
    // The provider is moved into the root container, which from here on holds it.
    return std::make_unique<windows_container>(std::move(provider), std::move(root));
}

} // namespace corvanta::platform
