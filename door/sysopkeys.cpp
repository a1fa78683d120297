/*
 * Turns scan codes from the local keyboard into actions on the running session. Once
 * InstallSysopKeys has hooked it into the session's services, SysopKeyDispatch filters the code,
 * holds off nested keys through a flag in the session, and runs the security check. Only then does
 * Dispatch act, and its result tells the polling wait whether to go on or end.
 */
#include "door/sysopkeys.h"

#include <string>

#include "common/config.h"
#include "common/nodeinfo.h"
#include "door/displayfile.h"
#include "door/output.h"
#include "door/session.h"
#include "door/sessioncheck.h"
#include "door/sessiontime.h"
#include "door/statusline.h"
#include "platform/screen.h"
#include "platform/sigcleanup.h"

namespace tv::door {

namespace {

// One press moves the session's end by 300 seconds, five minutes, later or earlier.
constexpr int32_t kExtraSeconds = 300;
constexpr int32_t kUserLockedOut = 0x0008;
constexpr size_t kPasswordMax = 15;
constexpr uint8_t kCheckAttr = 0x1F;

void Redraw() {
    // A status line routine set in the session's services takes the place of the built-in one.
    if (session().services.statusLine) session().services.statusLine();
    else UpdateStatusLine();
}

// A key of the sysop's keyboard; 0 when none can come or the program is asked to end.
uint16_t SysopKey() {
    while (!keyboard().KeyPressed()) {
        // Tested only while no key is waiting, so a key already pending is still returned; without
        // this exit the loop could wait forever.
        if (!keyboard().CanDeliver() || EndingSignal()) return 0;
        IdleSlice();
    }
    return keyboard().ReadKey();
}

// Cases that break fall to the redraw at the end and give kSysopGoOn; cases that return skip that
// redraw.
int Dispatch(uint8_t scan) {
    DoorSession& s = session();
    switch (scan) {
    case 17:
        ToggleNodeFlags(kNodeScreenWrites);
        SetLocalDisplay(TestNodeFlags(kNodeScreenWrites));
        return kSysopGoOn;
    case 22:
        if (s.TestFlags(kSessSysopChat)) return kSysopGoOn;
        {
            NodeInfoRec& own = s.OwnNode();
            const bool file = nodeInfo().file.IsOpen();
            // With the node file open, the record is read before the change and written after it,
            // so the step starts from what the file holds; otherwise only the session's copy
            // changes.
            if (file) ReadNodeRec(board().Config.NodeNumber, own, true);
            // Steps 0, 1, 2, 3 and back to 0.
            own.WindowState = uint8_t((own.WindowState + 1) % 4);
            if (file) WriteNodeRec(board().Config.NodeNumber, own);
        }
        DrawStatusArea();
        ResetPageCounter();
        return kSysopGoOn;
    case 31:
    case 59: ToggleNextMode(kNodeSysopNext); break;
    case 32:
        if (s.services.sysopService) s.services.sysopService("");
        return s.io.CarrierDetect() ? kSysopEndWait : kSysopGoOn;
    case 38: ToggleNextMode(kNodeLocalNext); break;
    case 45:
    case 68: ToggleNextMode(kNodeDownNext); break;
    case 46:
        ToggleNodeFlags(kNodeCapture);
        ToggleCapture();
        break;
    case 47:
        if (s.TestFlags(kSessSysopChat)) return kSysopGoOn;
        ToggleNodeFlags(kNodeEgaVga);
        DrawStatusArea();
        return kSysopGoOn;
    case 60: ToggleNodeFlags(kNodeKeyboard); break;
    case 61: ToggleNodeFlags(kNodePrinterLog); break;
    case 62: ToggleNodeFlags(kNodeSysopPages); break;
    case 63: ToggleNodeFlags(kNodeSystemBell); break;
    case 64:
        if (s.TestFlags(kSessLocalOnline)) return kSysopGoOn;
        DisplaySysopFile("BEGCHAT");
        if (s.services.sysopChat) s.services.sysopChat();
        // Prompt 1437 stands in when the ENDCHAT file could not be displayed.
        if (!DisplaySysopFile("ENDCHAT")) DisplayPromptLn(1437);
        return kSysopEndWait;
    case 65: s.time.end = StampPlus(s.time.end, kExtraSeconds); break;
    case 66: s.time.end = StampPlus(s.time.end, -kExtraSeconds); break;
    case 67:
        if (s.OwnNode().Status != kNodeSigningOn && s.services.securityChange) s.services.securityChange();
        break;
    case 129:
        DisplaySysopFile("ALT0");
        s.user.UserFlags = int32_t(s.user.UserFlags) | kUserLockedOut;
        break;
    case 130: LogOffCaller(4); break;
    default:
        // Scan code 120 gives ALT1 and 128 gives ALT9; 129 has its own case above for ALT0.
        if (scan >= 120 && scan <= 128) {
            if (!DisplaySysopFile("ALT" + std::to_string(scan - 119))) return kSysopEndWait;
        }
        break;
    }
    Redraw();
    return kSysopGoOn;
}

}  // namespace

// Keep this in step with the cases in Dispatch: a code refused here never reaches them.
bool IsSysopKeyScan(uint8_t scan) {
    return scan == 17 || scan == 22 || scan == 31 || scan == 32 || scan == 38 || (scan >= 45 && scan <= 47) ||
           (scan >= 59 && scan <= 68) || (scan >= 120 && scan <= 130);
}

int SysopKeyDispatch(uint8_t scan) {
    DoorSession& s = session();
    // A key arriving while another is being handled gets kSysopNothing, so neither the password
    // box nor an action can nest.
    if (!IsSysopKeyScan(scan) || s.input.inSysopKey) return kSysopNothing;
    s.input.inSysopKey = true;
    int result = kSysopNothing;
    if (SysopSecurityCheck()) result = Dispatch(scan);
    // A return added between setting and clearing this flag would leave every later key ignored.
    s.input.inSysopKey = false;
    return result;
}

bool SysopSecurityCheck() {
    const BoardConfigRec& cfg = board().Config;
    if (cfg.SysopCheckMode == 0) return true;
    if (cfg.SysopCheckMode == 2) return false;
    Screen& out = screen();
    const int left = 26, top = 11, right = 55, bottom = 15;
    const std::vector<Cell> saved = out.Save(top, left, bottom - top + 1, right - left + 1);
    out.Fill(top, left, bottom - top + 1, right - left + 1, ' ', kCheckAttr);
    out.Fill(top, left, 1, right - left + 1, 0xCD, kCheckAttr);
    out.Fill(bottom, left, 1, right - left + 1, 0xCD, kCheckAttr);
    const std::string title = " Security Check ";
    // The box is 30 columns wide and the title 16, so it starts (30 - 16) / 2 = 7 columns in, at
    // column 33.
    out.PutText(top, left + (right - left + 1 - int(title.size())) / 2, title, kCheckAttr);
    out.PutText(top + 2, left + 2, "Password : ", kCheckAttr);
    out.GotoXY(left + 13, top + 2);
    out.Flush();
    std::string typed;
    bool escaped = false;
    for (;;) {
        const uint16_t key = SysopKey();
        const uint8_t ch = uint8_t(key);
        // Key 0 means no more input can come, so it refuses just as Esc does instead of looping
        // on.
        if (key == 0 || ch == 27) {
            escaped = true;
            break;
        }
        if (ch == 13) break;
        if (ch == 8) {
            if (!typed.empty()) typed.pop_back();
        } else if (ch >= 32 && typed.size() < kPasswordMax) {
            typed += char(ch);
        }
    }
    out.Restore(top, left, bottom - top + 1, right - left + 1, saved);
    out.Flush();
    if (escaped) return false;
    const DoorServices& sv = session().services;
    // Only the typed text is transformed, so with such a service set the configured password must
    // already be in transformed form.
    const std::string compared = sv.passwordTransform ? sv.passwordTransform(typed) : typed;
    // An empty result never passes, even when the configured password is empty too.
    return !compared.empty() && compared == cfg.SysopPassword.str();
}

void InstallSysopKeys() { session().services.sysopKey = SysopKeyDispatch; }

}  // namespace tv::door
