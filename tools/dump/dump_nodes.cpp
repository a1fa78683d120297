// tvdump nodes <file>: NODEINFO.DAT, the master record and every node record that is not fresh.
#include <cstring>
#include <string>

#include "common/nodeinfo.h"
#include "platform/clock.h"
#include "tools/dump/dump.h"

namespace tv::dump {

namespace {

std::string StampText(const Stamp& s) {
    // 0xFFFF stands for no date, so it is tested before the day number is converted.
    if (s.Day == 0xFFFF) return "none";
    int y = 0, m = 0, d = 0;
    DateOfDayNumber(s.Day, y, m, d);
    int32_t t = s.Seconds;
    char buf[40];
    // Hours are not wrapped at 24: 3661 seconds give 01:01:01, and 90000 would show as 25:00:00.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, int(t / 3600), int(t / 60 % 60),
                  int(t % 60));
    return buf;
}

// All three conditions must hold. A node that is down but has had a caller has another name in
// LastCaller and is still printed. The text must match exactly what the record was initialised
// with.
bool IsFresh(const NodeInfoRec& n) {
    return n.Status == kNodeDown && n.CallerName.empty() && n.LastCaller == "Initialized";
}

void PrintMaster(const NodeInfoMasterRec& m, std::ostream& out) {
    FieldPrinter p(out);
    p.Str("Version", m.Version);
    std::string active;
    // One bit per node, lowest bit first: node 10 is bit 2 of byte 1, tested with mask 4. Node 0
    // and kMaxNode are both included, so the array needs at least kMaxNode / 8 + 1 bytes.
    for (int n = 0; n <= kMaxNode; ++n)
        if (m.ActiveNodes[n / 8] & (1 << (n % 8))) active += (active.empty() ? "" : " ") + std::to_string(n);
    p.Line("ActiveNodes", active.empty() ? "(none)" : active);
    p.Num("TotalCalls", m.TotalCalls);
    p.Num("TotalUsers", m.TotalUsers);
    p.Num("TotalFiles", m.TotalFiles);
    p.Num("TotalMessages", m.TotalMessages);
    p.Line("Created", StampText(m.Created));
    p.Num("HighUserNumber", m.HighUserNumber);
    p.Num("ChatUsers", m.ChatUsers);
}

void PrintNode(const NodeInfoRec& n, std::ostream& out) {
    // Indented by 4 to sit below the "  node N:" heading that DumpNodes writes before each call.
    FieldPrinter p(out, 4);
    p.Str("Security", n.Security);
    p.Num("Status", n.Status);
    p.Num("Activity", n.Activity);
    p.Num("WindowState", n.WindowState);
    p.Str("CallerName", n.CallerName);
    p.Str("CallerLocation", n.CallerLocation);
    p.Str("LastCaller", n.LastCaller);
    p.Num("UserNumber", n.UserNumber);
    p.Num("ConnectSpeed", n.ConnectSpeed);
    p.Line("TimeCalled", StampText(n.TimeCalled));
    p.Line("LastLogOff", StampText(n.LastLogOff));
    p.Num("NodePages", n.NodePages);
    p.Hex("Flags", uint32_t(int32_t(n.Flags)));
    p.Str("ActivityText", n.ActivityText);
    p.Num("TotalCalls", n.TotalCalls);
}

int DumpNodes(const std::vector<std::string>& args, std::ostream& out) {
    if (args.size() != 1) {
        out << "usage: tvdump nodes <file>\n";
        return 2;
    }
    std::string data;
    if (!LoadFile(args[0], data, out)) return 1;
    // The division drops an incomplete record at the end, so each index below `records` has its
    // full kNodeInfoRecSize bytes in the buffer.
    size_t records = data.size() / kNodeInfoRecSize;
    out << args[0] << ": " << records << " records of " << kNodeInfoRecSize << " bytes\n";
    // Without one whole record there is no master to copy; the line above has already shown the
    // count of 0.
    if (records == 0) return 1;
    NodeInfoMasterRec m;
    std::memcpy(&m, data.data(), sizeof m);
    out << "master:\n";
    PrintMaster(m, out);
    size_t fresh = 0;
    // Record 0 is the master, so node records start at 1 and the node number is one less: record 1
    // is node 0.
    for (size_t r = 1; r < records; ++r) {
        NodeInfoRec n;
        std::memcpy(&n, data.data() + r * kNodeInfoRecSize, sizeof n);
        if (IsFresh(n)) {
            ++fresh;
            continue;
        }
        out << "  node " << r - 1 << ":\n";
        PrintNode(n, out);
    }
    // Accounts for the gaps in the listing: the master, the nodes shown and this count add up to
    // the number of records in the first line.
    out << "  " << fresh << " fresh node records not shown\n";
    return 0;
}

DumpRegistration reg{{"nodes", "nodes <file>", "NODEINFO.DAT", DumpNodes}};

}  // namespace

}  // namespace tv::dump
