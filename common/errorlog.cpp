/*
 * Turns failures into log entries, screen boxes and process exits. The DOS and ISAM variants join
 * the code's text to the message and pass the result to WriteErrorLog or FatalError, so log and
 * box share one wording. The fatal stops draw on the shared screen and finish in rt::Halt(1);
 * FatalError shows its box before it writes the log. The exit-handler functions work on the
 * run-time record instead: RunErrorPending tests its error flag, RunErrorLine formats the error,
 * and WriteExitReport shows the lines and clears the flag.
 */
#include "common/errorlog.h"

#include <cstdio>

#include "isam/engine.h"
#include "platform/clock.h"
#include "platform/dosfs.h"
#include "platform/runtime.h"
#include "platform/screen.h"

namespace tv {

void (*FatalHideMouse)() = nullptr;

namespace {

constexpr size_t kMaxJoin = 255;
constexpr uint8_t kNormalAttr = 7;
constexpr const char* kHaltTitle = " PROGRAM HALTED ";
constexpr const char* kRestart = "Please correct & restart";

// Changes only a to z; other bytes, accented letters included, pass unchanged.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// Keeps the last two digits, so a year of 1996 becomes 96 and a minute of 5 becomes 05.
std::string TwoDigits(int v) {
    char b[4];
    std::snprintf(b, sizeof b, "%02d", v % 100);
    return b;
}

// A single-line frame with `title` centred in its top edge.
void DrawFrame(Screen& s, int col1, int row1, int col2, int row2, std::string_view title) {
    const uint8_t a = kNormalAttr;
    for (int c = col1 + 1; c < col2; ++c) {
        s.At(row1, c) = Cell{0xC4, a};
        s.At(row2, c) = Cell{0xC4, a};
    }
    for (int r = row1 + 1; r < row2; ++r) {
        s.At(r, col1) = Cell{0xB3, a};
        s.At(r, col2) = Cell{0xB3, a};
    }
    s.At(row1, col1) = Cell{0xDA, a};
    s.At(row1, col2) = Cell{0xBF, a};
    s.At(row2, col1) = Cell{0xC0, a};
    s.At(row2, col2) = Cell{0xD9, a};
    int width = col2 - col1 + 1;
    // Drawn last, over the finished edge. With columns 10 to 71 the width is 62, so the
    // 16-character halted title starts at 10 + 23 = 33.
    s.PutText(row1, col1 + (width - int(title.size())) / 2, title, a);
}

// Centres on the whole screen, not on the box. On 80 columns the 24-character restart text starts
// at 28 + 1 = 29; text wider than the screen starts at column 1.
void Centre(Screen& s, int row, std::string_view text) {
    if (text.empty()) return;
    int col = (s.Cols() - int(text.size())) / 2 + 1;
    s.PutText(row, col < 1 ? 1 : col, text, kNormalAttr);
}

// The halted box of both fatal stops, also as plain lines when no terminal shows it.
void ShowHaltedBox(int rightCol, std::string_view line1, std::string_view line2) {
    Screen& s = screen();
    s.Clear(kNormalAttr);
    DrawFrame(s, 10, 10, rightCol, 17, kHaltTitle);
    Centre(s, 12, line1);
    Centre(s, 13, line2);
    Centre(s, 15, kRestart);
    s.Flush();
    ConsoleLine(kHaltTitle);
    ConsoleLine(line1);
    if (!line2.empty()) ConsoleLine(line2);
    ConsoleLine(kRestart);
}

}  // namespace

// Returns a reference to a single static name, so a program changes its log file by assigning to
// the result.
PString<66>& ErrorLogName() {
    static PString<66> name("ERROR.LOG");
    return name;
}

// The cut falls on the end, so in nested joins the last part is lost first: a 300-character
// message logged by WriteErrorLog keeps its ">>> " and 251 characters but loses the closing "
// <<<".
std::string JoinMessage(std::string_view a, std::string_view b) {
    std::string s(a);
    s.append(b);
    if (s.size() > kMaxJoin) s.resize(kMaxJoin);
    return s;
}

void ConsoleWrite(std::string_view text) { ConsoleOutLine(text); }

void WriteErrorLog(std::string_view message) {
    std::string name = ErrorLogName().str();
    dos::TextWriter log;
    if (log.Append(name) != 0) {
        ConsoleWrite(">>> Unable to create " + name + " <<<");
        return;
    }
    DosDate d;
    DosTime t;
    clock().DateAndTime(d, t);
    log.WriteLine(std::string(40, '-'));
    log.WriteLine("Date: " + TwoDigits(d.month) + "/" + TwoDigits(d.day) + "/" + TwoDigits(d.year) +
                  " Time: " + TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second));
    log.WriteLine(JoinMessage(JoinMessage(">>> ", message), " <<<"));
    (void)log.Close();  // an error of the close is not reported
}

