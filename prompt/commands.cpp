/*
 * Loads and saves the session's prompts: a file is chosen in a dialog, read or written behind a
 * status window, and the outcome turned into a message and a bool. LoadCommand and SaveCommand are
 * the upper layer; they find a name and hand it to Load or Save, which the four plain load and
 * save functions call without a dialog. The work is done on the one session(), whose store, file
 * name, originals, search and modified mark have to stay in step with each other. The originals
 * are a read cache over a file, opened after a binary load and again after a save over that same
 * file.
 */
#include "prompt/commands.h"

#include "common/config.h"
#include "platform/dosfs.h"
#include "platform/kit/dirlist.h"
#include "platform/kit/fastwrite.h"
#include "platform/runtime.h"
#include "prompt/session.h"
#include "toolui/boxes.h"
#include "toolui/filedialog.h"
#include "toolui/status.h"

namespace tv::prompt {

namespace {

constexpr uint16_t kRecordSize = door::kPromptRecSize;

void Error(const std::string& message) { toolui::ShowOkBox(" Error ", message, *session().colors); }

// The status window of a transfer: 61 columns and 3 rows in the middle of the screen.
struct StatusSteps {
    // Both callbacks capture this, so the object must stay at its address for as long as its steps
    // are in use.
    explicit StatusSteps(const char* title) {
        steps.begin = [this, title] {
            const int cols = screen().Cols(), rows = screen().Rows();
            // On a screen of 80 by 25 the corners are column 10, row 11 and column 70, row 13.
            open = window.Init(cols / 2 - 30, rows / 2 - 1, cols / 2 + 30, rows / 2 + 1, *session().colors,
                               kit::wStandard, title, true) == kit::kErrNone;
            return open;
        };
        // The window's state is tested first, so a progress report without an open window draws
        // nothing.
        steps.progress = [this](int64_t total, int64_t done) {
            if (open) window.Update(total, done);
        };
    }
    ~StatusSteps() {
        if (open) window.Done();
    }
    toolui::TStatusWindow window;
    bool open = false;
    FileSteps steps;
};

// The program cannot go on without room for the prompts: the message, a clean screen, exit code 1
// (the exit procedures remove the swap file).
[[noreturn]] void OutOfMemory(const char* message) {
    // The message has to come before the screen is cleared, which would wipe it away.
    Error(message);
    kit::crt().Whole();
    kit::crt().TextAttr = 0x07;
    kit::NormalCursor();
    kit::crt().ClrScr();
    rt::Halt(1);
}

bool Load(const std::string& name, FileForm form) {
    PromptSession& s = session();
    StatusSteps status(" Loading Prompts ");
    const LoadOutcome o = LoadPrompts(name, form, s.store, status.steps);
    // The window is taken down here so that a message box does not appear on top of it, and
    // because the out-of-memory cases do not return to the caller. Clearing the flag keeps the
    // destructor from calling Done a second time.
    if (status.open) {
        status.window.Done();
        status.open = false;
    }
    // A file that was not opened leaves the store and the current file name as they were. With any
    // other outcome the name is dropped first and set again only on success, so it never names a
    // file whose load failed.
    if (o == LoadOutcome::NotOpened) return false;
    s.currentFile.clear();
    switch (o) {
        case LoadOutcome::Loaded: s.currentFile = name; return true;
        case LoadOutcome::Stopped:
            // Only the binary form reports this; a stopped text load just returns false.
            if (form == FileForm::Binary) Error("Insufficient memory to open status window.");
            return false;
        case LoadOutcome::NoRegularRoom: OutOfMemory("Insufficient memory to load regular prompts.");
        case LoadOutcome::NoRipRoom: OutOfMemory("Insufficient memory to load RIP prompts.");
        case LoadOutcome::TooMany: Error("Too many prompts in " + kit::NamePart(name) + "."); return false;
        default: return false;
    }
}

bool Save(const std::string& name, FileForm form) {
    StatusSteps status(" Saving Prompts ");
    const SaveResult r = SavePrompts(name, form, session().store, status.steps);
    switch (r.outcome) {
        case SaveOutcome::Saved: return true;
        case SaveOutcome::Stopped: return false;
        case SaveOutcome::NotCreated:
            Error("Unable to create \"" + kit::NamePart(name) + "\"." + (form == FileForm::Binary ? "  " : " ") +
                  "IoErr:" + std::to_string(r.ioError));
            return false;
        case SaveOutcome::WriteFailed:
            Error("Error saving prompt file.  IoErr:" + std::to_string(r.ioError));
            return false;
    }
    return false;
}

// The original prompts from `file`, three screens of them kept.
void ReadOriginals(const std::string& file) {
    PromptSession& s = session();
    // On 25 rows the cache is asked to keep 75 records. The file name is remembered only when the
    // cache exists, so an empty name goes with absent originals.
    s.originals = RecordCache::Init(file, uint16_t(3 * screen().Rows()), kRecordSize);
    s.originalsFile = s.originals ? file : "";
}

// The original prompts of a binary file: the .DEF beside it, else the file itself.
void OpenOriginals(const std::string& name) {
    const std::string def = ChangeExtension(name, "DEF");
    ReadOriginals(dos::FileExists(def) ? def : name);
}

// Compares the converted paths, not the spellings given. A path that cannot be converted makes the
// answer false, so the files then count as different.
bool SameFile(const std::string& a, const std::string& b) {
    std::string la, lb;
    return dos::ToLinuxPath(a, la) == 0 && dos::ToLinuxPath(b, lb) == 0 && la == lb;
}

}  // namespace

bool LoadPromptFile(const std::string& name) { return Load(name, FileForm::Binary); }
bool LoadAsciiPrompts(const std::string& name) { return Load(name, FileForm::Text); }
bool SavePromptFile(const std::string& name) { return Save(name, FileForm::Binary); }
bool SaveAsciiPrompts(const std::string& name) { return Save(name, FileForm::Text); }

// On entry, name is the proposal to highlight; on a true result it holds the choice. The dialog is
// closed on both results, but not when Init itself failed.
bool ChooseFile(const std::string& title, std::string& name, const std::string& mask, int helpTopic) {
    toolui::TFileDialog d;
    if (d.Init(title, *session().colors, false) != kit::kErrNone) return false;
    d.SetHelpTopic(helpTopic);
    const bool chosen = d.Execute(name, 79, mask);
    d.Done();
    return chosen;
}

std::string LoadDirectory() {
    const std::string base = board().Config.LanguagePath.str();
    std::string dir = base.empty() ? base : WithTrailingSeparator(base);
    const std::string& sub = session().languageDir;
    // The separator follows the style of the path so far: "/lang/" and "ENGLISH" give
    // "/lang/ENGLISH/", while an empty base gives "ENGLISH\".
    if (!sub.empty()) dir += sub + (!dir.empty() && dir.back() == '/' ? "/" : "\\");
    return dir;
}

bool LoadCommand(FileForm form) {
    PromptSession& s = session();
    if (s.modified &&
        toolui::AskYesNo(" Warning ", "File has been modified.  Load new file anyway?", *s.colors, false) != 1)
        return false;
    const bool binary = form == FileForm::Binary;
    const std::string mask = LoadDirectory() + (binary ? "*.PRM" : "*.ASC");
    // the loaded file's name in this dialog's form, so that Enter never reads one form as the other
    const char* ext = binary ? "PRM" : "ASC";
    std::string name = mask;
    // Only the name part of the current file is used; the folder is that of the load dialog. With
    // TEST.PRM loaded, the ASCII dialog proposes TEST.ASC.
    if (!s.currentFile.empty()) name = kit::DirectoryPart(mask) + ChangeExtension(kit::NamePart(s.currentFile), ext);
    if (!ChooseFile(binary ? " Load Prompts " : " Load Prompts (ASCII) ", name, mask, kHelpFiles)) return false;

    const bool loaded = Load(name, form);
    // A failed load counts as well when it left the store empty: the originals, the matches and
    // the modified mark would then describe prompts that no longer exist. A failure that left
    // prompts in the store keeps all of them.
    if (loaded || s.store.Count() == 0) {
        // the prompts of before are gone, and with them their changes
        s.originals.reset();
        s.originalsFile.clear();
        s.search.Clear();
        s.modified = false;
    }
    if (!loaded) return false;
    // Text files get no originals, so after an ASCII load the cache stays closed and the editor
    // shows its notice instead.
    if (binary) OpenOriginals(name);
    return true;
}

bool SaveCommand(FileForm form) {
    PromptSession& s = session();
    const bool binary = form == FileForm::Binary;
    std::string name = ChangeExtension(s.currentFile, binary ? "PRM" : "ASC");
    const std::string mask = kit::DirectoryPart(name) + (binary ? "*.PRM" : "*.ASC");
    if (!ChooseFile(binary ? " SAVE PROMPTS " : " SAVE PROMPTS (ASCII) ", name, mask, kHelpFiles)) return false;
    if (!Save(name, form)) return false;
    // Reached only after a complete write, so a cancelled dialog or a failed save leaves the
    // prompts marked as modified. The name passed on below is a copy, because ReadOriginals
    // assigns to the session field it comes from.
    s.modified = false;
    // Written over the file the originals come from: they are read from it afresh.
    if (binary && s.originals && SameFile(name, s.originalsFile)) ReadOriginals(std::string(s.originalsFile));
    return true;
}

}  // namespace tv::prompt
