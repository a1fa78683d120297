#include "node/tvnode.h"

#include <iostream>

#include "common/config.h"
#include "common/errorlog.h"
#include "common/nodeinfo.h"
#include "isam/engine.h"
#include "node/batch.h"
#include "node/editor.h"
#include "node/manager.h"
#include "node/nodelist.h"
#include "node/options.h"
#include "node/report.h"
#include "node/shell.h"
#include "platform/dosfs.h"
#include "platform/kit/cmdproc.h"
#include "platform/kit/fastwrite.h"
#include "platform/kit/helpview.h"
#include "platform/runtime.h"
#include "platform/sigcleanup.h"
#include "platform/terminal.h"
#include "toolui/helpfile.h"
#include "toolui/desktop.h"

namespace tv::node {

namespace {

constexpr const char* kHelpName = "TVNODE.HLP";

void LoadConfiguration() {
    ConfigLoadResult r = ReadBoardConfig(ConfigProgram::Node, board().Config);
    if (!r.ok) FatalErrorBox(r.message, "");
    board().loaded = true;
}

// The engine's locks are what the record locks of NODEINFO.DAT go through: without them started
// for the configured network type a record would be changed unlocked.
void StartLocks() {
    const uint8_t type = board().Config.NetworkType;
    if (isam::BTInitIsam(type, isam::kBufferHeapLimited) == 0)
        FatalErrorBox("Error starting network type " + std::to_string(type) + ", Error: " +
                          std::to_string(isam::engine().IsamError),
                      "");
}

void OpenNodes() {
    switch (OpenNodeInfoForManager(manager().nodeCount)) {
        case NodeInfoOpen::Ok: break;
        case NodeInfoOpen::Missing: FatalMessage(kNodeInfoMissingNode);
        case NodeInfoOpen::Corrupt: FatalErrorBox(kNodeInfoCorrupt, "");
    }
}

void KitError(int code) { ReportAndStop("Internal error detected, Error: " + std::to_string(code)); }

// A modal loop that waits for a key no keyboard can give: the screens need a terminal.
void NoKeyboard() {
    toolui::RestoreStartScreen();
    EndTerminalScreen();
    FatalMessage("tvNODE needs a terminal for its screens");
}

void InstallHooks() {
    kit::KitHooks& h = kit::DefaultHooks();
    h.idle = NodeIdle;
    h.help = NodeHelp;
    h.error = KitError;
    h.noInput = NoKeyboard;
}

void RunScreens(const NodeOptions& o) {
    StartTerminalScreen();
    kit::SetMonoDisplay((o.mono && !o.colour) || !TerminalShowsColour());
    kit::SetMouseEnabled(!o.noMouse);
    toolui::SaveStartScreen(o.tallMode);
    kit::HiddenCursor();
    DrawDesktop();
    kit::ShowMouse();
    RunNodeList([](int node) { EditNode(node); });
    toolui::RestoreStartScreen();
    EndTerminalScreen();
}

void Finish() {
    CloseAutoNodes(manager().autonodes);
    CloseNodeInfo();
    toolui::RestoreStartScreen();
    screen().ShowCursor(true);
}

}  // namespace

void NodeHelp(int topic) {
    kit::HelpFile help;
    if (toolui::OpenHelpFile(help, kHelpName) != 0) {
        ShowErrorReport("Could not find help file tvNODE.HLP");
        return;
    }
    // Columns 5 to 75, 10 rows centred.
    const int rows = screen().Rows();
    kit::HelpWindow w;
    if (w.Init(5, rows / 2 - 4, 75, rows / 2 + 5, NodeColors()) != kit::kErrNone) {
        ShowErrorReport("Failed to open tvNODE help window");
        return;
    }
    w.SetIndexTitle(" Select topic to view");
    w.AddHeader(" Press F1 for topic index ", kit::HeaderEdge::BottomCentre);
    w.Show(help, topic == kit::kHelpIndex ? 1 : topic);
    w.Done();
}

int RunTvNode(const std::vector<std::string>& args) {
    // An ending signal (SIGTERM, SIGHUP, SIGINT, SIGQUIT) is only noted while the program runs:
    // the screens leave as with Esc and the end writes AUTONODE.DAT as at a normal end; then the
    // signal ends the program.
    EndingSignalsDeferred deferred;
    LoadConfiguration();
    StartLocks();
    SetFatalReport(NodeFatalReport);
    OpenNodes();
    OpenAutoNodes(manager().autonodes);
    InstallHooks();
    NodeOptions o = ParseNodeArgs(args);
    if (o.usage) {
        WriteNodeUsage(std::cout, o.invalid);
        Finish();
        return 0;
    }
    const bool batch = o.nodes.any() && o.actions != 0;
    if (batch) RunBatchPass(o, manager().nodeCount, std::cout);
    if (!batch || o.statusAfter) RunScreens(o);
    Finish();
    return 0;
}

}  // namespace tv::node