std::string DosErrorText(int code) {
    switch (code) {
        case 1: return "INVALID FUNCTION NUMBER.";
        case 2: return "FILE NOT FOUND.";
        case 3: return "PATH NOT FOUND.";
        case 4: return "TOO MANY OPEN FILES.";
        case 5: return "FILE ACCESS DENIED.";
        case 6: return "INVALID FILE HANDLE.";
        case 12: return "INVALID FILE ACCESS CODE.";
        case 15: return "INVALID DRIVE NUMBER.";
        case 16: return "CANNOT REMOVE CURRENT DIRECTORY.";
        case 17: return "CANNOT RENAME ACROSS DRIVES.";
        case 100: return "DISK READ ERROR.";
        case 101: return "DISK WRITE ERROR.";
        case 102: return "FILE NOT ASSIGNED.";
        case 103: return "FILE NOT OPEN.";
        case 104: return "FILE NOT OPEN FOR INPUT.";
        case 105: return "FILE NOT OPEN FOR OUTPUT.";
        case 106: return "INVALID NUMERIC FORMAT.";
        case 150: return "DISK IS WRITE PROTECTED.";
        case 151: return "UNKNOWN UNIT.";
        case 152: return "DRIVE NOT READY.";
        case 153: return "UNKNOWN COMMAND.";
        case 154: return "CRC ERROR IN DATA.";
        case 155: return "BAD DRIVE REQUEST STRUCTURE LENGTH.";
        case 156: return "DISK SEEK ERROR.";
        case 157: return "UNKNOWN MEDIA TYPE.";
        case 158: return "SECTOR NOT FOUND.";
        case 159: return "PRINTER OUT OF PAPER.";
        case 160: return "DEVICE WRITE FAULT.";
        case 161: return "DEVICE READ FAULT.";
        case 162: return "HARDWARE FAILURE.";
        default: return "";
    }
}

// An unknown code has an empty text, so the entry then ends in the two separating blanks.
void LogDosError(std::string_view message, int code) {
    WriteErrorLog(JoinMessage(JoinMessage(message, "  "), DosErrorText(code)));
}

void LogIsamError(std::string_view message, int code) {
    WriteErrorLog(JoinMessage(JoinMessage(message, "  "), Upper(isam::IsamErrorMessage(int16_t(code)))));
}

void WrapFirstLine(std::string_view message, size_t width, std::string& first, std::string& rest) {
    first.clear();
    rest.clear();
    // A message that fits loses only its trailing blanks; leading ones stay.
    if (message.size() <= width) {
        size_t end = message.find_last_not_of(' ');
        first = end == std::string_view::npos ? std::string() : std::string(message.substr(0, end + 1));
        return;
    }
    // The last blank at or before `width` ends the first line; a first word longer than the line
    // is cut.
    size_t cut = message.rfind(' ', width);
    size_t lead = message.find_first_not_of(' ');
    // A blank found before the first word would leave the first line empty, so that case is cut at
    // `width` like a word that is too long. With width 10, "Unable to open" breaks at the blank at
    // index 9 into "Unable to" and "open".
    if (cut == std::string_view::npos || lead == std::string_view::npos || cut < lead) cut = width;
    std::string_view head = message.substr(0, cut);
    size_t end = head.find_last_not_of(' ');
    first = end == std::string_view::npos ? std::string() : std::string(head.substr(0, end + 1));
    // Skips the blanks at the break. The rest is not wrapped again, so it can be longer than
    // `width`.
    size_t next = message.find_first_not_of(' ', cut);
    if (next != std::string_view::npos) rest = std::string(message.substr(next));
}

void FatalError(std::string_view message) {
    if (FatalHideMouse) FatalHideMouse();
    std::string first, rest;
    // 60 is the room inside the frame, columns 11 to 70; a full line centred on an 80-column
    // screen fills it exactly.
    WrapFirstLine(message, 60, first, rest);
    ShowHaltedBox(71, first, rest);
    // Logs the unsplit message, so the entry does not depend on the wrapping.
    WriteErrorLog(message);
    Screen& s = screen();
    s.GotoXY(1, 23);
    s.ShowCursor(true);
    s.Flush();
    rt::Halt(1);
}

void FatalIOError(std::string_view message, int code) {
    FatalError(JoinMessage(JoinMessage(message, "  "), DosErrorText(code)));
}

void FatalIsamError(std::string_view message, int code) {
    FatalError(JoinMessage(JoinMessage(message, "  "), Upper(isam::IsamErrorMessage(int16_t(code)))));
}

// The lines are not wrapped, and the frame ends one column earlier than FatalError's, leaving 59
// columns inside.
void FatalErrorBox(std::string_view line1, std::string_view line2) {
    ShowHaltedBox(70, line1, line2);
    screen().ShowCursor(true);
    screen().Flush();
    rt::Halt(1);
}

void FatalMessage(std::string_view message) {
    Screen& s = screen();
    s.Clear(kNormalAttr);
    s.GotoXY(1, 1);
    s.Flush();
    ConsoleWrite(message);
    s.ShowCursor(true);
    rt::Halt(1);
}

uint32_t MapErrorAddr(uint32_t addr) { return addr; }

bool RunErrorPending() { return rt::runtime().ErrorAddrSet; }

// Does not test the error flag itself; the line means something only while RunErrorPending is
// true.
std::string RunErrorLine() {
    const rt::Runtime& r = rt::runtime();
    return "Error number " + std::to_string(r.ExitCode) + " at " + rt::FormatErrorAddr(MapErrorAddr(r.ErrorAddr)) + ".";
}

void WriteExitReport(const std::vector<std::string>& lines) {
    constexpr uint8_t kReportAttr = 79;
    Screen& s = screen();
    const int rows = s.Rows(), cols = s.Cols();
    // Scrolls by copying row 2 and below up one row, then blanks the bottom row in the report
    // colours. On 25 rows, rows 2 to 25 move to 1 to 24 and the top row is lost.
    auto lineEnd = [&] {
        s.Restore(1, 1, rows - 1, cols, s.Save(2, 1, rows - 1, cols));
        s.Fill(rows, 1, 1, cols, ' ', kReportAttr);
    };
    s.GotoXY(1, rows);
    // Frees the bottom row before the first line, which would otherwise overwrite what stands
    // there.
    lineEnd();
    for (const auto& line : lines) {
        s.PutText(rows, 1, line, kReportAttr);
        lineEnd();
        ConsoleLine(line);
    }
    s.ShowCursor(true);
    s.Flush();
    rt::runtime().ErrorAddrSet = false;
}

}  // namespace tv
