// The lock that serialises copies into and out of a texture shared between processes: a process that
// dies holding it does not shut the others out.
#include "platform/d3d/src/segment_lock.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvanta_d3d {
namespace {

TEST(segment_lock, a_holder_that_dies_frees_it_for_the_next)
{
    void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    ASSERT_TRUE(make_segment_lock(page));
    const pid_t writer = fork();
    ASSERT_NE(writer, -1);
    if (writer == 0) {
        const segment_lock_holder held(page);
        _exit(0); // dies mid-copy: the lock is never released
    }
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    for (int turn = 0; turn < 2; ++turn) {
        const segment_lock_holder after_death(page); // returns: a lock left held would block for good
    }
    munmap(page, 4096);
}

} // namespace
} // namespace corvanta_d3d
