/*
 * Hands out node numbers from a table file that several programs share. Each operation opens the
 * table, locks the whole of it, works on a copy in memory and unlocks it again, so two programs
 * cannot take the same number at once. The number taken is remembered in one variable until it is
 * given back.
 */
#include "chat/autonode.h"

#include <string>

#include "common/autonode.h"
#include "common/config.h"
#include "common/typedfile.h"
#include "platform/dosfs.h"

namespace tv::chat {

namespace {

uint8_t g_taken = 0;  // the number this program took; 0 = none

std::string TableName() { return board().Home + kAutoNodeFile; }

// Runs change on the table under its lock and writes the table back when change says so.
template <class Change>
bool WithTable(Change change) {
    dos::Handle h = dos::kNoHandle;
    const std::string name = TableName();
    if (dos::Open(name, kFileModeShared, h) != 0) return false;
    constexpr int32_t kSize = int32_t(sizeof(AutoNodeTable));
    bool ok = LockRegionRetry(h, name, 0, kSize);
    if (ok) {
        AutoNodeTable table;
        ok = ReadAutoNodeTable(h, table) == dos::kOk;
        // A change that returns false skips the write but still counts as success; callers that
        // need a result must carry it out themselves, as the search for a free number does with
        // found.
        if (ok && change(table)) ok = WriteAutoNodeTable(h, table) == dos::kOk;
        UnlockRegion(h, 0, kSize);
    }
    dos::Close(h);
    return ok;
}

}  // namespace

bool TakeAutoNodeId(uint8_t& node) {
    uint8_t found = 0;
    const bool ok = WithTable([&](AutoNodeTable& table) {
        for (size_t i = 0; i < sizeof table.Bytes; ++i) {
            uint8_t& b = table.Bytes[i];
            if ((b & kAutoNodeUse) && !(b & kAutoNodeInUse)) {
                b = uint8_t(b | kAutoNodeInUse);
                // Byte 0 stands for node 1, so the number is the index plus one and 0 stays free
                // to mean none.
                found = uint8_t(i + 1);
                return true;
            }
        }
        return false;
    });
    if (!ok || found == 0) return false;
    node = g_taken = found;
    return true;
}

bool IsAutoNodeId(uint8_t node) {
    bool automatic = false;
    WithTable([&](AutoNodeTable& table) {
        automatic = table.ValueOf(node) & kAutoNodeUse;
        return false;
    });
    return automatic;
}

void ReleaseAutoNodeId() {
    if (g_taken == 0) return;
    const uint8_t node = g_taken;
    WithTable([&](AutoNodeTable& table) {
        uint8_t& b = *table.Of(node);
        b = uint8_t(b & ~kAutoNodeInUse);
        return true;
    });
    g_taken = 0;
}

}  // namespace tv::chat
