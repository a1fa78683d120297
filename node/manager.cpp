/*
 * Holds the run's shared state, handles the bit set of active nodes, and reads node records for
 * the screens.
 */
#include "node/manager.h"

#include "node/report.h"

namespace tv::node {

NodeManager& manager() {
    static NodeManager m;
    return m;
}

// Eight nodes share a byte, lowest bit first: node 11 is bit 3 of byte 1. Numbers outside the set
// count as unmarked.
bool NodeMarked(const NodeInfoMasterRec& m, int node) {
    return node >= 0 && node <= kMaxNode && (m.ActiveNodes[node / 8] & (1 << (node % 8)));
}

void SetNodeMark(NodeInfoMasterRec& m, int node, bool on) {
    if (node < 0 || node > kMaxNode) return;
    uint8_t bit = uint8_t(1 << (node % 8));
    if (on) m.ActiveNodes[node / 8] |= bit;
    else m.ActiveNodes[node / 8] &= uint8_t(~bit);
}

int ActiveCount(const NodeInfoMasterRec& m) {
    int n = 0;
    for (int node = 0; node <= kMaxNode; ++node) n += NodeMarked(m, node);
    return n;
}

namespace {

bool g_readFailed = false;
void NoteFailure(std::string_view, int) { g_readFailed = true; }

}  // namespace

void ReadNodeForScreen(int node, NodeInfoRec& rec) {
    // The screens report a failed read themselves, in their own window.
    g_readFailed = false;
    FatalReportFn before = SetFatalReport(NoteFailure);
    bool ok = ReadNodeRec(node, rec, false);
    // The previous reporter must be back before ReportAndStop runs, or it would stay replaced by
    // NoteFailure.
    SetFatalReport(before);
    if (!ok || g_readFailed) ReportAndStop("Error reading NODEINFO.DAT file");
}

}  // namespace tv::node
