#include "chat/autonode.h"

#include <string>

#include "common/config.h"
#include "common/typedfile.h"
#include "platform/dosfs.h"

namespace tv::chat {

namespace {

constexpr uint32_t kTableSize = 250;

uint8_t g_taken = 0;  // the number this program took; 0 = none

std::string TableName() { return board().Home + kAutoNodeFile; }

// Runs change on the table under its lock and writes the table back when change says so.
template <class Change>
bool WithTable(Change change) {
    dos::Handle h = dos::kNoHandle;
    const std::string name = TableName();
    if (dos::Open(name, kFileModeShared, h) != 0) return false;
    bool ok = LockRegionRetry(h, name, 0, int32_t(kTableSize));
    if (ok) {
        uint8_t table[kTableSize];
        uint32_t done = 0;
        ok = dos::ReadAt(h, 0, table, kTableSize, done) == 0 && done == kTableSize;
        if (ok && change(table)) ok = dos::WriteAt(h, 0, table, kTableSize, done) == 0 && done == kTableSize;
        UnlockRegion(h, 0, int32_t(kTableSize));
    }
    dos::Close(h);
    return ok;
}

}  // namespace

bool TakeAutoNodeId(uint8_t& node) {
    uint8_t found = 0;
    const bool ok = WithTable([&](uint8_t* table) {
        for (uint32_t i = 0; i < kTableSize; ++i) {
            if ((table[i] & kAutoNodeUse) && !(table[i] & kAutoNodeTaken)) {
                table[i] = uint8_t(table[i] | kAutoNodeTaken);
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
    WithTable([&](uint8_t* table) {
        automatic = node >= 1 && node <= kTableSize && (table[node - 1] & kAutoNodeUse);
        return false;
    });
    return automatic;
}

void ReleaseAutoNodeId() {
    if (g_taken == 0) return;
    const uint8_t node = g_taken;
    WithTable([&](uint8_t* table) {
        table[node - 1] = uint8_t(table[node - 1] & ~kAutoNodeTaken);
        return true;
    });
    g_taken = 0;
}

}  // namespace tv::chat
