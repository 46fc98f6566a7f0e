// Running a scenario in a fresh child process (the gathering runs once per process), and catching a
// gathering in progress.
#pragma once

#include "tests/sysinfo/fake_inventory.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace corvanta::testing_support {

class fresh_process_test : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Ends the child process: 0 when none of its checks failed, else 1 after writing their messages to the
// error output, which the parent shows.
[[noreturn]] inline void leave_with_check_results()
{
    const auto& result = *::testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int i = 0; i < result.total_part_count(); ++i) {
        const auto& part = result.GetTestPartResult(i);
        if (part.failed()) {
            std::fprintf(stderr, "%s:%d: %s\n", part.file_name() ? part.file_name() : "", part.line_number(),
                         part.message());
        }
    }
    std::exit(result.Failed() ? 1 : 0);
}

#define EXPECT_IN_FRESH_PROCESS(...)                                 \
    EXPECT_EXIT(                                                     \
        {                                                            \
            __VA_ARGS__;                                             \
            ::corvanta::testing_support::leave_with_check_results(); \
        },                                                           \
        ::testing::ExitedWithCode(0), "")

// A provider whose start waits until the test lets it go, so the gathering is caught in progress.
struct held_provider {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;

    void hold(const std::shared_ptr<fake_counters>& counters)
    {
        auto inner = fake_provider(fake_inventory(), counters);
        iware::windxdiag::DxDiagInfo::instance().use_provider([this, inner] {
            std::unique_lock lock(mutex);
            entered = true;
            changed.notify_all();
            changed.wait(lock, [this] { return released; });
            return inner();
        });
    }
    void wait_until_entered()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return entered; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

} // namespace corvanta::testing_support
