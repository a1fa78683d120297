#include "filedb/tvfile.h"

#include <cstring>

#include "common/config.h"
#include "common/dbwrapper.h"
#include "common/errorlog.h"
#include "common/ticktimer.h"
#include "common/typedfile.h"
#include "common/users.h"
#include "filedb/filedb.h"
#include "filedb/filelog.h"
#include "filedb/screens.h"
#include "filedb/text.h"
#include "filedb/words.h"
#include "isam/engine.h"
#include "isam/fileblock.h"
#include "isam/varrec.h"
#include "platform/dosfs.h"
#include "platform/kit/cmdproc.h"
#include "platform/kit/fastwrite.h"
#include "platform/kit/window.h"
#include "platform/memory.h"
#include "platform/screen.h"
#include "platform/sigcleanup.h"
#include "platform/terminal.h"
#include "toolui/boxes.h"
#include "toolui/status.h"

namespace tv::filedb {

FileProgram& fileProgram() {
    static FileProgram p;
    return p;
}

namespace {

constexpr size_t kSlotBlock = kMaxSlots * sizeof(FileOptionsRec);  // 10700 bytes
constexpr const char* kTitle = "tvFILE  Version 4.00  -  Torvale! File Database Utility";

void DbWarning(std::string_view text, int) { ReportError(text); }

// A modal loop waits for a key that no keyboard can give: the screens need a terminal.
void NoKeyboard() { StopProgram("tvFILE needs a terminal for its screens; give a processing switch to run in batch"); }

void KitError(int code) { ReportError("Internal error detected, Error: " + std::to_string(code)); }

// The program's full-screen window: the title on row 2, centred in 78 columns.
class MainScreen : public kit::Window {
public:
    bool Open() {
        Screen& s = screen();
        if (Init(2, 2, s.Cols() - 1, s.Rows() - 2, kit::DefaultColors(), kit::wStandard | kit::wDoubleFrame) !=
            kit::kErrNone)
            return false;
        Draw();
        std::string t = kTitle;
        WriteAt(1, 1 + (Width() - int(t.size())) / 2, t, Attr(&kit::ColorSet::Title));
        if (s.HasTerminal()) s.Flush();
        return true;
    }
};

// An ending signal (SIGTERM, SIGHUP, SIGINT, SIGQUIT) is only noted while the program runs: the
// pass stops at its next file and the screens leave as with Esc, so that the databases are
// closed as at a normal end; then the signal ends the program (EndingSignalsDeferred in the
// program's run).

void CloseAll(MainScreen& main, TUsersDatabase& users, FileDB& db, dos::Handle areaFile) {
    main.Done();
    users.Done();
    db.Done();
    LogLine("** tvFILE finished on " + LogDateTime("  ", "hh:mmte"));
    dos::Close(areaFile);
    CloseLog();
}

}  // namespace

int RunTvFile(const std::vector<std::string>& args) {
    EndingSignalsDeferred deferred;
    // 1. the word sets of the keyword index; the kit and the engine start on first use
    InitWordCharSets();
    // 2. more open files; the program goes on whatever the answer
    isam::RaiseHandleLimit();
    // 3. the log: without it nothing can be reported
    if (uint16_t e = OpenLog()) {
        ConsoleWrite("Unable to open \"TVFILE.LOG\".  IoError:" + std::to_string(e));
        return 1;
    }
    // 4. the file-area files of the home
    for (const char* f : {"FILEAREA.DAT", "FILEAREA.UX", "FILEAREA.IX"})
        if (!dos::FileExists(f)) StopProgram(std::string("Unable to find \"") + f + "\".");
    // 5. the slots
    FileProgram& prog = fileProgram();
    prog.slots = static_cast<FileOptionsRec*>(MemAlloc(kSlotBlock));
    if (!prog.slots) {
        ConsoleWrite("Insufficient memory to add new files.");
        LogError("Insufficient memory to add new files.");
        CloseLog();
        return 1;
    }
    std::memset(prog.slots, 0, kSlotBlock);
    // 6. FILEAREA.DAT, shared
    dos::Handle areaFile = dos::kNoHandle;
    if (IoFailed(dos::Open("FILEAREA.DAT", kFileModeShared, areaFile))) StopProgramIo(kFileAreaOpenError);
    // 7.
    LogLine("** tvFILE started on  " + LogDateTime("  ", "hh:mmte"));
    // 8. and 9.
    for (int i = 0; i < kMaxSlots; ++i) ResetOptions(prog.slots[i]);
    prog.current = 1;
    FileCommandLine cmd = ParseCommandLine(args, prog.slots[0]);
    fileLog().InteractiveMode = cmd.interactive;
    if (cmd.usage) {
        for (const std::string& l : UsageLines()) ConsoleWrite(l);
        dos::Close(areaFile);
        CloseLog();
        MemFree(prog.slots, kSlotBlock);
        prog.slots = nullptr;
        return 0;
    }
    // 10. the configuration
    ConfigLoadResult cfg = ReadBoardConfig(ConfigProgram::File, board().Config);
    if (!cfg.ok) {
        IoFailed(cfg.ioResult);
        StopProgramIo(cfg.message);
    }
    board().loaded = true;
    // 11. to 14. the engine and the databases
    if (isam::BTInitIsam(board().Config.NetworkType, isam::kBufferHeapLimited, 0) == 0)
        StopProgram("BTInitIsam Failed.  IsamError: " + std::to_string(isam::engine().IsamError));
    isam::InitVarRecBuffer(512);
    if (!isam::engine().IsamSucceeded)
        StopProgram("Unable to allocate memory for variable record buffer.  IsamError: " +
                    std::to_string(isam::engine().IsamError));
    isam::SetFlushOnModify(false);
    SetFatalReport(IsamFatal);
    SetDbWarningReport(DbWarning);
    FileDB db;
    if (!db.Init()) StopProgram("Unable to init File database.  IsamError: " + std::to_string(isam::engine().IsamError));
    TUsersDatabase users;
    if (!users.Init())
        StopProgram("Unable to init User database.  IsamError: " + std::to_string(isam::engine().IsamError));
    if (!cmd.overlong.empty()) StopProgram(cmd.overlong + " is longer than 64 characters.");
    if (!cmd.interactive && (cmd.area < 1 || cmd.area > board().Config.NumFileAreas))
        StopProgram("File area " + std::to_string(cmd.area) + " is not one of the " +
                    std::to_string(board().Config.NumFileAreas) + " file areas of the configuration.");

    // 15. the main screen (a batch run in the background goes on without it)
    if (cmd.interactive || TerminalInForeground()) StartTerminalScreen();
    kit::SetMonoDisplay((cmd.mono && !cmd.colour) || !TerminalShowsColour());
    kit::SetMouseEnabled(!cmd.noMouse);
    prog.tallAtStart = screen().TallMode();
    if (cmd.tall && !screen().TallMode()) screen().SetTallMode(true);
    kit::KitHooks& hooks = kit::DefaultHooks();
    hooks.idle = toolui::IdleClock;
    hooks.help = [](int topic) { ShowHelp(topic); };
    hooks.error = KitError;
    hooks.noInput = NoKeyboard;
    kit::HiddenCursor();
    MainScreen main;
    main.Open();

    TFileProcessor processor(db, users, areaFile);
    processor.PromptDescription = PromptDescription;
    prog.processor = &processor;
    // 16. the batch slot, or the screens
    if (!cmd.interactive) processor.ProcessSlot(prog.slots[0]);
    else RunInteractive();
    // 17. the end
    if (screen().HasTerminal() && !EndingSignal()) DelayMs(500);
    prog.processor = nullptr;
    CloseAll(main, users, db, areaFile);
    MemFree(prog.slots, kSlotBlock);
    prog.slots = nullptr;
    if (screen().TallMode() && !prog.tallAtStart) screen().SetTallMode(false);
    kit::NormalCursor();
    EndTerminalScreen();
    return 0;
}

}  // namespace tv::filedb
