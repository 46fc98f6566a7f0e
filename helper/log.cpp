/*
 * Keeps one process-wide logger that formats each record through a named-argument fmt pattern
 * ({tag}, {severity}, {message}) and hands the line to every sink under one mutex. init_log_sinks
 * adds a console sink and then a file sink, and the file helpers find the file sink by that
 * position, so it must run before open_log_file and before any other sink is added.
 */
#include "helper/log.h"

#include "core/text_file.h"

#include <iostream>

namespace corvanta::helper {

const std::string log_tag = "CorvantaHelper";

// Severities are numbered from 0 (verbose) to 4 (error); any other value gets a fallback word.
std::string_view severity_word(log_severity severity) {
    switch (severity) {
    case 0: return "verbose";
    case 1: return "debug";
    case 2: return "info";
    case 3: return "warning";
    case 4: return "error";
    default: return "unknow";
    }
}

log_sink_interface::log_sink_interface(log_severity minimum_severity, std::string format)
    : minimum_severity_(minimum_severity), format_(std::move(format)) {}

void log_sink_interface::log(const log_record& record) {
    // Records below the minimum are dropped before the lock is taken.
    if (record.severity < minimum_severity_) return;
    std::lock_guard lock(mutex_);
    const std::string line =
        fmt::format(fmt::runtime(format_), fmt::arg("tag", record.tag),
                    fmt::arg("severity", severity_word(record.severity)), fmt::arg("message", record.message));
    for (auto& sink : sinks_) sink->write(line);
}

void log_sink_interface::add_sink(std::unique_ptr<log_sink_concept> sink) {
    std::lock_guard lock(mutex_);
    sinks_.push_back(std::move(sink));
}

void log_sink_interface::set_format(std::string format) {
    std::lock_guard lock(mutex_);
    format_ = std::move(format);
}

void log_sink_interface::file_sink::write(std::string_view line) {
    // A stream that is not open (or has failed) drops the text through its error state.
    stream_ << to_text_mode(line);
}

bool log_sink_interface::with_file_sink(const std::function<void(std::ofstream&)>& action) {
    std::lock_guard lock(mutex_);
    // The file sink is expected at index 1; with fewer sinks or another type there, the action is
    // skipped and false returned.
    auto* sink = sinks_.size() > 1 ? dynamic_cast<file_sink*>(sinks_[1].get()) : nullptr;
    if (sink == nullptr) return false;
    action(sink->stream());
    return true;
}

log_sink_interface& logger() {
    // Built on first use; this pattern has no line break until init_log_sinks replaces it.
    static log_sink_interface instance(0, "[{tag}] [{severity}] {message}");
    return instance;
}

void init_log_sinks() {
    auto& sinks = logger();
    sinks.set_format("[{tag}] [{severity}] {message}\n");
    sinks.add_sink(std::make_unique<log_sink_interface::log_sink_model<log_reference_sink<std::ostream>>>(
        log_reference_sink<std::ostream>(std::cout)));
    sinks.add_sink(std::make_unique<log_sink_interface::file_sink>());
}

bool open_log_file(const std::filesystem::path& path, bool append) {
    bool opened = false;
    logger().with_file_sink([&](std::ofstream& stream) {
        if (stream.is_open()) stream.close();
        // Clears a failed state left by an earlier open or write, since file_sink drops text while
        // the stream is in error.
        stream.clear();
        stream.open(path, append ? std::ios::out | std::ios::app : std::ios::out | std::ios::trunc);
        opened = stream.is_open();
    });
    return opened;
}

void close_log_file() {
    logger().with_file_sink([](std::ofstream& stream) {
        if (stream.is_open()) stream.close();
    });
}

void log_message(log_severity severity, std::string message) {
    logger().log(log_record{severity, log_tag, std::move(message)});
}

}  // namespace corvanta::helper
