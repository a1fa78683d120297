/*
 * Keeps the operator's status area in the bottom rows of the local screen and changes the node
 * flags it shows. The node record's WindowState chooses between no area, one row, two rows and an
 * 18-row caller panel. DrawStatusArea makes room for the area and has UpdateStatusLine fill it;
 * UpdateStatusLine in turn goes back to DrawStatusArea when the state differs from the one last
 * laid out. Flag changes go through ChangeNodeFlags, which works on the node file when it is open
 * and otherwise on the record in memory.
 */
#include "door/statusline.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/config.h"
#include "common/nodeinfo.h"
#include "door/macros.h"
#include "door/output.h"
#include "door/session.h"
#include "door/sessiontime.h"
#include "platform/memory.h"
#include "platform/screen.h"

namespace tv::door {

namespace {

constexpr uint8_t kAreaAttr = 0x17, kLabelAttr = 0x1B, kOnAttr = 0x1E, kOffAttr = 0x13;
constexpr int32_t kUserLockedOut = 0x0008;

// Changes this node's flags under the record's lock.
void ChangeNodeFlags(int32_t set, int32_t clear, int32_t toggle) {
    DoorSession& s = session();
    NodeInfoRec& own = s.OwnNode();
    const int node = board().Config.NodeNumber;
    const bool file = nodeInfo().file.IsOpen();
    // Reads the record again before changing it, so flags that another program has set since the
    // last read are not written over with old values.
    if (file) ReadNodeRec(node, own, true);
    // Set comes first, then clear, then toggle, so a bit named in both set and clear ends up off.
    // Flags 0101 with set 0010 and clear 0001 become 0110.
    own.Flags = ((int32_t(own.Flags) | set) & ~clear) ^ toggle;
    if (file) WriteNodeRec(node, own);
}

std::string Fit(std::string text, size_t width) {
    // Cuts or pads to exactly the width, so a short value also wipes out the end of a longer one
    // drawn there before.
    text.resize(width, ' ');
    return text;
}

std::string Right(const std::string& text, size_t width) {
    // Pads on the left, so 7 in three places becomes two spaces and 7; a text that is too long
    // loses its end.
    return text.size() >= width ? text.substr(0, width) : std::string(width - text.size(), ' ') + text;
}

void Put(int row, int col, const std::string& text, uint8_t attr) { screen().PutText(row, col, text, attr); }

std::string SpeedText() {
    DoorSession& s = session();
    return s.comm.port ? std::to_string(s.io.LineSpeed()) : std::string("Local");
}

std::string CallerName() {
    DoorSession& s = session();
    return s.TestFlags(kSessEventScript) ? std::string("Event Script") : s.user.UserName.str();
}

void ToggleFields(int row) {
    const struct { const char* word; int col; int32_t flag; } fields[] = {
        {"Key", 49, kNodeKeyboard}, {"Prn", 53, kNodePrinterLog}, {"Pag", 57, kNodeSysopPages},
        {"Bel", 61, kNodeSystemBell},     {"Cap", 65, kNodeCapture},
    };
    for (const auto& f : fields) Put(row, f.col, f.word, TestNodeFlags(f.flag) ? kOnAttr : kOffAttr);
    const struct { const char* word; int32_t flag; } next[] = {
        {"Sysop Next", kNodeSysopNext}, {"Local Next", kNodeLocalNext},
        {"DOS Next", kNodeDownNext},     {"Maint Next", kNodeMaintNext},
    };
    std::string mode(10, ' ');
    // The first mode in table order that is set wins, and only that one is shown.
    for (const auto& n : next)
        if (TestNodeFlags(n.flag)) {
            mode = Fit(n.word, 10);
            break;
        }
    // The memory figure uses the same ten columns, so it appears only while no mode is set and
    // diagnostics are on.
    if (mode == std::string(10, ' ') && session().diagnostics) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "m%zuk,s%dk", MemAvail() / 1024, 0);
        mode = Fit(buf, 10);
    }
    // Written even when blank, which removes a mode that has since been switched off.
    Put(row, 69, mode, kOnAttr);
}

// "Node", "Baud", "Time", "Sec" with their values and the toggle fields on `row`.
void NodeRow(int row, const std::string& node, const std::string& left) {
    const UsersRec& u = session().user;
    Put(row, 1, "Node", kLabelAttr);
    Put(row, 6, node, kAreaAttr);
    Put(row, 10, "Baud", kLabelAttr);
    Put(row, 15, Fit(SpeedText(), 6), kAreaAttr);
    Put(row, 23, "Time", kLabelAttr);
    Put(row, 28, left, kAreaAttr);
    Put(row, 34, "Sec", kLabelAttr);
    Put(row, 38, Fit(u.SecProfile.str(), 10), kAreaAttr);
    ToggleFields(row);
}

// The space after NO covers the last letter of an earlier YES.
void YesNo(int row, int col, bool on) { Put(row, col, on ? "YES" : "NO ", kAreaAttr); }

}  // namespace

