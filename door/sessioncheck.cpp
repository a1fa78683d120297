/*
 * Brings the running session into line with its node record, which CheckSession reads again while
 * the node information file is open. The checks run in a fixed order: time, security profile,
 * log-off request, local display, capture. A log-off returns at once, so the later steps are
 * skipped. Session flags remember what was already done, so repeated calls neither reopen the
 * capture file nor repeat the last-minute warning.
 */
#include "door/sessioncheck.h"

#include "common/config.h"
#include "common/nodeinfo.h"
#include "door/output.h"
#include "door/session.h"
#include "door/sessiontime.h"
#include "door/statusline.h"
#include "platform/dosfs.h"
#include "platform/screen.h"

namespace tv::door {

void CheckSession() {
    DoorSession& s = session();
    if (nodeInfo().file.IsOpen()) ReadNodeRec(board().Config.NodeNumber, s.OwnNode(), false);
    if (s.services.statusLine) s.services.statusLine();
    else UpdateStatusLine();
    // An end day of kNoDay means that no end is set, so it is ruled out before the times are
    // compared.
    if (!s.TestFlags(kSessNoTimeLimit) && s.time.end.Day != kNoDay && !StampBefore(NowStampOf(), s.time.end)) {
        WarnTimeLeft(3);
        LogOffCaller(2);
        return;
    }
    NodeInfoRec& node = s.OwnNode();
    SecLevelRec found{};
    // The lookup comes last, so it runs only when the names differ. It fills `found` rather than
    // the live profile, so an unknown name changes nothing and is looked up again at the next
    // check.
    if (node.Status == kNodeLoggedIn && node.Security.str() != s.user.SecProfile.str() && s.services.findProfile &&
        s.services.findProfile(node.Security.str(), found)) {
        s.user.SecProfile = node.Security.str();
        s.profile = found;
        if (s.services.notice) s.services.notice("Security profile changed to " + node.Security.str() + " via nodeinfo");
    }
    if (node.Flags & kNodeDropCaller) {
        LogOffCaller(4);
        return;
    }
    const bool display = node.Flags & kNodeScreenWrites;
    if (display != s.local.displayOn) SetLocalDisplay(display);
    ToggleCapture();
}

void ToggleCapture() {
    DoorSession& s = session();
    const bool wanted = s.OwnNode().Flags & kNodeCapture;
    if (wanted && !s.TestFlags(kSessCaptureOpen)) {
        const std::string name = board().Home + "CAPTURE." + std::to_string(board().Config.NodeNumber);
        // The flag is set only after a successful open, so a failed one is tried again at the next
        // check.
        if (OpenCaptureFile(name, dos::FileExists(name))) s.SetFlags(kSessCaptureOpen);
    } else if (!wanted && s.TestFlags(kSessCaptureOpen)) {
        CloseCaptureFile();
        s.ClearFlags(kSessCaptureOpen);
    }
}

void WarnTimeLeft(int kind) {
    DoorSession& s = session();
    DoorWriteLn();
    if ((kind == 0 || kind == 2) && s.TestFlags(kSessSysopChat)) RingBell();
    else DisplayPromptLn(17 + kind);
    RedrawLocalScreen();
}

void WarnLastMinute() {
    DoorSession& s = session();
    if (s.TestFlags(kSessLastMinute) || s.TestFlags(kSessNoTimeLimit) || s.time.end.Day == kNoDay) return;
    if (MinutesLeft() > 1) return;
    // Set before the warning is shown, so later calls return at the first test.
    s.SetFlags(kSessLastMinute);
    WarnTimeLeft(2);
}

}  // namespace tv::door
