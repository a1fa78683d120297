/*
 * Plays a document through the door's local screen, pausing as pages fill, and supplies made-up
 * values for the @-codes in it. ShowPreview converts and writes line after line, while three hooks
 * on the door session call back into this code for code values, finished lines and screen clears.
 * The hooks and the main loop share g_run, which starts afresh with each preview. The values come
 * from one sample record, which the two fillings and the menu change and SampleCodeValue reads,
 * together with the board configuration and the draw context.
 */
#include "draw/preview.h"

#include <algorithm>

#include "common/config.h"
#include "draw/context.h"
#include "draw/saver.h"
#include "door/displaycodes.h"
#include "door/localscreen.h"
#include "door/outputbuffer.h"
#include "door/session.h"
#include "platform/clock.h"
#include "platform/country.h"
#include "platform/kit/cmdproc.h"
#include "platform/kit/dates.h"
#include "platform/kit/fastwrite.h"
#include "platform/kit/picklist.h"
#include "platform/runtime.h"
#include "platform/speaker.h"
#include "toolui/drawdialogs.h"
#include "toolui/promptpreview.h"

namespace tv::draw {

using door::DisplayCode;
using namespace tv::kit;

namespace {

constexpr uint32_t kScrollBackBytes = door::kVirtualRows * door::kScrollRowBytes;
constexpr int32_t kMaxLong = 2147483647;
constexpr int32_t kMaxInt = 32767;

// Indexed by protocol number. ProtocolName reads entries 1 to 9 from here and returns "All" itself
// for 0.
const char* const kProtocolNames[] = {"All", "Xmodem", "Xmodem CRC", "Ymodem", "Ymodem G", "Xmodem-1K",
                                      "Xmodem-1K G", "Kermit", "Zmodem", "Ascii"};

// The state of one preview run.
struct PreviewRun {
    // Lines left before the next pause. ResetPage puts the real page size here before the first
    // line is written.
    int pageCounter = 24;
    // Set by N at the pause or by @NOPAUSE@, and holds until the end of the run.
    bool noPause = false;
    // Decides both whether the prompt names Stop and whether S is accepted, so the two agree.
    bool stopOffered = true;
    bool aborted = false;
    bool lineEnd = false;   // the line break that ends a document line is being written
    bool pageFull = false;  // the page is full at a line's end: the pause comes before the next line
};
PreviewRun g_run;

// One row is kept free for the pause prompt: a 25-row screen gives pages of 24 lines.
int PageRows() { return screen().Rows() - 1; }
// Also serves as the session's clear hook. It must drop pageFull along with the counter, or a page
// that was just cleared would begin with a pause.
void ResetPage() {
    g_run.pageCounter = PageRows();
    g_run.pageFull = false;
}

// A mask that pads with blanks would leave one in front: April 7 under MM/DD/YY comes out as "4/
// 7/91", with only the outer blank removed.
std::string Date(int32_t day) { return toolui::TrimControls(FormatDate(board().Config.DateMask.str(), day)); }
std::string Time(int32_t secs) { return toolui::TrimControls(FormatTime(board().Config.TimeMask.str(), secs)); }
std::string Stamp(int32_t day, int32_t secs) { return Date(day) + " " + Time(secs); }
int32_t Today() { return clock().DayNumber(); }
int32_t NowSecs() { return int32_t(clock().MsOfDay() / 1000); }

// The first letter and every letter after a "." or blank upper case, the others lower case.
std::string Capitalised(const std::string& s) {
    std::string out = s;
    bool up = true;
    for (char& c : out) {
        c = char(up ? tv::dos::AsciiUpper(uint8_t(c)) : tv::dos::AsciiLower(uint8_t(c)));
        // Decides for the next character, so "TEST.USER" becomes "Test.User".
        up = c == '.' || c == ' ';
    }
    return out;
}

std::string ProtocolName(int n) {
    const BoardConfigRec& cfg = board().Config;
    if (n >= 1 && n <= 9) return kProtocolNames[n];
    // Numbers 10 to 19 are the external protocols in slots 0 to 9. A slot whose key is blank or
    // zero counts as not set up and falls through to "All".
    if (n >= 10 && n <= 19) {
        const int ext = n - 10;
        if (cfg.ExtProtocolKeys[ext] != ' ' && cfg.ExtProtocolKeys[ext] != 0) return cfg.ExtProtocolNames[ext].str();
    }
    return "All";
}

// Waits for a key through the kit (a test's empty queue ends in its no-input handler).
uint16_t WaitKey() {
    static const KeyTable none;
    CommandProcessor cp(none);
    return cp.GetRawKey();
}

// Writes text with ^A and ^B switching between plain 0Eh, 0Fh and 0Ch, straight to the screen;
// the number of cells written.
int WritePrompt(const std::string& text, int row, int col) {
    uint8_t attr = 0x0E;
    bool a = false, b = false;
    int n = 0;
    for (char c : text) {
        if (c == 1 || c == 2) {
            (c == 1 ? a : b) = !(c == 1 ? a : b);
            // ^B wins when both switches are on.
            attr = b ? 0x0C : a ? 0x0F : 0x0E;
            continue;
        }
        // Only visible characters advance n, so the result is the width on screen, which Pause
        // needs to place the cursor and to wipe the prompt.
        FastWrite(std::string(1, c), row, col + n++, ColorMono(attr, 0x07));
    }
    return n;
}

// Asks at the current output position and returns with the prompt wiped and the cursor back there.
// The answer is left in g_run: a new page, no more pauses, or the end of the run.
void Pause() {
    g_run.pageFull = false;
    // Buffered text has to reach the screen before the cursor position is read, or the prompt
    // would land in the wrong place.
    door::FlushOutputBuffer();
    door::RedrawLocalScreen();
    const door::CursorState at = door::GetCursorState();
    // The door counts rows and columns from 0, the screen from 1.
    const int row = at.row + 1, col = at.col + 1;
    const std::string text = PausePromptText(g_run.stopOffered);
    const int len = WritePrompt(text, row, col);
    // The prompt ends in "[C]", so its last cell is col + len - 1 and the C is one before that:
    // with 42 cells from column 1, column 41.
    screen().GotoXY(col + len - 2, row);  // on the C of "[C]"
    for (;;) {
        const uint16_t key = WaitKey();
        const int ch = tv::dos::AsciiUpper(key & 0xFF);
        if (ch == 13 || ch == 'C') {
            ResetPage();
            break;
        }
        // The page is not restarted here, since AfterLine stops counting once noPause is set.
        if (ch == 'N') {
            g_run.noPause = true;
            break;
        }
        // Esc stops even when Stop is not offered. Any key not handled in this loop is ignored and
        // the prompt stays.
        if (ch == 27 || (ch == 'S' && g_run.stopOffered)) {
            g_run.aborted = true;
            // The aborted flag ends the loop in ShowPreview, and this one stops the session's
            // output; ShowPreview clears it again at the end.
            door::session().outputStopped = true;
            break;
        }
    }
    FastFill(len, ' ', row, col, 0x07);
    screen().GotoXY(col, row);
}

// The line hook: counts the page down after every line the caller sees.
void AfterLine() {
    door::DoorSession& s = door::session();
    if (s.tracker.skipLineCount) {
        s.tracker.skipLineCount = false;  // the end of a RIP command line
        return;
    }
    if (g_run.aborted || g_run.noPause || g_run.pageCounter < 0) return;
    // On a 24-line page the 24th line brings the counter to 0.
    if (--g_run.pageCounter > 0) return;
    // Putting the pause off lets a document that exactly fills the page go straight to the closing
    // prompt. A line break in the middle of a document line pauses at once, because more output is
    // sure to follow.
    if (g_run.lineEnd) g_run.pageFull = true;  // the pause waits for the next line
    else Pause();
}

// "Press [ENTER] to Continue " and a line read from the keyboard.
void WaitForEnter() {
    // The line break in front counts towards the page like any other and can itself bring up the
    // pause.
    door::InterpretDisplayText("\r\n@0E@Press [@0F@ENTER@0E@] to Continue ");
    door::FlushOutputBuffer();
    door::RedrawLocalScreen();
    for (;;) {
        const uint16_t key = WaitKey();
        const uint8_t ch = uint8_t(key & 0xFF);
        if (ch == 13 || ch == 27) break;
        // Other control keys, Backspace among them, are ignored.
        if (ch >= 32) {
            door::InterpretDisplayText(std::string(1, char(ch)));
            door::RedrawLocalScreen();
        }
    }
}

// The code-value source of the preview: sample values, and the codes that act.
std::string PreviewCodeValue(int code, int node, bool actions) {
    if (actions) {
        switch (code) {
        case int(DisplayCode::BELL): SoundTone(220, 200); return {};
        case int(DisplayCode::CLS): ResetPage(); return "\f";
        // The returned line break puts the text after the code on a new line.
        case int(DisplayCode::ENTER): WaitForEnter(); return "\r\n";
        case int(DisplayCode::PAUSE): Pause(); return {};
        case int(DisplayCode::NOPAUSE): g_run.noPause = true; return {};
        default: break;
        }
    }
    return SampleCodeValue(code, node);
}

}  // namespace

// The one record shared by the menu, the fillings and the code values. Until a filling has run,
// its texts are empty.
SampleData& sampleData() {
    static SampleData d;
    return d;
}

namespace {

// What both fillings share: the fixed limits and the last call, yesterday at this time.
void CommonSample(SampleData& s) {
    s.maxdk = s.dlkLimit = s.maxdl = 9999;
    s.maxRatio = 10;
    s.bdate = 33333;
    s.memoDate = 34567;
    s.lastNew = 33500;
    s.since = 33400;
    s.exdate = 33999;
    // Dates are day numbers and times are seconds since midnight: 12345 is 03:25:45.
    s.lastOnDay = 33500;
    s.lastOnSecs = 12345;
    s.lastCallDay = Today() - 1;
    s.lastCallSecs = NowSecs();
}

}  // namespace

// Sets every text field, so no marker of the expanded data survives a switch back. The baud rate
// and page length belong to the menu, and neither filling touches them.
void TypicalSampleData() {
    SampleData& s = sampleData();
    CommonSample(s);
    s.user = "TEST USER";
    s.calls = 123;
    // every machine this runs on has a 386-class processor or better
    s.cpu = "80386";
    s.from = "Example Systems, Inc.";
    s.upk = 4321;
    s.downk = 1234;
    s.ups = 99;
    s.downs = 333;
    s.sec = "NEWUSER";
    s.phone = "555-555-0100";
    s.memo1 = "Comment field 1";
    s.memo2 = "Comment field 2";
    s.addr1 = "100 Main Street";
    s.addr2 = "";
    s.alias = "ALIAS NAME";
    s.zip = "12345";
    // Balances are in cents, so this one shows as "$  123.45".
    s.accbal = 12345;
    s.netbal = 54321;
    s.data = "555-555-0199";
    s.company = "Example Systems, Inc.";
    s.daybytes = 55;
    s.protocol = 8;
    s.msgsLeft = 321;
    s.city = "Anytown";
    s.state = "OR";
    s.prevon = "TEST USER from Here";
}

void ExpandedSampleData() {
    SampleData& s = sampleData();
    CommonSample(s);
    s.user = "<<<<<<<<USER-NAME>>>>>>>>";
    s.calls = kMaxInt;
    s.cpu = "<<<<<<CPU>>>>>>";
    s.from = "<<<<<<<<<<<<<FROM>>>>>>>>>>>>>";
    s.upk = s.downk = kMaxLong;
    s.ups = s.downs = kMaxInt;
    s.sec = "<SECURITY>";
    s.phone = "<<<<<PHONE>>>>>";
    s.memo1 = "<<<<<<<<<<<COMMENT1>>>>>>>>>>>";
    s.memo2 = "<<<<<<<<<<<COMMENT2>>>>>>>>>>>";
    s.addr1 = "<<<<<<<<<<<ADDRESS1>>>>>>>>>>>";
    s.addr2 = "<<<<<<<<<<<ADDRESS2>>>>>>>>>>>";
    s.alias = "<<<<<<<ALIAS NAME>>>>>>>>";
    s.zip = "<<<ZIP>>>>";
    s.accbal = s.netbal = kMaxLong;
    s.data = "<<<<<DATA>>>>>>";
    s.company = "<<<<<<<<<<<COMPANY>>>>>>>>>>>>";
    s.daybytes = kMaxLong;
    // The first external protocol. Its marker name shows only if that slot has a key letter in the
    // configuration; otherwise the code shows "All".
    s.protocol = 10;
    board().Config.ExtProtocolNames[0] = "<<PROTOCOL>>";
    s.msgsLeft = kMaxInt;
    s.city = "<<<<<<<<<<<<<CITY>>>>>>>>>>>>>";
    s.state = "ST";
    s.prevon = "<<<<<<<USER NAME>>>>>>> from <<<<<<<<FROM>>>>>>>>>";
}

std::string BalanceText(int32_t cents) {
    // Widened before the sign is turned, because the lowest 32-bit value has no positive
    // counterpart.
    const int64_t v = cents < 0 ? -int64_t(cents) : int64_t(cents);
    std::string dollars = std::to_string(v / 100);
    std::string frac = std::to_string(v % 100);
    // Keeps two digits of cents: 5 becomes "05".
    if (frac.size() < 2) frac = "0" + frac;
    std::string text = dollars + "." + frac;
    // The sign is not counted: 999.99 has six characters and stays as it is, 1000.00 has seven.
    // Commas go in from the right so that the positions still to come do not shift: 21474836
    // becomes 21474,836 and then 21,474,836.
    if (text.size() > 6)
        for (int i = int(dollars.size()) - 3; i > 0; i -= 3) dollars.insert(size_t(i), ",");
    text = (cents < 0 ? "-" : "") + dollars + "." + frac;
    // The minus sign is part of the width, so -250 gives "$   -2.50". Longer amounts are not cut
    // and simply run wider.
    if (text.size() < 8) text = std::string(8 - text.size(), ' ') + text;
    return "$" + text;
}

std::string FirstName(const std::string& name) {
    const size_t blank = name.find(' ');
    // A name of one word comes back untouched, capitals included: "TEST USER" gives "Test", but
    // "SYSOP" stays "SYSOP".
    return blank == std::string::npos ? name : Capitalised(name.substr(0, blank));
}

std::string LastName(const std::string& name) {
    const size_t blank = name.find(' ');
    // Everything after the first blank counts, so "MARY ANN SMITH" gives "Ann Smith".
    return blank == std::string::npos ? name : Capitalised(name.substr(blank + 1));
}

std::string SampleCodeValue(int code, int node) {
    const SampleData& s = sampleData();
    const BoardConfigRec& cfg = board().Config;
    const DrawContext& ctx = drawContext();
    auto n = [](int64_t v) { return std::to_string(v); };
    // Has to come before the switch, as this number is not one of the display codes. It is the
    // only case that uses the node.
    if (code == door::kNodeStatusCode) return door::NodeStatusLine(node);
    switch (DisplayCode(code)) {
    case DisplayCode::ACCBAL: return BalanceText(s.accbal);
    case DisplayCode::NETBAL: return BalanceText(s.netbal);
    case DisplayCode::ADDR1: return s.addr1;
    case DisplayCode::ADDR2: return s.addr2;
    case DisplayCode::ALIAS: return s.alias;
    case DisplayCode::CITY: return s.city;
    case DisplayCode::COMPANY: return s.company;
    case DisplayCode::CPU: return s.cpu;
    case DisplayCode::DATA: return s.data;
    case DisplayCode::FROM: return s.from;
    case DisplayCode::PHONE: return s.phone;
    case DisplayCode::SEC: return s.sec;
    case DisplayCode::STATE: return s.state;
    case DisplayCode::USER: return s.user;
    case DisplayCode::ZIP: return s.zip;
    case DisplayCode::MEMO1: return s.memo1;
    case DisplayCode::MEMO2: return s.memo2;
    case DisplayCode::PREVON: return s.prevon;
    case DisplayCode::BAUD: return n(s.baud);
    case DisplayCode::BBS: return cfg.BbsName.str();
    case DisplayCode::SYSOP: return cfg.SysopName.str();
    case DisplayCode::ID: return cfg.SystemId.str();
    case DisplayCode::MODEM: return cfg.ModemName.str();
    case DisplayCode::NODE: return n(cfg.NodeNumber);
    case DisplayCode::CONF: return ctx.conference.Name.str();
    case DisplayCode::CONFOP: return (ctx.conference.Flags & kConfAliases) ? "ALIAS NAME" : "REAL NAME";
    case DisplayCode::BDATE: return Date(s.bdate);
    case DisplayCode::EXDATE: return Date(s.exdate);
    case DisplayCode::LASTNEW: return Date(s.lastNew);
    case DisplayCode::MEMO: return Date(s.memoDate);
    case DisplayCode::SINCE: return Date(s.since);
    case DisplayCode::DATE: return Date(Today());
    case DisplayCode::TIME: return Time(NowSecs());
    case DisplayCode::LASTCALL: return Stamp(s.lastCallDay, s.lastCallSecs);
    case DisplayCode::LASTON: return Stamp(s.lastOnDay, s.lastOnSecs);
    case DisplayCode::CALLS: return n(s.calls);
    case DisplayCode::UPS: return n(s.ups);
    case DisplayCode::DOWNS: return n(s.downs);
    case DisplayCode::UPK: return n(s.upk);
    case DisplayCode::DOWNK: return n(s.downk);
    case DisplayCode::DAYBYTES: return n(s.daybytes);
    case DisplayCode::MSGSLEFT: return n(s.msgsLeft);
    case DisplayCode::MAXDK: return n(s.maxdk);
    case DisplayCode::DLKLIMIT: return n(s.dlkLimit);
    case DisplayCode::MAXDL: return n(s.maxdl);
    case DisplayCode::MAXRATIO: return n(s.maxRatio);
    // Goes negative when more was used than allowed: 9999 - 55 is 9944, while the expanded data
    // gives -2147473648.
    case DisplayCode::KBLEFT: return n(int64_t(s.dlkLimit) - s.daybytes);
    // Taken as an unsigned 16-bit word, so a date in the past wraps round: on day 45350 the
    // difference is -11351 and shows as 54185.
    case DisplayCode::EXPDAYS: return n(uint16_t(s.exdate - Today()));
    case DisplayCode::FIRST: return FirstName(s.user);
    case DisplayCode::LAST: return LastName(s.user);
    case DisplayCode::LEFT: return "29";
    case DisplayCode::TIMEON: return "69";
    case DisplayCode::TCALLS: return n(ctx.master.TotalCalls);
    case DisplayCode::TUSER: return n(ctx.master.TotalUsers);
    case DisplayCode::TFILE: return n(ctx.master.TotalFiles);
    case DisplayCode::TMSG: return n(ctx.master.TotalMessages);
    case DisplayCode::VER: return "4.00";
    case DisplayCode::PROTOCOL: return ProtocolName(s.protocol);
    case DisplayCode::LOGOFF: return "LOGOFF";
    case DisplayCode::CONNECT: return "CONNECT 28800/ARQ";
    case DisplayCode::XX: return "@0E@";
    case DisplayCode::CALLID: return "NMBR = 5550123";
    case DisplayCode::USERID:
    case DisplayCode::INCHAT: return "0";
    default: return {};  // MEMO3-5, SUB1-10, NOCODE, NOPREV, STOP, NOSTOP and the codes that act
    }
}

std::string PausePromptText(bool stopOffered) {
    // The literal is split because C is a hexadecimal digit and would otherwise be read as part of
    // the \x01 escape. N and S are not, so they need no split.
    std::string t = "\x02-Pause-\x02 [\x01" "C\x01]ontinue, [\x01N\x01]onstop";
    if (stopOffered) t += ", [\x01S\x01]top";
    return t + "? [C]";
}

// Replaces the scroll-back the current session holds. ShowPreview calls it only when that session
// has none yet.
bool MakePreviewScreen() {
    door::LocalScreen& v = door::session().local;
    v.editorBuild = true;
    v.scrollBack = door::TScrollBack::Create(kScrollBackBytes);
    return v.scrollBack != nullptr;
}

void ShowPreview(const TDrawDocument& doc) {
    door::DoorSession& s = door::session();
    const int rows = screen().Rows();
    // Must be taken before the screen is cleared, since it is what the editor gets back at the
    // end.
    const SavedScreen editorScreen = SaveWholeScreen();
    screen().Clear(0x07);
    // Forgets a Nonstop or Stop answer given in an earlier preview.
    g_run = PreviewRun{};
    ResetPage();
    s.local.editorBuild = true;
    if (!s.local.scrollBack && !MakePreviewScreen()) rt::Halt(2);
    door::InitDisplayEmulation();
    s.outputStopped = false;
    s.local.visibleRows = rows;
    door::SetVisibleRows(rows);
    // Sent before the hooks are in place, so its line break does not count towards the first page.
    door::InterpretDisplayText("@07@@0E@@07@@0E@\r\n\x1b[2J");
    s.codeValue = PreviewCodeValue;
    s.afterLine = AfterLine;
    s.clearHook = ResetPage;

    // One variable serves the whole document and is not reset between lines.
    uint16_t colour = kNoColorSent;
    for (int i = 0; i < doc.Count() && !g_run.aborted; ++i) {
        // Reached only when another line is waiting, so 24 lines on a 25-row screen never pause
        // here and 25 lines do.
        if (g_run.pageFull && !g_run.noPause) Pause();
        if (g_run.aborted) break;
        const std::string text = LineToDisplayText(doc, i, colour);
        door::InterpretDisplayText(text);
        // The text itself can end the run, through @PAUSE@ or a pause in the middle of a long
        // line; its line break is then left out.
        if (g_run.aborted) break;
        // Set for this one break only, so that AfterLine can tell it from breaks inside the text.
        g_run.lineEnd = true;
        door::InterpretDisplayText("\r\n");
        g_run.lineEnd = false;
        door::FlushOutputBuffer();
        door::RedrawLocalScreen();
    }
    door::FlushOutputBuffer();
    door::RedrawLocalScreen();
    // The hooks work on this run's state, so they are taken off before anything else uses the
    // session.
    s.codeValue = nullptr;
    s.afterLine = nullptr;
    s.clearHook = nullptr;
    s.outputStopped = false;

    const std::string done = "Press any key to return to editor";
    FastFill(80, ' ', rows, 1, ColorMono(0x1F, 0x70));
    // Centred in 80 columns: the text has 33 characters, so it starts at column 24.
    FastWrite(done, rows, 1 + (80 - int(done.size())) / 2, ColorMono(0x1F, 0x70));
    WaitKey();
    RestoreScreen(editorScreen);
}

void SampleDataMenu() {
    SampleData& s = sampleData();
    PickList list;
    // Builds the text from the current record, so the first two items show the values now in
    // force.
    auto text = [&](uint32_t item) -> std::string {
        switch (item) {
        case 1: return " Set page length (now " + std::to_string(s.pageLength) + ")";
        case 2: return " Set baud rate (now " + std::to_string(s.baud) + ")";
        case 3: return " Typical sample data";
        default: return " Expanded sample data";
        }
    };
    if (list.Init(25, 10, 55, 13, toolui::DrawDialogColors(), wStandard | wHideCursor, 31, 4, text) != kErrNone) return;
    list.SetTitle(" Sample data ");
    const uint16_t cmd = list.Process();
    const uint32_t item = list.Choice();
    list.Done();
    // Leaving the list without a choice changes nothing.
    if (cmd != ccSelect) return;
    switch (item) {
    case 1: {
        uint16_t v = s.pageLength;
        // The dialog works on a copy, so a cancelled entry leaves the setting alone, and the limit
        // of 255 makes the value fit the byte it is stored in.
        if (toolui::AskWord("Lines per page", 0, 255, v)) s.pageLength = uint8_t(v);
        break;
    }
    case 2: {
        int32_t v = s.baud;
        if (toolui::AskLongInt("Baud rate", 300, 115200, v)) s.baud = v;
        break;
    }
    case 3: TypicalSampleData(); break;
    default: ExpandedSampleData(); break;
    }
}

}  // namespace tv::draw
