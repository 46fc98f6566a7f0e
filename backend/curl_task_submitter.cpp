#include "backend/curl_task_submitter.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "backend/curl_task_pool.h"
#include "backend/curl_task_solver.h"
#include "core/singleton.h"
#include "core/utilities.h"

namespace corvanta::http_comm_impl {

namespace {

constexpr int worker_count = 3;

struct proxy_setting {
    std::mutex mutex;
    std::string text;
};

// Never destroyed: the workers of a game that leaves without shutdown_module may still read it while
// the statics go.
proxy_setting& process_proxy()
{
    static auto* const setting = new proxy_setting;
    return *setting;
}

std::string current_proxy()
{
    auto& setting = process_proxy();
    std::lock_guard lock(setting.mutex);
    return setting.text;
}

// Sets one option; the first failure is kept and later options are skipped.
template <class Value>
void set_option(CURL* easy, CURLcode& result, CURLoption option, Value value)
{
    if (result == CURLE_OK) {
        result = curl_easy_setopt(easy, option, value);
    }
}

// For options newer libcurl builds know: a build without them (CURLE_UNKNOWN_OPTION) is no failure.
template <class Value>
void set_optional(CURL* easy, CURLcode& result, CURLoption option, Value value)
{
    if (result == CURLE_OK) {
        result = curl_easy_setopt(easy, option, value);
        if (result == CURLE_UNKNOWN_OPTION) {
            result = CURLE_OK;
        }
    }
}

// Schemes are case-insensitive, as libcurl reads them.
bool is_http_url(const std::string& url)
{
    const std::string head = to_lower_copy(url.substr(0, 8));
    return (head.starts_with("http://") && url.size() > 7) || (head.starts_with("https://") && url.size() > 8);
}

// A body in memory is handed to libcurl whole; a file body is read by libcurl through the record's
// reader as it sends, the file opened anew for each attempt.
void set_body(curl_task& record, CURLcode& result)
{
    CURL* easy = record.easy();
    set_option(easy, result, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(record.body.size()));
    if (!record.body.in_file()) {
        set_option(easy, result, CURLOPT_POSTFIELDS, record.body.data());
        return;
    }
    if (result != CURLE_OK) {
        return;
    }
    auto reader = std::make_unique<file_upload_reader>();
    if (!reader->open(record.body.file_path(), record.body.size())) {
        result = CURLE_READ_ERROR;
        return;
    }
    record.upload_reader = std::move(reader);
    set_option(easy, result, CURLOPT_POST, 1L);
    set_option(easy, result, CURLOPT_READFUNCTION, &file_upload_reader::read);
    set_option(easy, result, CURLOPT_READDATA, static_cast<void*>(record.upload_reader.get()));
    set_option(easy, result, CURLOPT_SEEKFUNCTION, &file_upload_reader::seek);
    set_option(easy, result, CURLOPT_SEEKDATA, static_cast<void*>(record.upload_reader.get()));
}

CURLcode configure(curl_task& record, const std::string& method, const std::string& url,
                   const std::vector<http_header>& headers, const std::string& proxy, const transfer_limits& limits)
{
    // A configured or backend-given address must never make us read local files or speak another
    // protocol. Checked here as well as by libcurl, whose protocol option older builds lack.
    if (!is_http_url(url)) {
        return CURLE_UNSUPPORTED_PROTOCOL;
    }
    CURL* easy = record.easy();
    if (easy == nullptr) {
        return CURLE_FAILED_INIT;
    }
    for (const auto& header : headers) {
        if (!record.add_header(header.name, header.value)) {
            return CURLE_OUT_OF_MEMORY;
        }
    }
    // libcurl would add "Accept: */*" and, for larger bodies, "Expect: 100-continue" of its own; a request
    // carries exactly the headers its kind names. An empty value tells libcurl to leave the header out.
    for (const char* automatic : {"Accept", "Expect"}) {
        const bool named = std::any_of(headers.begin(), headers.end(), [&](const http_header& header) {
            return http_comm::header_name_equals(header.name, automatic);
        });
        if (!named && !record.add_header(automatic, "")) {
            return CURLE_OUT_OF_MEMORY;
        }
    }
    CURLcode result = CURLE_OK;
    set_option(easy, result, CURLOPT_HTTPHEADER, record.header_list());
    set_option(easy, result, CURLOPT_URL, url.c_str());
    set_option(easy, result, CURLOPT_WRITEDATA, static_cast<void*>(&record.response));
    set_option(easy, result, CURLOPT_SSL_VERIFYPEER, 1L);
    if (!proxy.empty()) {
        set_option(easy, result, CURLOPT_PROXY, proxy.c_str());
    }
    // Where the TLS back end checks revocation (Schannel, on Windows), a revoked certificate is refused;
    // one whose status cannot be learnt (revocation servers blocked by a proxy or a firewall, a machine
    // offline) is still accepted, so such networks keep reaching the backend.
    set_option(easy, result, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    set_option(easy, result, CURLOPT_WRITEFUNCTION, &curl_task::write_body);
    set_option(easy, result, CURLOPT_HEADERDATA, static_cast<void*>(&record.response));
    set_option(easy, result, CURLOPT_HEADERFUNCTION, &curl_task::write_header);
    set_optional(easy, result, CURLOPT_PROTOCOLS_STR, "http,https");
    set_optional(easy, result, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set_option(easy, result, CURLOPT_NOSIGNAL, 1L);
    set_option(easy, result, CURLOPT_CONNECTTIMEOUT_MS, limits.connect_timeout_ms);
    set_option(easy, result, CURLOPT_LOW_SPEED_LIMIT, 1L);
    set_option(easy, result, CURLOPT_LOW_SPEED_TIME, limits.stall_timeout_s);
    set_option(easy, result, CURLOPT_TIMEOUT_MS, attempt_deadline_ms(limits, record.body.size()));

    // Every body goes through the 64-bit size option; an empty body is sent as an empty body.
    if (method == "GET") {
        set_option(easy, result, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        set_option(easy, result, CURLOPT_NOBODY, 1L);
    } else if (method == "POST") {
        set_option(easy, result, CURLOPT_POST, 1L);
        set_body(record, result);
    } else if (method == "PUT" || method == "PATCH" || method == "DELETE") {
        set_option(easy, result, CURLOPT_CUSTOMREQUEST, method.c_str());
        set_body(record, result);
    } else {
        return CURLE_BAD_FUNCTION_ARGUMENT;
    }
    return result;
}

} // namespace

long attempt_deadline_ms(const transfer_limits& limits, std::uint64_t body_bytes)
{
    constexpr auto longest = static_cast<std::uint64_t>(std::numeric_limits<long>::max());
    const std::uint64_t rate = std::max<std::uint64_t>(limits.deadline_body_bytes_per_s, 1);
    const std::uint64_t whole_seconds = body_bytes / rate;
    if (whole_seconds >= longest / 1000) {
        return std::numeric_limits<long>::max();
    }
    const auto part_second = static_cast<std::uint64_t>(static_cast<double>(body_bytes % rate) * 1000.0 /
                                                        static_cast<double>(rate));
    const std::uint64_t base = static_cast<std::uint64_t>(std::max(limits.deadline_ms, 0L));
    return static_cast<long>(std::min(base + whole_seconds * 1000 + part_second, longest));
}

curl_task_submitter::curl_task_submitter() : workers_(worker_count) {}

error::code curl_task_submitter::post(std::uint64_t request_id, std::string method, std::string url,
                                      std::vector<http_header> headers, request_body body,
                                      raw_completion completion)
{
    // The worker pool is joined before this submitter goes, so the plain pointer outlives the call.
    return workers_.enqueue([this, request_id, method = std::move(method), url = std::move(url),
                             headers = std::move(headers), body = std::move(body),
                             completion = std::move(completion)]() mutable {
        submit(request_id, method, url, headers, std::move(body), std::move(completion));
    });
}

void curl_task_submitter::set_proxy(const std::string& proxy)
{
    auto& setting = process_proxy();
    std::lock_guard lock(setting.mutex);
    setting.text = proxy;
}

void curl_task_submitter::set_limits(const transfer_limits& limits)
{
    std::lock_guard lock(settings_mutex_);
    limits_ = limits;
}

void curl_task_submitter::submit(std::uint64_t request_id, const std::string& method, const std::string& url,
                                 const std::vector<http_header>& headers, request_body body,
                                 raw_completion completion)
{
    const auto fail = [&](CURLcode code) {
        if (completion) {
            completion(0, static_cast<std::int32_t>(code), url, {}, {});
        }
    };
    auto pool = singleton<curl_task_pool>::get();
    if (!pool) {
        fail(CURLE_FAILED_INIT);
        return;
    }
    auto [key, record] = pool->acquire();
    record->request_id = request_id;
    record->response.url = url;
    record->body = std::move(body);

    transfer_limits limits;
    {
        std::lock_guard lock(settings_mutex_);
        limits = limits_;
    }
    CURLcode result = configure(*record, method, url, headers, current_proxy(), limits);
    auto solver = result == CURLE_OK ? singleton<curl_task_solver>::get() : nullptr;
    if (!solver) {
        record->reset();
        pool->give_back(key);
        fail(result == CURLE_OK ? CURLE_FAILED_INIT : result);
        return;
    }
    record->completion = std::move(completion);
    solver->attach(key, std::move(record));
}

} // namespace corvanta::http_comm_impl
