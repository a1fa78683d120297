#include "node/batch.h"

namespace tv::node {

void ApplyNodeActions(NodeInfoRec& rec, uint8_t actions) {
    int32_t flags = rec.Flags;
    if (actions & kActWake) {
        flags &= ~(kNodeMaintNext | kNodeDropCaller | kNodeDownNext);
        if (rec.Status == kNodeMaintenance) rec.Status = kNodeDown;
    }
    if (actions & kActMaintenance) {
        flags |= kNodeMaintNext;
        // A node with a caller or an event keeps its status and goes down when it is done.
        if (rec.Status != kNodeSigningOn && rec.Status != kNodeLoggedIn && rec.Status != kNodeEvent)
            rec.Status = kNodeMaintenance;
    }
    if (actions & kActDosNext) flags |= kNodeDownNext;
    if (actions & kActRemoveCaller) flags |= kNodeDropCaller;
    rec.Flags = flags;
}

bool RunBatchPass(const NodeOptions& o, int nodeCount, std::ostream& out) {
    out << '\n' << kTitleLine << '\n' << "Processing " << o.nodes.count() << " nodes\n" << std::flush;
    for (int n = 0; n < nodeCount && n <= kMaxNode; ++n) {
        if (!o.nodes.test(size_t(n))) continue;
        NodeInfoRec rec{};
        // Without the record's lock nothing is written: another node may be changing it.
        bool ok = ReadNodeRec(n, rec, true);
        if (ok) {
            ApplyNodeActions(rec, o.actions);
            ok = WriteNodeRec(n, rec);
        }
        if (!ok) {
            out << '\n' << std::flush;
            return false;
        }
        out << '.' << std::flush;
    }
    out << '\n' << "Finished processing\n" << std::flush;
    return true;
}

}  // namespace tv::node
