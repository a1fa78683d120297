/*
 * Appends failure lines to the node log when the disk has room, and waits in BIOS ticks while
 * giving away idle slices.
 */
#include "door/nodelog.h"

#include <algorithm>
#include <string>

#include "common/config.h"
#include "door/session.h"
#include "platform/clock.h"
#include "platform/dosfs.h"

namespace tv::door {

void LogNodeError(std::string_view text) {
    const std::string& home = board().Home;
    uint64_t free = 0;
    if (dos::DiskFree(home.empty() ? std::string(".") : home, free) != 0 || free <= kNodeLogMinFree) return;
    dos::TextWriter log;
    if (log.Append(home + kNodeErrorLog) != 0) return;
    std::string line = "Node " + std::to_string(board().Config.NodeNumber) + ": ";
    line += text;
    log.WriteLine(line);
    log.Close();
}

void WaitMs(uint32_t ms) {
    // Elapsed ticks are counted modulo a day and never reach kTicksPerDay, so a longer wait
    // without this cap would not end.
    const uint32_t ticks = std::min<uint32_t>(ms / 55, kTicksPerDay - 1);
    const uint32_t start = clock().Ticks();
    while ((clock().Ticks() + kTicksPerDay - start) % kTicksPerDay < ticks) IdleSlice();
}

}  // namespace tv::door
