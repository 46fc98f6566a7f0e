// Reads one record's properties in order, writing each field's log line right after its read.
#pragma once

#include "sysinfo/dxdiag_access.h"
#include "sysinfo/hardware_log.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace corvanta::iware {

class record_reader {
public:
    // Starts the record's block in the log.
    record_reader(windxdiag::DxDiagInfo& info, windxdiag::container* source) : info_(info), source_(source)
    {
        log::write("-------------------------------------------");
    }

    void text(std::string& field, std::wstring_view name, const char* line)
    {
        field = windxdiag::read_string_property(info_, source_, name);
        log::write(line, field.c_str());
    }

    void yes_no(bool& field, std::wstring_view name, const char* line)
    {
        field = windxdiag::read_bool_property(info_, source_, name);
        log::write(line, field ? "Yes" : "No");
    }

    void on_off(bool& field, std::wstring_view name, const char* line)
    {
        field = windxdiag::read_bool_property(info_, source_, name);
        log::write(line, field ? "On" : "Off");
    }

    // A 32-bit unsigned property held in a wider field.
    void unsigned_number(std::uint64_t& field, std::wstring_view name, const char* line)
    {
        const auto value = windxdiag::read_uint_property(info_, source_, name);
        field = value;
        log::write(line, value);
    }

    void unsigned_number(std::uint32_t& field, std::wstring_view name, const char* line)
    {
        field = windxdiag::read_uint_property(info_, source_, name);
        log::write(line, field);
    }

    // A 32-bit signed property, sign-extended; the log shows its 64-bit pattern as unsigned.
    void signed_number(std::int64_t& field, std::wstring_view name, const char* line)
    {
        field = windxdiag::read_int_property(info_, source_, name);
        log::write(line, static_cast<std::uint64_t>(field));
    }

    void signed_number(std::int32_t& field, std::wstring_view name, const char* line)
    {
        field = windxdiag::read_int_property(info_, source_, name);
        log::write(line, field);
    }

private:
    windxdiag::DxDiagInfo& info_;
    windxdiag::container* source_;
};

} // namespace corvanta::iware
