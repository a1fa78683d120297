/*
 * Shows the nodes as a pick list and turns keys, clicks and a timer into commands on it.
 * RunNodeList builds the frame, the list and the hot spots, then loops: Process waits for a
 * command, the switch carries it out and the next pass shows the list again. The timed refresh
 * enters as an F7 key from RefreshKeyReader and so takes the same path as a typed one. Rows
 * combine the node's record, read when the row is drawn, with the active marks of the master
 * record held in memory, which has to be read again for new marks to show.
 */
#include "node/nodelist.h"

#include "common/errorlog.h"
#include "node/manager.h"
#include "node/names.h"
#include "node/monitor.h"
#include "node/report.h"
#include "node/shell.h"
#include "platform/kit/picklist.h"
#include "toolui/boxes.h"
#include "toolui/desktop.h"

namespace tv::node {

using namespace tv::kit;

const char* const kNodeListHeadings = " Act   # Current Caller           Node Status    AutoNode Settings";

namespace {

// Columns 5 to 75 inclusive. The longest row needs 70: 9 for mark and number, 25 caller, 15
// status, 12 "Autonode Set" and 9 " - In Use".
constexpr int kRowWidth = 71;

// The list's frame: the title, the headings above the rows and the hot spots on the bottom edge.
class NodeListFrame : public Window {
public:
    // Fills the two rows above the list: the frame's inside starts at top + 1 and the list at top
    // + 3, so the list does not draw over them.
    void DrawContents() override {
        WriteAt(1, 1, Fit(kNodeListHeadings, size_t(Width())), Attr(&ColorSet::Title));
        WriteAt(2, 1, std::string(size_t(Width()), '-'), Attr(&ColorSet::Frame));
    }
};

// A label on the bottom edge and the command a click on it gives, the same one its function key is
// bound to.
struct HotSpot {
    const char* text;
    HeaderEdge edge;
    int dx;
    uint8_t cmd;
};

// The visible length of a colour header's text (its switch characters take no cell).
int VisibleLength(const std::string& s) {
    int n = 0;
    // Character 1 switches the colour. The F3 label has 15 characters, two of them switches, so 13
    // cells are visible.
    for (char c : s) n += c != 1;
    return n;
}

}  // namespace

std::string NodeListRow(int node, const NodeInfoRec& rec, bool active, uint8_t autonode) {
    std::string row = active ? " (\x07) " : " ( ) ";
    row += NodeNumber3(node) + " ";
    std::string caller;
    // A name left in the record of a node that is not logged in is not shown.
    if (rec.Status == kNodeLoggedIn) caller = rec.CallerName.str();
    else if (rec.Status == kNodeUp) caller = "* Waiting For Calls *";
    row += Fit(caller, 25);
    row += Fit(StatusName(rec.Status), 15);
    // Node 0 ends after the status whatever its autonode byte holds. For the others the 12 blanks
    // keep " - In Use" in its column when the first text is absent.
    if (node >= 1) {
        row += (autonode & kAutoNodeUse) ? "Autonode Set" : std::string(12, ' ');
        if (autonode & kAutoNodeInUse) row += " - In Use";
    }
    return row;
}

std::string NodeListKeyHelp(int activeCount) {
    return "[ESC] Exit  [ENTER] Edit node  [" + std::to_string(activeCount) + "] Active nodes ";
}

bool AdjustActiveMarks(int nodeCount) {
    NodeStatusWindow w;
    w.Open(" tvNODE ", " Adjusting all active and down nodes... ");
    NodeInfoState& ni = nodeInfo();
    for (int n = 0; n < nodeCount; ++n) {
        NodeInfoRec rec{};
        // The master is read again under lock for each node, after the node's own record. Marks
        // that other nodes have set since the last pass are thus kept instead of being overwritten
        // from an old copy.
        if (!ReadNodeRec(n, rec, false) || !ReadNodeInfoMaster(true)) return false;
        // Statuses other than these two count as active, even one beyond the named list.
        const bool idle = rec.Status == kNodeDown || rec.Status == kNodeMaintenance;
        const bool marked = NodeMarked(ni.master, n);
        if (marked && idle) SetNodeMark(ni.master, n, false);
        else if (!marked && !idle) SetNodeMark(ni.master, n, true);
        // Written on each pass, whether the mark changed or not.
        if (!WriteNodeInfoMaster()) return false;
    }
    return ReadNodeInfoMaster(false);
}

void StartRefresh(int seconds) { StartTimerSecs(manager().refresh, seconds); }

bool RefreshKeyReader(uint16_t& key) {
    NodeManager& m = manager();
    // Without anything that could ever deliver a key the list is not being watched: no refresh,
    // so a run without input ends instead of redrawing for ever.
    if (!m.listActive || !keyboard().CanDeliver() || EventWaiting() || !TimerExpired(m.refresh)) return false;
    // Restarted when the key is handed out, not when the time ran out: a refresh delivered 0.1
    // seconds late moves the next one by 0.1 seconds too.
    StartRefresh(15);
    // Relies on F7 being bound to kCmdRedraw in RunNodeList's key table.
    key = KeyF(7);
    return true;
}

void RunNodeList(const std::function<void(int node)>& editNode) {
    NodeManager& m = manager();
    KeyTable keys;
    keys.Bind({KeyF(3)}, kCmdMonitor);
    keys.Bind({KeyF(5)}, kCmdAdjust);
    keys.Bind({KeyF(7)}, kCmdRedraw);
    keys.Bind({KeyF(10)}, kCmdDone);

    int top = 0, bottom = 0;
    // Ten nodes give top 7 and bottom 20: headings on rows 8 and 9, nodes on rows 10 to 19.
    PlaceWindow(m.nodeCount + 3, true, top, bottom);
    NodeListFrame frame;
    PickList list(PickCommands(), &keys);
    if (frame.Init(5, top + 1, 75, bottom - 1, NodeColors(), wStandard | wHideCursor) != kErrNone ||
        list.Init(5, top + 3, 75, bottom - 1, NodeColors(), wClear | wHideCursor, kRowWidth, uint32_t(m.nodeCount),
                  [&](uint32_t item) {
                      // Items count from 1 and nodes from 0, so item 1 is node 0; Enter makes the
                      // same step back below.
                      int node = int(item) - 1;
                      NodeInfoRec rec{};
                      ReadNodeForScreen(node, rec);
                      return NodeListRow(node, rec, NodeMarked(nodeInfo().master, node), m.autonodes.ValueOf(node));
                  }) != kErrNone) {
        toolui::RestoreStartScreen();
        FatalErrorBox("Could not allocate pick window", "");
    }
    frame.SetTitle(" Active Node List ");
    const HotSpot spots[] = {
        {"\x01 F3\x01 View All ", HeaderEdge::BottomLeft, 2, kCmdMonitor},
        {"\x01 F5\x01 Adjust Nodes ", HeaderEdge::BottomCentre, 0, kCmdAdjust},
        {"\x01 F10\x01 Done ", HeaderEdge::BottomRight, -12, kCmdDone},
    };
    for (const HotSpot& h : spots) {
        // The header is added first because its position on the edge is needed for the click zone,
        // which covers just the visible text.
        int n = toolui::AddColorHeader(frame, h.text, h.edge, h.dx, 0, toolui::HighlightHeader());
        int col = 0, row = 0;
        frame.Header(n)->Position(frame, col, row);
        list.Processor().AddClickZone(col, row, col + VisibleLength(h.text) - 1, row, h.cmd);
    }
    list.SetHelpTopic(kHelpList);
    // The refresh comes first; a key reader the program had goes on working behind it.
    list.Processor().hooks.keyReader = [then = list.Processor().hooks.keyReader](uint16_t& key) {
        // The earlier reader may be empty, so it is tested before it is called.
        return RefreshKeyReader(key) || (then && then(key));
    };

    frame.Draw();
    // The key help counts the marks in this copy, so it is read before the loop first shows them.
    ReadNodeInfoMaster(false);
    StartRefresh(3);
    for (;;) {
        ShowKeyHelp(NodeListKeyHelp(ActiveCount(nodeInfo().master)));
        // True just around Process, so that a timer running out under the monitor or the node
        // editor feeds no F7 to them. It stays expired and brings the redraw once the list waits
        // again.
        m.listActive = true;
        uint16_t cmd = list.Process();
        m.listActive = false;
        switch (cmd) {
            case ccSelect: editNode(int(list.Choice()) - 1); break;
            case kCmdMonitor: RunMonitor(m.nodeCount); break;
            case kCmdAdjust:
                if (!AdjustActiveMarks(m.nodeCount)) return;
                break;
            case kCmdRedraw:
                ReadNodeInfoMaster(false);  // the marks too are as the nodes have set them now
                break;
            case ccError: ReportAndStop("Internal error detected, Error: " + std::to_string(list.TakeError()));
            case ccQuit: case ccAbort: case kCmdDone:
                // The list lies inside the frame and is closed first.
                list.Done();
                frame.Done();
                return;
            default: break;
        }
    }
}

}  // namespace tv::node
