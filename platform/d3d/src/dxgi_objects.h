// The stand-in machine's adapters and the DXGI objects that list them.
#pragma once

#include "com_object.h"

#include <cstddef>

#include <dxgi1_4.h>

namespace corvanta_d3d {

struct adapter_facts {
    const wchar_t* description;
    UINT vendor_id;
    UINT device_id;
    LUID luid;
};

std::size_t adapter_count();
const adapter_facts& adapter_at(std::size_t index);

class dxgi_adapter final : public com_object<IDXGIAdapter1> {
public:
    explicit dxgi_adapter(std::size_t index) : index_(index) {}

    HRESULT QueryInterface(REFIID riid, void** out) override;
    HRESULT GetDesc1(DXGI_ADAPTER_DESC1* desc) override;

    const adapter_facts& facts() const { return adapter_at(index_); }

private:
    std::size_t index_;
};

class dxgi_factory final : public com_object<IDXGIFactory4> {
public:
    HRESULT QueryInterface(REFIID riid, void** out) override;
    HRESULT EnumAdapters1(UINT index, IDXGIAdapter1** adapter) override;
    HRESULT EnumAdapterByLuid(LUID luid, REFIID riid, void** adapter) override;
};

// The adapter object for this LUID, as IDXGIFactory4::EnumAdapterByLuid and IDXGIDevice::GetAdapter
// hand it out; null when no adapter has it.
com_ptr<dxgi_adapter> adapter_with_luid(LUID luid);

// The adapter a device is made on: `adapter` when it is one of ours, adapter 0 when it is null; null
// for anything else.
const adapter_facts* adapter_of(IUnknown* adapter);

inline bool same_luid(LUID a, LUID b)
{
    return a.LowPart == b.LowPart && a.HighPart == b.HighPart;
}

} // namespace corvanta_d3d
