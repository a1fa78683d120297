#include "common/nodeinfo.h"

#include <algorithm>

#include <cstring>

#include "common/config.h"
#include "platform/clock.h"

namespace tv {

NodeInfoState& nodeInfo() {
    static NodeInfoState state;
    return state;
}

std::string NodeInfoFileName() {
    std::string name = board().Config.NodeInfoPath.str() + "NODEINFO.DAT";
    return name.substr(0, 79);
}

void NowStamp(Stamp& stamp) {
    Clock& c = clock();
    int32_t day, again;
    int64_t ms;
    do {
        day = c.DayNumber();
        ms = c.MsOfDay();
        again = c.DayNumber();
    } while (day != again);
    stamp.Day = uint16_t(day);
    stamp.Seconds = int32_t(ms / 1000);
}

void InitNodeRecords() {
    NodeInfoState& st = nodeInfo();
    // Reading the master positions the file at record 1.
    if (!ReadTypedRec(st.file, 0, &st.master, false)) return;
    NodeInfoRec rec{};
    rec.LastCaller = "Initialized";
    NowStamp(rec.LastLogOff);
    rec.Flags = kNodeScreenWrites;
    rec.Status = kNodeDown;
    rec.WindowState = 2;
    for (int n = 1; n < kNodeInfoRecords; ++n) {
        uint32_t done = 0;
        uint16_t e = dos::WriteAt(st.file.handle, uint32_t(n) * kNodeInfoRecSize, &rec, sizeof rec, done);
        if (e == 0 && done != sizeof rec) e = 101;
        if (e) {
            FatalReport("Error adding node " + std::to_string(n), e);
            return;
        }
    }
}

namespace {

// Creates the file with the master record and the node records. The create is exclusive, and the
// new file stays denied to others until it is complete: a second node starting at the same moment
// waits in its open (retried while it is denied) and finds the whole file.
bool CreateNodeInfo(const std::string& name) {
    NodeInfoState& st = nodeInfo();
    // The file comes with its master record in one step: a stop between the two would leave an
    // empty file that every later start stops at. The node records follow; a start that finds
    // them short writes them again.
    NodeInfoMasterRec master{};
    master.Version = "4.00";
    NowStamp(master.Created);
    dos::Handle h = dos::kNoHandle;
    uint16_t e = dos::CreateNew(name, dos::kReadWrite | dos::kDenyAll, h,
                                std::string_view(reinterpret_cast<const char*>(&master), sizeof master));
    if (e == dos::kFileExists) return true;
    if (e) {
        // a disk that could not take the master record leaves no file: the next start makes it
        FatalReport(e == dos::kWriteFault ? "Error adding master record" : "Unable to create nodeinfo file", e);
        return false;
    }
    st.file.handle = h;
    st.file.name = name;
    st.file.recSize = kNodeInfoRecSize;
    InitNodeRecords();
    e = dos::Close(h);
    st.file.handle = dos::kNoHandle;
    if (e) {
        FatalReport("Error closing nodeinfo", e);
        return false;
    }
    return true;
}

}  // namespace

uint16_t OpenNodeInfo() {
    NodeInfoState& st = nodeInfo();
    std::string name = NodeInfoFileName();
    if (!dos::FileExists(name) && !CreateNodeInfo(name)) return 0;
    if (!OpenTypedFile(st.file, name, kNodeInfoRecSize)) return 0;
    uint32_t records = st.file.RecordCount();
    if (records < uint32_t(kNodeInfoRecords)) {
        InitNodeRecords();
        return 0;
    }
    return records > 0xFFFF ? 0xFFFF : uint16_t(records);
}

void CloseNodeInfo() { CloseTypedFile(nodeInfo().file); }

NodeInfoOpen OpenNodeInfoForManager(int& nodeCount) {
    nodeCount = 0;
    std::string name = NodeInfoFileName();
    if (!dos::FileExists(name)) return NodeInfoOpen::Missing;
    if (!OpenTypedFile(nodeInfo().file, name, kNodeInfoRecSize)) return NodeInfoOpen::Missing;
    // Counted wide: a file of 260 records is refused, not taken as 3 nodes.
    int64_t count = int64_t(nodeInfo().file.RecordCount()) - 1;
    if (count < 2 || count > 251) {
        CloseNodeInfo();
        return NodeInfoOpen::Corrupt;
    }
    nodeCount = int(count);
    return NodeInfoOpen::Ok;
}

NodeInfoOpen OpenNodeInfoExisting() {
    std::string name = NodeInfoFileName();
    if (!dos::FileExists(name)) return NodeInfoOpen::Missing;
    return OpenTypedFile(nodeInfo().file, name, kNodeInfoRecSize) ? NodeInfoOpen::Ok : NodeInfoOpen::Missing;
}

NodeInfoOpen OpenNodeInfoReadOnly(const std::string& dir, int& nodeCount) {
    nodeCount = 0;
    std::string name = (dir + "NODEINFO.DAT").substr(0, 79);
    NodeInfoState& st = nodeInfo();
    dos::Handle h = dos::kNoHandle;
    if (dos::Open(name, kFileModeReadOnly, h) != 0) return NodeInfoOpen::Missing;
    st.file.handle = h;
    st.file.name = name;
    st.file.recSize = kNodeInfoRecSize;
    nodeCount = int(std::max<int64_t>(0, int64_t(st.file.RecordCount()) - 2));
    // Read here, not through the typed-file layer, whose failure would stop the program with its
    // own text: a file without its master record is one the editor does not find. A node holding
    // the record for a moment is waited for as that layer waits.
    uint32_t done = 0;
    uint16_t e;
    do {
        done = 0;
        e = dos::ReadAt(h, 0, &st.master, sizeof st.master, done);
    } while (!DosLockRetryDone(e, name));
    if (e != 0 || done != sizeof st.master) {
        CloseNodeInfo();  // nothing is left open on a failure
        nodeCount = 0;
        return NodeInfoOpen::Corrupt;
    }
    return NodeInfoOpen::Ok;
}

bool ReadNodeInfoMaster(bool lock) { return ReadTypedRec(nodeInfo().file, 0, &nodeInfo().master, lock); }
bool WriteNodeInfoMaster() { return WriteTypedRec(nodeInfo().file, 0, &nodeInfo().master); }

namespace {

// Nodes are 0 to 250: any other number would read or write the master record or grow the file
// past its 252 records, after which the node manager refuses it as corrupt.
bool ValidNode(int node) { return node >= 0 && node <= kMaxNode; }

}  // namespace

bool ReadNodeRec(int node, NodeInfoRec& rec, bool lock) {
    return ValidNode(node) && ReadTypedRec(nodeInfo().file, node + 1, &rec, lock);
}

bool WriteNodeRec(int node, const NodeInfoRec& rec) {
    return ValidNode(node) && WriteTypedRec(nodeInfo().file, node + 1, &rec);
}

bool ReadOwnNodeRec(bool lock) { return ReadNodeRec(board().Config.NodeNumber, nodeInfo().own, lock); }
bool WriteOwnNodeRec() { return WriteNodeRec(board().Config.NodeNumber, nodeInfo().own); }

}  // namespace tv
