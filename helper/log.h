#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace corvanta::helper {

// 0 verbose, 1 debug, 2 info, 3 warning, 4 error; anything else prints as "unknow".
using log_severity = std::int32_t;

inline constexpr log_severity severity_info = 2;
inline constexpr log_severity severity_warning = 3;
inline constexpr log_severity severity_error = 4;

struct log_record {
    log_severity severity = 0;
    std::string tag;
    std::string message;
};

std::string_view severity_word(log_severity severity);

// Holds a stream it does not own, so the console sink never closes standard output.
template <class Stream>
class log_reference_sink {
public:
    explicit log_reference_sink(Stream& stream) : stream_(&stream) {}
    Stream& stream() { return *stream_; }

private:
    Stream* stream_;
};

// Process-wide logger. One mutex covers formatting and every sink, so lines written from
// several threads never interleave and the log file can be closed and reopened safely.
class log_sink_interface {
public:
    class log_sink_concept {
    public:
        virtual ~log_sink_concept() = default;
        virtual void write(std::string_view line) = 0;
    };

    template <class Stream>
    class log_sink_model final : public log_sink_concept {
    public:
        template <class... Args>
        explicit log_sink_model(Args&&... args) : stream_(std::forward<Args>(args)...) {}

        // A stream that is not open (or has failed) drops the text through its error state.
        void write(std::string_view line) override { target() << line; }
        Stream& stream() { return stream_; }

    private:
        auto& target() {
            if constexpr (requires { stream_.stream(); })
                return stream_.stream();
            else
                return stream_;
        }

        Stream stream_;
    };

    // The log file, written as a text file (see text_file.h).
    class file_sink final : public log_sink_concept {
    public:
        void write(std::string_view line) override;
        std::ofstream& stream() { return stream_; }

    private:
        std::ofstream stream_;
    };

    log_sink_interface(log_severity minimum_severity, std::string format);

    void log(const log_record& record);
    void add_sink(std::unique_ptr<log_sink_concept> sink);
    void set_format(std::string format);

    // Runs `action` on the file sink (sink 1) under the logger's lock; false when there is none.
    bool with_file_sink(const std::function<void(std::ofstream&)>& action);

private:
    std::mutex mutex_;
    log_severity minimum_severity_;
    std::string format_;
    std::vector<std::unique_ptr<log_sink_concept>> sinks_;
};

log_sink_interface& logger();
extern const std::string log_tag;

// Installs the line format, the console sink (0) and a file sink (1) that is not open yet.
void init_log_sinks();

// Opens the file sink on `path`; `append` keeps what the file holds. False when it did not open.
bool open_log_file(const std::filesystem::path& path, bool append);
void close_log_file();

void log_message(log_severity severity, std::string message);

template <class... Args>
void log_info(fmt::format_string<Args...> format, Args&&... args) {
    log_message(severity_info, fmt::format(format, std::forward<Args>(args)...));
}

template <class... Args>
void log_warning(fmt::format_string<Args...> format, Args&&... args) {
    log_message(severity_warning, fmt::format(format, std::forward<Args>(args)...));
}

template <class... Args>
void log_error(fmt::format_string<Args...> format, Args&&... args) {
    log_message(severity_error, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace corvanta::helper
