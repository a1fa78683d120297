#include "tools/testing/lock_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "isam/formats.h"
#include "platform/dosfs.h"
#include "tools/testing/temp_dir.h"

namespace tv::testing {
namespace {

int64_t MsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

// A wait lasts while another node holds a lock under the folder and ends when it lets go; the
// byte a station of an indexed file holds for as long as it has the file open is no such lock. A
// wait held to its full time by it let the node that waited begin again only when the other had
// done all its work, so that the two never met at the lock a test of them is about.
TEST(LockWaitClock, AWaitEndsWhenTheOtherNodeLetsGoAndNotForAStationsByte) {
    TempDir dir;
    dir.WriteFile("USERS.DIA", std::string(1024, '\0'));
    dir.WriteFile("NODEINFO.DAT", std::string(1024, '\0'));
    dos::Handle station = dos::kNoHandle, record = dos::kNoHandle;
    ASSERT_EQ(dos::Open("C:\\USERS.DIA", dos::kReadWrite | dos::kDenyNone, station), 0);
    ASSERT_EQ(dos::Open("C:\\NODEINFO.DAT", dos::kReadWrite | dos::kDenyNone, record), 0);
    ASSERT_EQ(dos::Lock(station, uint32_t(isam::kStationLockBase - 7), 1), 0);

    // Only the station's byte: a wait asked for two minutes ends at once (a minute is the bound).
    auto start = std::chrono::steady_clock::now();
    WaitWhileRegionLocked(dir.Root(), 120000);
    ASSERT_LT(MsSince(start), 60000);

    // A record lock held: the wait runs its time.
    ASSERT_EQ(dos::Lock(record, 0, 100), 0);
    start = std::chrono::steady_clock::now();
    WaitWhileRegionLocked(dir.Root(), 50);
    EXPECT_GE(MsSince(start), 50);

    // The record let go by another node while the wait runs: it ends then, not after its time.
    std::atomic<bool> waiting{false};
    std::thread other([&] {
        while (!waiting) std::this_thread::yield();
        dos::Unlock(record, 0, 100);
    });
    start = std::chrono::steady_clock::now();
    waiting = true;
    WaitWhileRegionLocked(dir.Root(), 120000);
    EXPECT_LT(MsSince(start), 60000);
    other.join();

    dos::Unlock(station, uint32_t(isam::kStationLockBase - 7), 1);
    dos::Close(record);
    dos::Close(station);
}

}  // namespace
}  // namespace tv::testing
