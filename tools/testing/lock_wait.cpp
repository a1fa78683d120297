#include "tools/testing/lock_wait.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "isam/engine.h"
#include "isam/formats.h"

namespace tv::testing {

namespace {

// The DOS layer keeps the sharing modes of its opens as locks from here on; region locks lie below.
constexpr off_t kSharingLocks = off_t(1) << 40;
// Each station of an indexed file holds a byte of its dialog file for as long as it has the file
// open. Nobody waits for those: counted, they would hold every wait to its full time, and the node
// that waits would begin again only when the other had done all its work.
constexpr off_t kStationBytesFrom = off_t(isam::kStationLockBase) - isam::kStations;
constexpr off_t kStationBytesTo = off_t(isam::kStationLockBase) + 1;

bool Locked(int fd, off_t from, off_t to) {
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = from;
    fl.l_len = to - from;
    return fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

}  // namespace

void WaitWhileRegionLocked(const std::string& dir, int64_t ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The files are opened once for the wait, so that it sees a lock let go at once: the node that
    // let go may take it again a moment later.
    std::vector<int> fds;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const int fd = open(it->path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) fds.push_back(fd);
    }
    auto locked = [&] {
        for (int fd : fds)
            if (Locked(fd, 0, kStationBytesFrom) || Locked(fd, kStationBytesTo, kSharingLocks)) return true;
        return false;
    };
    while (locked() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::microseconds(10));
    for (int fd : fds) close(fd);
}

}  // namespace tv::testing
