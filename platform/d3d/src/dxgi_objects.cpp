/*
 * Provides a fixed table of adapters and the DXGI factory and adapter COM objects built on it. An
 * adapter object holds only an index and reads its facts from the table on each call. The factory
 * makes a new adapter object for every enumeration or LUID lookup. adapter_of maps a device's
 * adapter argument back to table facts, and CreateDXGIFactory1 is the exported entry that hands
 * out a factory.
 */
#include "dxgi_objects.h"

#include <algorithm>
#include <array>
#include <cwchar>

namespace corvanta_d3d {
namespace {

// EnumAdapterByLuid finds an adapter by LUID, and each entry has a different LUID.
const std::array<adapter_facts, 3> adapters{{
    {L"Corvanta stand-in adapter 0", 0xC0DE, 0x0100, {0x1000, 0}},
    {L"Corvanta stand-in adapter 1", 0xC0DE, 0x0200, {0x2000, 0}},
    {L"Corvanta stand-in adapter 1", 0xC0DE, 0x0200, {0x3000, 0}},
}};

} // namespace

std::size_t adapter_count()
{
    return adapters.size();
}

const adapter_facts& adapter_at(std::size_t index)
{
    // Callers must pass an index below adapter_count().
    return adapters[index];
}

HRESULT dxgi_adapter::QueryInterface(REFIID riid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    // The adapter answers for IUnknown, IDXGIObject, IDXGIAdapter and IDXGIAdapter1. Any other IID
    // goes to no_interface.
    return offer<IUnknown, IDXGIObject, IDXGIAdapter, IDXGIAdapter1>(riid, static_cast<IDXGIAdapter1*>(this), out)
               ? S_OK
               : no_interface(out);
}

HRESULT dxgi_adapter::GetDesc1(DXGI_ADAPTER_DESC1* desc)
{
    if (!desc) {
        return E_INVALIDARG;
    }
    *desc = {};
    const auto& adapter = facts();
    // At most one character fewer than the array holds is copied, so after the zeroing above the
    // description stays null-terminated.
    std::wcsncpy(desc->Description, adapter.description, std::size(desc->Description) - 1);
    desc->VendorId = adapter.vendor_id;
    desc->DeviceId = adapter.device_id;
    // The shifts give 256 MiB of dedicated memory and 1 GiB of shared memory.
    desc->DedicatedVideoMemory = 256u << 20;
    desc->SharedSystemMemory = 1024u << 20;
    desc->AdapterLuid = adapter.luid;
    return S_OK;
}

HRESULT dxgi_factory::QueryInterface(REFIID riid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    return offer<IUnknown, IDXGIObject, IDXGIFactory1, IDXGIFactory4>(riid, static_cast<IDXGIFactory4*>(this), out)
               ? S_OK
               : no_interface(out);
}

HRESULT dxgi_factory::EnumAdapters1(UINT index, IDXGIAdapter1** adapter)
{
    if (!adapter) {
        return E_INVALIDARG;
    }
    *adapter = nullptr;
    // An index past the table gives DXGI_ERROR_NOT_FOUND with *adapter set to null, which ends an
    // enumeration loop that counts up from 0.
    if (index >= adapter_count()) {
        return DXGI_ERROR_NOT_FOUND;
    }
    *adapter = make_object<dxgi_adapter>(index).detach();
    return S_OK;
}

HRESULT dxgi_factory::EnumAdapterByLuid(LUID luid, REFIID riid, void** adapter)
{
    if (!adapter) {
        return E_INVALIDARG;
    }
    *adapter = nullptr;
    const auto found = adapter_with_luid(luid);
    return found ? hand_out(found, riid, adapter) : DXGI_ERROR_NOT_FOUND;
}

com_ptr<dxgi_adapter> adapter_with_luid(LUID luid)
{
    // This is a linear scan, and the first adapter with a matching LUID wins.
    for (std::size_t index = 0; index < adapter_count(); ++index) {
        if (same_luid(adapter_at(index).luid, luid)) {
            return make_object<dxgi_adapter>(index);
        }
    }
    return {};
}

const adapter_facts* adapter_of(IUnknown* adapter)
{
    if (!adapter) {
        return &adapter_at(0);
    }
    // An adapter from another implementation fails the dynamic_cast and gives null.
    const auto* ours = dynamic_cast<dxgi_adapter*>(adapter);
    return ours ? &ours->facts() : nullptr;
}

} // namespace corvanta_d3d

using namespace corvanta_d3d;

extern "C" HRESULT CreateDXGIFactory1(REFIID riid, void** factory)
{
    if (!factory) {
        return E_POINTER;
    }
    return hand_out(make_object<dxgi_factory>(), riid, factory);
}
