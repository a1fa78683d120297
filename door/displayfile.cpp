/*
 * Picks the form of a display file that suits the caller and writes it to him line by line,
 * pausing at page ends. DisplayFileOpt chooses the variant, installs the pause hook and runs
 * ShowTextFile; the other display calls lead to it. The hook fires while a line is being written,
 * so it cannot move the file itself: it leaves its answer in the session's filePaging, and the
 * read loop acts on it before the next line. Files can nest, so session state is saved on entry
 * and put back on exit.
 */
#include "door/displayfile.h"

#include <vector>

#include "common/config.h"
#include "common/nodeinfo.h"
#include "common/typedfile.h"
#include "door/input.h"
#include "door/output.h"
#include "door/prompts.h"
#include "door/session.h"
#include "platform/country.h"
#include "platform/dosfs.h"

namespace tv::door {

namespace {

constexpr size_t kMaxName = 79;
constexpr size_t kStatusName = 12;

// "C:" stays as it is, since a backslash would turn the drive's current directory into its root;
// an empty directory stays empty and the name relative.
std::string DirWithSeparator(std::string dir) {
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/' && dir.back() != ':') dir += '\\';
    return dir;
}

// The name's directory part (with its separator) and the rest.
void SplitName(const std::string& name, std::string& dir, std::string& file) {
    const size_t cut = name.find_last_of("\\/:");
    dir = cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
    file = cut == std::string::npos ? name : name.substr(cut + 1);
}

// Where a page starts and the colour in force there; going back starts in mid-file, where the
// earlier colour codes are not run again.
struct PageMark {
    uint32_t pos;
    uint8_t attr;
};

// The pause of a display file shown with hot keys.
void FilePause() {
    DoorSession& s = session();
    DoorSession::FilePaging& fp = s.filePaging;
    const bool stop = s.paging.stopAllowed;
    const bool previous = s.prevPageOption && fp.marks > 1;
    // On the first page marks is 1, so only 8 (stop allowed) or 9 can come up; 10 and 11 need a
    // page to go back to.
    const int prompt = stop && previous ? 10 : stop ? 8 : previous ? 11 : 9;
    const std::string text = LoadPrompt(prompt);
    DoorWrite(text);
    std::string allowed = "CN";
    if (stop) allowed += 'S';
    if (previous) allowed += 'P';
    uint8_t answer = 'C';
    AskKey(answer, allowed, 0);
    // Blanks the longer of the prompt and the cursor's column, and at most 79 columns so that the
    // spaces do not wrap on an 80-column screen.
    const int width = std::min(79, std::max<int>(VisibleLength(text), GetCursorState().col));
    DoorWrite("\r" + std::string(size_t(width), ' ') + "\r");
    fp.newPage = true;
    switch (tv::dos::AsciiUpper(answer)) {
    case 'N': s.paging.noPause = true; break;
    case 'S':
        s.paging.abortKey = ' ';
        // The flag is the session's, so it ends the loops of the enclosing files too.
        s.outputStopped = true;
        break;
    case 'P': fp.previousPage = true; break;
    default: break;
    }
}

}  // namespace

void SelectDisplayVariant(std::string& name) {
    DoorSession& s = session();
    std::string dir, file;
    SplitName(name, dir, file);
    // The name is cut at its first dot: "NEWS.OLD.TXT" looks for "NEWS.BBS".
    const size_t dot = file.find('.');
    const std::string base = dot == std::string::npos ? file : file.substr(0, dot);
    std::vector<std::string> dirs;
    if (!s.language.Name.empty()) dirs.push_back(dir + s.language.Name.str() + "\\");
    dirs.push_back(dir);
    const bool colour = s.user.ScreenDisplay > 0;
    for (const std::string& d : dirs) {
        std::vector<std::string> forms;
        if (colour && s.RipCaller()) forms.push_back(d + base + ".RIP");
        if (colour && s.AnsiCaller()) forms.push_back(d + base + ".SCR");
        forms.push_back(d + base + ".BBS");
        for (const std::string& f : forms) {
            if (f.size() <= kMaxName && dos::FileExists(f)) {
                name = f;
                return;
            }
        }
    }
}

bool ShowTextFile(const std::string& name, bool noLineEndAfterLast) {
    DoorSession& s = session();
    if (name.empty()) return false;
    dos::TextReader f;
    if (f.Open(name) != 0) return false;
    const CodeMode savedMode = s.codeMode;
    if (s.user.ScreenDisplay > 0 && s.comm.ansiDetected) s.codeMode = CodeMode::Active;
    // The count goes up before the check, so a refused sixth file must take its own step back
    // before it returns.
    if (++s.fileLevel > kMaxDisplayNesting) {
        FatalReport(kTooManyFiles, 0);
        --s.fileLevel;
        s.codeMode = savedMode;
        return false;
    }
    std::string file, dir;
    SplitName(name, dir, file);
    const std::string savedShown = s.shownFile;
    s.shownFile = file.substr(0, kStatusName);
    if (s.services.statusLine) s.services.statusLine();
    s.SetFlags(kSessCodeActions);
    // A nested file runs from inside the writing of an outer line; without this copy it would
    // overwrite the outer file's page state.
    const DoorSession::FilePaging savedPaging = s.filePaging;
    s.filePaging = {};
    // The mark at offset 0 is never removed, so marks.back() below is always valid.
    std::vector<PageMark> marks{{0, CurrentAttr()}};
    s.filePaging.marks = 1;

    IfSecState ifSec;
    std::string line, next;
    int64_t lineStart = f.Position();
    bool have = f.ReadLine(line);
    while (have && !s.outputStopped && s.io.Online()) {
        DoorSession::FilePaging& fp = s.filePaging;
        if (fp.previousPage) {
            fp.previousPage = fp.newPage = false;
            // With marks at 0 and 300, page two is showing: 300 goes and reading resumes at 0.
            if (marks.size() >= 2) marks.pop_back();  // the page being shown
            const PageMark back = marks.back();
            f.Seek(back.pos);
            ClearScreen();
            DoorWrite(ColorCodeText(back.attr));
            fp.marks = int(marks.size());
            lineStart = back.pos;
            have = f.ReadLine(line);
            continue;
        }
        // Set while the preceding line was written, so the line now in hand is the first of the
        // new page.
        if (fp.newPage) {
            fp.newPage = false;
            if (lineStart >= 0) marks.push_back({uint32_t(lineStart), CurrentAttr()});
            fp.marks = int(marks.size());
        }
        // Reading one line ahead tells whether this one is the last; its position must be taken
        // before the read.
        const int64_t nextStart = f.Position();
        have = f.ReadLine(next);
        const bool last = !have;
        // During sign-on FilterIfSec is not even called, so the condition lines themselves are
        // written as text.
        if (s.OwnNode().Status == kNodeSigningOn || FilterIfSec(ifSec, line, s.user.SecProfile.str())) {
            if (last && noLineEndAfterLast) DoorWrite(line);
            else DoorWriteLn(line);
        }
        line = next;
        lineStart = nextStart;
    }
    f.Close();
    s.filePaging = savedPaging;
    --s.fileLevel;
    s.ClearFlags(kSessCodeActions);
    s.paging.stopAllowed = true;
    s.shownFile = savedShown;
    RedrawLocalScreen();
    s.codeMode = savedMode;
    return true;
}

bool DisplayFileOpt(const std::string& name, bool hotKeys, bool variantChosen) {
    DoorSession& s = session();
    std::string file = name;
    if (!variantChosen) SelectDisplayVariant(file);
    const bool paging = s.paging.on;
    const bool previous = s.prevPageOption;
    std::function<void()> hook = s.paging.pauseHook;
    s.paging.on = true;
    s.prevPageOption = hotKeys;
    s.paging.pauseHook = hotKeys ? std::function<void()>(FilePause) : std::function<void()>();
    ResetPageCounter();
    const bool shown = ShowTextFile(file, false);
    s.paging.on = paging;
    s.prevPageOption = previous;
    s.paging.pauseHook = hook;
    return shown;
}

bool DisplayFile(const std::string& name) { return DisplayFileOpt(name, true, false); }

bool DisplayPromptFile(const std::string& name) { return DisplayFileOpt(name, false, false); }

bool DisplaySysopFile(const std::string& name) {
    return DisplayFile(DirWithSeparator(session().conference.DisplayPath.str()) + name);
}

void ShowHelpFile(const std::string& name) {
    // True means the file was opened, so the prompt follows even when the caller stopped it.
    if (DisplayFile(DirWithSeparator(session().conference.HelpPath.str()) + name)) {
        DisplayPrompt(32922);
        return;
    }
    DisplayPromptLn(16);
    WaitForEnter();
}

}  // namespace tv::door
