// doorrun [FILE]: a door session on the BBS home of TVHOME. The caller on the configured port
// (TVCOM1: stdio, pty, tty:..., fd:...) is asked for ANSI and RIP, shown display file FILE (WELCOME
// unless given) of the main board in his terminal's variant, asked to press Enter and logged off.
// A configuration without a port gives a local session.
#include <cstdio>
#include <string>

#include "common/config.h"
#include "common/nodeinfo.h"
#include "common/users.h"
#include "door/displayfile.h"
#include "door/input.h"
#include "door/iotable.h"
#include "door/output.h"
#include "door/portregistry.h"
#include "door/session.h"
#include "door/sessionstart.h"
#include "door/sessiontime.h"
#include "door/statusline.h"
#include "isam/engine.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/serial/machine.h"
#include "platform/terminal.h"

using namespace tv;
using namespace tv::door;

int main(int argc, char** argv) {
    rt::InstallRuntime();
    const std::string file = argc > 1 ? argv[1] : "WELCOME";
    if (LoadBoardConfig(ConfigProgram::Uti) != 0) return 1;
    isam::IsamUnitInit();
    InstallPortLayers();
    OpenNodeInfo();
    const bool terminal = StdoutIsTty() && serial::ComSetting(0) != "stdio" && StartTerminalScreen();

    DoorSession& s = session();
    OpenLocalConsole();
    InitNodeId();
    InitCommIO();
    if (!s.comm.port) s.SetFlags(kSessLocalOnline);
    OpenSessionFiles(false, false);
    UsersRec user{};
    s.files.users->GetRec(1, &user);
    if (isam::engine().IsamSucceeded) s.user = user;
    s.loaded = true;
    s.time.start = NowStampOf();
    s.time.end = StampPlus(s.time.start, 60 * 60);
    s.input.timeoutSwitch = true;
    if (ReadOwnNodeRec(false)) s.ownNode = nullptr;
    s.io.AskAnsi();
    s.io.DetectRip();
    // the start-up's part: colours only for a caller whose terminal shows them
    if (!s.AnsiCaller() || s.user.ScreenDisplay == 0) s.codeMode = CodeMode::NoColors;
    DrawStatusArea();

    if (!DisplaySysopFile(file)) DoorWriteLn("There is no display file " + file + ".");
    WaitForEnter();
    LogOffCaller(1);

    CloseSessionFiles(true);
    CloseCommPort();
    CloseNodeInfo();
    if (terminal) EndTerminalScreen();
    return 0;
}