// True only when all bits of the mask are set; a mask of 0 is therefore true.
bool TestNodeFlags(int32_t mask) { return (int32_t(session().OwnNode().Flags) & mask) == mask; }
void SetNodeFlags(int32_t mask) { ChangeNodeFlags(mask, 0, 0); }
void ClearNodeFlags(int32_t mask) { ChangeNodeFlags(0, mask, 0); }
void ToggleNodeFlags(int32_t mask) { ChangeNodeFlags(0, 0, mask); }

void ToggleNextMode(int32_t mode) {
    // These three modes exclude one another: choosing one clears the other two in the same write,
    // and choosing it again switches it off. kNodeMaintNext is not among them and keeps its value
    // when one of the three is chosen.
    const int32_t all = kNodeSysopNext | kNodeLocalNext | kNodeDownNext;
    if (TestNodeFlags(mode)) ChangeNodeFlags(0, mode, 0);
    else ChangeNodeFlags(mode, all & ~mode, 0);
}

bool TestSessionFlags(int32_t mask) { return session().TestFlags(mask); }
void SetSessionFlags(int32_t mask) { session().SetFlags(mask); }
void ClearSessionFlags(int32_t mask) { session().ClearFlags(mask); }
bool TestUserFlags(int32_t mask) { return (int32_t(session().user.UserFlags) & mask) == mask; }

int StatusAreaRows(uint8_t state) {
    switch (state) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 18;
    default: return 0;
    }
}

void DrawStatusArea() {
    DoorSession& s = session();
    Screen& out = screen();
    // Must be stored before UpdateStatusLine is called. With the old value still there, that
    // function would see a changed state and call back here without end.
    s.statusAreaState = s.OwnNode().WindowState;
    const bool tall = TestNodeFlags(kNodeEgaVga);
    // The screen mode is settled before the rows are counted, since the area's place is worked out
    // from Rows().
    if (tall != out.TallMode()) out.SetTallMode(tall);
    const int area = StatusAreaRows(s.OwnNode().WindowState);
    // Limits the caller's text to the rows above the area; on 25 rows, the 18-row panel leaves 7.
    SetVisibleRows(out.Rows() - area);
    // with the local display off the screen stays blank; the area is drawn when it comes on
    if (area > 0 && TestNodeFlags(kNodeScreenWrites))
        out.Fill(out.Rows() - area + 1, 1, area, out.Cols(), ' ', kAreaAttr);
    UpdateStatusLine();
    RedrawLocalScreen();
}

