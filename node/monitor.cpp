/*
 * Draws all node numbers in a grid and repaints the existing ones from their records until a key
 * or click ends it. The refresh is driven from the key reader: when the timer runs out, the reader
 * delivers a made-up key, which sends the main loop round for another pass.
 */
#include "node/monitor.h"

#include <memory>
#include <string>

#include "common/ticktimer.h"
#include "node/manager.h"
#include "node/names.h"
#include "node/report.h"
#include "node/shell.h"
#include "platform/kit/cmdproc.h"
#include "platform/kit/window.h"

namespace tv::node {

using namespace tv::kit;

namespace {

constexpr int kRefreshSecs = 15;
constexpr uint16_t kPassDue = 0xFFFF;  // no keyboard gives this key word

// The legend on the bottom edge: each symbol in its own colour.
class LegendHeader : public FrameHeader {
public:
    // The plain text gives the base class the legend's width for centring, 41 columns here. Draw
    // must advance by the same widths as Text, or the legend would sit off centre.
    LegendHeader() : FrameHeader(Text(), HeaderEdge::BottomCentre) {}
    void Draw(const Window& w) const override {
        int col, row;
        Position(w, col, row);
        const uint8_t text = w.Attr(&ColorSet::Frame);
        bool first = true;
        for (const Entry& e : kEntries) {
            if (!first) FastWrite("\xB3", row, col++, text);
            first = false;
            FastWrite(std::string(" ") + e.symbol + " ", row, col, ColorMono(e.attr, 0x70));
            col += 3;
            FastWrite(e.name, row, col, text);
            col += int(std::string(e.name).size());
        }
    }

private:
    struct Entry {
        char symbol;
        uint8_t attr;
        const char* name;
    };
    static constexpr Entry kEntries[5] = {
        {'-', 0x1F, "Down"}, {'+', 0x3F, "Up"}, {'*', 0x2F, "Online"}, {'=', 0x7F, "Event"}, {'!', 0x4F, "Maint"},
    };
    static std::string Text() {
        std::string s;
        for (const Entry& e : kEntries) s += std::string(s.empty() ? "" : "\xB3") + " " + e.symbol + " " + e.name;
        return s;
    }
};

}  // namespace

// Status decides first, so a logged-in node with maintenance next set still shows '*'. The flag
// matters only for the remaining statuses, and maintenance without it shows '-'.
MonitorSymbol MonitorSymbolOf(const NodeInfoRec& rec) {
    switch (rec.Status) {
        case kNodeUp: return {'+', 0x3F};
        case kNodeSigningOn: case kNodeLoggedIn: return {'*', 0x2F};
        case kNodeEvent: return {'=', 0x7F};
        default: break;
    }
    if (int32_t(rec.Flags) & kNodeMaintNext) return {'!', 0x4F};
    return {'-', 0x1F};
}

// Cells are five columns apart. Node 250 is in column group 14 at offset 12, so it lands on column
// 74, row windowTop + 13.
void MonitorCell(int node, int windowTop, int& col, int& row) {
    col = node / 17 * 5 + 4;
    row = windowTop + 1 + node % 17;
}

void RunMonitor(int nodeCount) {
    Screen& s = screen();
    // Centres the 17 rows and their frame: on 25 rows top is 4 and the inside runs from row 5 to
    // row 21, matching the 17 nodes a column of MonitorCell.
    const int top = (s.Rows() - 19) / 2 + 1;
    Window w;
    if (w.Init(4, top + 1, 77, top + 17, NodeColors(), wStandard | wHideCursor) != kErrNone)
        ReportAndStop("Could not allocate display window");
    w.SetTitle(" Monitoring Nodes 0-" + std::to_string(nodeCount - 1) + " ");
    w.AddHeader(std::make_unique<LegendHeader>());
    w.Draw();
    // Numbers from nodeCount upward are never repainted below, so they keep this dim look.
    for (int n = 0; n <= kMaxNode; ++n) {
        int col, row;
        MonitorCell(n, top, col, row);
        FastWrite("-" + NodeNumber3(n), row, col, ColorMono(0x17, 0x07));
    }

    TickTimerRec due{};
    CommandProcessor cp(DialogCommands());
    // The earlier reader is captured before being replaced and still gets its turn when no pass is
    // due. Waiting input goes ahead of the refresh.
    cp.hooks.keyReader = [&, then = cp.hooks.keyReader](uint16_t& key) {
        if (keyboard().CanDeliver() && !EventWaiting() && TimerExpired(due)) {
            key = kPassDue;
            return true;
        }
        return then && then(key);
    };
    for (;;) {
        for (int n = 0; n < nodeCount; ++n) {
            NodeInfoRec rec{};
            ReadNodeForScreen(n, rec);
            MonitorSymbol sym = MonitorSymbolOf(rec);
            int col, row;
            MonitorCell(n, top, col, row);
            FastWrite(std::string(1, sym.ch) + NodeNumber3(n), row, col, ColorMono(sym.attr, 0x70));
        }
        // The count comes from the master record's marks, not from the symbols just drawn, so the
        // two can differ.
        ReadNodeInfoMaster(false);
        ShowKeyHelp("[ESC] Normal view   [" + std::to_string(ActiveCount(nodeInfo().master)) + "] Active nodes ");
        StartTimerSecs(due, kRefreshSecs);
        uint16_t key;
        // F1 stays in this inner loop without restarting the timer, so a pass that fell due while
        // help was open comes right after it closes.
        do {
            key = cp.GetRawKeyOrButton();  // a click leaves too
            if (key == KeyF(1) && cp.hooks.help) cp.hooks.help(kHelpMonitor);
        } while (key == KeyF(1));
        if (key != kPassDue) break;
    }
    w.Done();
}

}  // namespace tv::node