void UpdateStatusLine() {
    DoorSession& s = session();
    if (!TestNodeFlags(kNodeScreenWrites)) return;
    Screen& out = screen();
    const uint8_t state = s.OwnNode().WindowState;
    // another program (the node manager) changed the node's window state: room for the new area
    if (s.statusAreaState >= 0 && state != s.statusAreaState) return DrawStatusArea();
    const int area = StatusAreaRows(state);
    if (area == 0) return;
    // Rows count from 1: on a 25-row screen, the two-row area starts at 25 - 2 + 1 = 24.
    const int top = out.Rows() - area + 1, last = out.Rows();
    const UsersRec& u = s.user;
    const std::string node = Right(std::to_string(board().Config.NodeNumber), 3);
    const std::string left = Right(std::to_string(MinutesLeft()), 5);
    if (state == 1) {
        Put(last, 1, Fit(CallerName(), 20), kAreaAttr);
        Put(last, 21, node, kAreaAttr);
        // without labels the minutes stand left in their field, apart from the speed behind them
        Put(last, 25, Fit(std::to_string(MinutesLeft()), 5), kAreaAttr);
        Put(last, 30, Fit(SpeedText(), 6), kAreaAttr);
        Put(last, 37, Fit(u.SecProfile.str(), 10), kAreaAttr);
        ToggleFields(last);
    } else if (state == 2) {
        Put(top, 1, "Name", kLabelAttr);
        Put(top, 6, Fit(CallerName() + ", " + u.Location.str(), 42), kAreaAttr);
        Put(top, 54, "Age", kLabelAttr);
        Put(top, 58, Fit(AgeText(u.BirthDate), 3), kAreaAttr);
        Put(top, 62, "File", kLabelAttr);
        Put(top, 67, Fit(s.shownFile, 12), kAreaAttr);
        NodeRow(last, node, left);
    } else if (state == 3) {
        // the caller-information panel: a box with the status row above its last line
        const int box = top;
        out.Fill(box, 1, 1, out.Cols(), 0xCD, kAreaAttr);
        out.Fill(last, 1, 1, out.Cols(), 0xCD, kAreaAttr);
        // Values start in column 13 and are at most 30 wide, so they end by column 42, left of the
        // second group at 44. Name is held to 22, ending in column 34, because Age begins at 36 in
        // the same row.
        const struct { const char* label; std::string value; size_t width; } rows[] = {
            {"Name", u.UserName.str(), 22},      {"From", u.Location.str(), 30},
            {"City", u.City.str(), 30},          {"Phone", u.Phone.str(), 15},
            {"Data", u.DataPhone.str(), 15},     {"St/Zip", u.State.str() + "," + u.Zip.str(), 26},
            {"Alias", u.Alias.str(), 25},        {"Computer", u.Computer.str(), 15},
            {"Company", u.Company.str(), 30},    {"Address 1", u.Address1.str(), 30},
            {"Address 2", u.Address2.str(), 30}, {"Comment 1", u.Memo[0].str(), 30},
            {"Comment 2", u.Memo[1].str(), 30},  {"Conf", s.conference.Name.str(), 25},
        };
        // The bound must match the number of table entries. Entry i stands in row box + 1 + i, so
        // the last is in box + 14, clear of the status row at box + 16 and the closing line at box
        // + 17.
        for (int i = 0; i < 14; ++i) {
            Put(box + 1 + i, 2, rows[i].label, kLabelAttr);
            Put(box + 1 + i, 13, Fit(rows[i].value, rows[i].width), kAreaAttr);
        }
        Put(box + 1, 36, "Age", kLabelAttr);
        Put(box + 1, 40, Fit(AgeText(u.BirthDate), 3), kAreaAttr);
        const char* display[] = {"NONE", "ANSI", "RIP ", "AUTO"};
        const struct { const char* label; int row; int32_t flag; } flags[] = {
            {"Chat page", 6, 0x0002}, {"Hot key", 7, 0x0004}, {"Locked out", 8, kUserLockedOut},
            {"Never delete", 11, 0x0001},
        };
        Put(box + 1, 44, "File", kLabelAttr);
        Put(box + 1, 53, Fit(s.shownFile, 12), kAreaAttr);
        Put(box + 2, 44, "Acct bal", kLabelAttr);
        // The balances come from the same macro values that the door's display codes use, so both
        // show the same text.
        Put(box + 2, 53, Fit(MacroValue(int(DisplayCode::ACCBAL), 0, false), 10), kAreaAttr);
        Put(box + 3, 44, "Mail bal", kLabelAttr);
        Put(box + 3, 53, Fit(MacroValue(int(DisplayCode::NETBAL), 0, false), 10), kAreaAttr);
        Put(box + 4, 44, "Protocol", kLabelAttr);
        Put(box + 4, 53, Fit(ProtocolName(u.Protocol), 10), kAreaAttr);
        for (const auto& f : flags) {
            Put(box + f.row, 44, f.label, kLabelAttr);
            YesNo(box + f.row, 57, (int32_t(u.UserFlags) & f.flag) == f.flag);
        }
        Put(box + 9, 44, "Scrn display", kLabelAttr);
        // The limit keeps the index inside the four texts: a stored 5 is shown as AUTO.
        Put(box + 9, 57, display[std::min<int>(u.ScreenDisplay, 3)], kAreaAttr);
        Put(box + 12, 44, "Since", kLabelAttr);
        Put(box + 12, 53, Fit(DateToText(u.MemberSince), 10), kAreaAttr);
        Put(box + 13, 44, "Last on", kLabelAttr);
        Put(box + 13, 53, Fit(DateToText(u.LastOn.Day), 10), kAreaAttr);
        const struct { const char* label; int row; std::string value; } counts[] = {
            {"Dnlds", 8, std::to_string(u.Downloads)}, {"Uplds", 9, std::to_string(u.Uploads)},
            {"Calls", 10, std::to_string(u.Calls)},    {"Msgs", 11, std::to_string(u.MsgsLeft)},
            {"Exp", 12, DateToText(u.ExpiryDate)},     {"DOB", 13, DateToText(u.BirthDate)},
            {"Memo", 14, DateToText(u.MemoDate)},
        };
        for (const auto& c : counts) {
            Put(box + c.row, 64, c.label, kLabelAttr);
            Put(box + c.row, 70, Fit(c.value, 10), kAreaAttr);
        }
        NodeRow(last - 1, node, left);  // the status row above the box's last line
    }
    out.Flush();
}

int SetShellPrompt(const std::string& text, bool on) {
    static bool saved = false, hadOld = false;
    static std::string old;
    if (on) {
        // Only the first switch-on saves the old prompt. A second one without a switch-off between
        // them replaces the text but keeps the original for later.
        if (!saved) {
            const char* o = std::getenv("PROMPT");
            hadOld = o != nullptr;
            // Copied into a string of its own, because the pointer from getenv may no longer hold
            // after setenv.
            old = o ? o : "";
            saved = true;
        }
        return setenv("PROMPT", text.c_str(), 1) == 0 ? 0 : -7;
    }
    // Switching off with nothing saved is no error and leaves the environment alone.
    if (!saved) return 0;
    saved = false;
    // A variable that did not exist before is removed rather than set to an empty text. As above,
    // -7 reports that the environment could not be changed.
    return (hadOld ? setenv("PROMPT", old.c_str(), 1) : unsetenv("PROMPT")) == 0 ? 0 : -7;
}

void SetLocalDisplay(bool on) {
    DoorSession& s = session();
    s.local.displayOn = on;
    if (on) {
        // DrawStatusArea goes by the node's kNodeScreenWrites flag and not by displayOn, so the
        // area appears only if that flag is set as well.
        DrawStatusArea();
    } else {
        screen().Clear(0x07);
        screen().Flush();
    }
}

}  // namespace tv::door
