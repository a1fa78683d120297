// tvFILE as a batch file or a sysop at a terminal runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/nodeinfo.h"
#include "common/typedfile.h"
#include "filedb/filedb.h"
#include "filedb/filelog.h"
#include "filedb/text.h"
#include "filedb/tvfile.h"
#include "isam/engine.h"
#include "isam/varrec.h"
#include "platform/dosfs.h"
#include "platform/memory.h"
#include "tools/mkhome/mkhome.h"
#include "tools/qxcheck/qxcheck.h"
#include "tools/testing/temp_dir.h"
#include "tools/testing/tmux.h"

namespace tv::filedb {
namespace {

using tv::testing::ProgramPath;
using tv::testing::RunResult;

// Runs the program against a throwaway home and checks what it leaves behind: exit code, console
// text, log lines and the databases. GoogleTest builds a new fixture for each test, so files
// broken or added in one test are not seen by the next. Tests reach the program in several ways:
// as a child process through Run, inside a tmux terminal when screens or job control matter, or by
// calling RunTvFile directly when memory limits or file hooks must be set inside the process.
// Afterwards they read the results back from disk with Log and TotalFiles.
class TvFileProgram : public ::testing::Test {
protected:
    RunResult Run(const std::vector<std::string>& args) { return home.Run("tvFILE", args); }
    // Splits at line feeds and drops the carriage return before them, so tests compare plain text.
    // Empty lines are kept and count towards the indexes the tests use.
    std::vector<std::string> Log() {
        std::vector<std::string> lines;
        std::istringstream in(home.ReadFile("BBS/TVFILE.LOG"));
        for (std::string l; std::getline(in, l);) {
            if (!l.empty() && l.back() == '\r') l.pop_back();
            lines.push_back(l);
        }
        return lines;
    }
    // Copies the master record from the start of NODEINFO.DAT, so the count is what a finished run
    // left on disk. Tests compare it with an earlier reading and need not know how many files the
    // sample home starts with.
    int32_t TotalFiles() {
        NodeInfoMasterRec m{};
        std::string data = home.ReadFile("BBS/NODEINFO.DAT");
        std::memcpy(&m, data.data(), sizeof m);
        return m.TotalFiles;
    }
    mkhome::TempHome home;
};

TEST_F(TvFileProgram, ABatchRunAddsTheAreaAndLogsIt) {
    int32_t before = TotalFiles();
    RunResult r = Run({"/F:2", "/D:FILES\\GAMES\\FILES.BBS", "/G", "/I"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    std::vector<std::string> log = Log();
    // The checks below use fixed positions, from the start line at 0 over the Added count at 7 to
    // the finish line at 11. A log of another length must end the test here, before it is indexed.
    ASSERT_EQ(log.size(), 12u);
    // rfind with position 0 tests for a prefix, which leaves the varying rest of the line
    // unchecked.
    EXPECT_EQ(log[0].rfind("** tvFILE started on  ", 0), 0u);
    EXPECT_EQ(log[1], "File  CHESS21.ZIP   skipped      2 - Games");  // in the sample database already
    EXPECT_EQ(log[3], "File  SPACEWAR.ZIP  added to     2 - Games");
    EXPECT_EQ(log[6], "File  LOSTGAME.ZIP  skipped      2 - Games");  // not on disk
    EXPECT_EQ(log[7], "   Added: 3");
    EXPECT_EQ(log[11].rfind("** tvFILE finished on ", 0), 0u);
    EXPECT_EQ(TotalFiles(), before + 3);
    EXPECT_TRUE(r.out.empty()) << r.out;

    // the usage, with and without /F
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"/M"}, {"/?"}, {"/F:1", "/X"}}) {
        // An unknown switch gives the usage even beside a valid area, and asking for the usage is
        // a success, hence exit code 0.
        r = Run(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out.rfind("tvFILE  Version 4.00\nTorvale! File Database Utility\nUsage: tvFILE [options]\nOptions are:\n"
                              "/M               Force monochrome display\n", 0),
                  0u)
            << r.out;
        EXPECT_NE(r.out.find("/F:nnnnn         File area to modify  (REQUIRED)\n"), std::string::npos);
    }
}

TEST_F(TvFileProgram, StartUpFailuresStopWithTheirLogLines) {
    const std::string config = home.ReadFile("BBS/BOARDCFG.DAT"), byNumber = home.ReadFile("BBS/FILEAREA.UX");
    // One broken start. The console text may stand anywhere in the output, while logged must equal
    // the last line but one. breakHome is a plain function pointer, so its lambdas capture nothing
    // and are handed the home and the intact configuration.
    struct Case {
        const char* what;
        void (*breakHome)(mkhome::TempHome&, const std::string&);
        std::vector<std::string> args;
        const char* console;
        const char* logged;
        const char* second;  // the start of the log's last line
    };
    // The values sit just past a limit. Area 4 is one above the three configured. Area 65538 is
    // 65536 + 2, so cut to 16 bits it would pass as the existing area 2. The stored path has 19
    // characters up to GAMES\, then five folders of 9, which makes 64, and the X is the 65th. The
    // description file is given in lower case and expected in upper case in the message.
    const Case cases[] = {
        {"no FILEAREA.UX", [](mkhome::TempHome& h, const std::string&) { std::filesystem::remove(h.Linux("BBS/FILEAREA.UX")); },
         {"/F:1"}, "PROGRAM HALTED Unable to find \"FILEAREA.UX\".", ">> Unable to find \"FILEAREA.UX\". <<", ">> Date: "},
        {"no BOARDCFG.DAT", [](mkhome::TempHome& h, const std::string&) { std::filesystem::remove(h.Linux("BBS/BOARDCFG.DAT")); },
         {"/F:1"}, "PROGRAM HALTED\nUnable to open \"BOARDCFG.DAT\".", ">> Unable to open \"BOARDCFG.DAT\". <<",
         ">> IOError: 2 <<"},
        {"a short BOARDCFG.DAT",
         [](mkhome::TempHome& h, const std::string& cfg) { h.WriteFile("BBS/BOARDCFG.DAT", cfg.substr(0, 1000)); }, {"/F:1"},
         "PROGRAM HALTED\nUnable to read \"BOARDCFG.DAT\".", ">> Unable to read \"BOARDCFG.DAT\". <<", ">> IOError: 100 <<"},
        {"an area the configuration does not have", [](mkhome::TempHome&, const std::string&) {}, {"/F:4"},
         "PROGRAM HALTED File area 4 is not one of the 3 file areas of the configuration.",
         ">> File area 4 is not one of the 3 file areas of the configuration. <<", ">> Date: "},
        {"an area beyond a Word", [](mkhome::TempHome&, const std::string&) {}, {"/F:65538"},
         "PROGRAM HALTED File area 65538 is not one of the 3 file areas of the configuration.",
         ">> File area 65538 is not one of the 3 file areas of the configuration. <<", ">> Date: "},
        // cut to the 64 characters of its field, the path would name another folder or file
        {"a stored path over 64 characters", [](mkhome::TempHome&, const std::string&) {},
         {"/F:2", "/S:C:\\BBS\\FILES\\GAMES\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\X"},
         "PROGRAM HALTED Stored path C:\\BBS\\FILES\\GAMES\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\X is "
         "longer than 64 characters.",
         ">> Stored path C:\\BBS\\FILES\\GAMES\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\X is longer than 64 "
         "characters. <<",
         ">> Date: "},
        {"a description file over 64 characters", [](mkhome::TempHome&, const std::string&) {},
         {"/F:2", "/d:c:\\bbs\\files\\games\\abcdefgh\\abcdefgh\\abcdefgh\\abcdefgh\\abcdefgh\\F.BBS"},
         "PROGRAM HALTED Description file C:\\BBS\\FILES\\GAMES\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\F.BBS "
         "is longer than 64 characters.",
         ">> Description file C:\\BBS\\FILES\\GAMES\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\F.BBS is longer "
         "than 64 characters. <<",
         ">> Date: "},
        {"no terminal for the screens", [](mkhome::TempHome&, const std::string&) {}, {},
         "PROGRAM HALTED tvFILE needs a terminal for its screens",
         ">> tvFILE needs a terminal for its screens; give a processing switch to run in batch <<", ">> Date: "},
    };
    for (const Case& c : cases) {
        // The cases share one home, so what an earlier case removed or shortened is put back
        // first. The log goes too, so its last lines can only come from this run.
        home.WriteFile("BBS/BOARDCFG.DAT", config);
        home.WriteFile("BBS/FILEAREA.UX", byNumber);
        std::filesystem::remove(home.Linux("BBS/TVFILE.LOG"));
        mkhome::TempHome& h = home;
        c.breakHome(h, config);
        RunResult r = Run(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.what;
        EXPECT_NE(r.out.find(c.console), std::string::npos) << c.what << ": " << r.out;
        std::vector<std::string> log = Log();
        // Without two lines, the unsigned size() - 2 below would wrap round to a huge index.
        ASSERT_GE(log.size(), 2u) << c.what;
        EXPECT_EQ(log[log.size() - 2], c.logged) << c.what;
        EXPECT_EQ(log.back().rfind(c.second, 0), 0u) << c.what << ": " << log.back();
    }

    // a log that cannot be opened ends the program at once, with exit code 1
    std::filesystem::remove(home.Linux("BBS/TVFILE.LOG"));
    // A directory under the log's name makes the open fail whatever rights the user running the
    // test has.
    std::filesystem::create_directory(home.Linux("BBS/TVFILE.LOG"));
    RunResult r = Run({"/F:1"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.rfind("Unable to open \"TVFILE.LOG\".  IoError:", 0), 0u) << r.out;
}

// A reader of its lines that went away (`tvFILE /F:4 ... | head -1`) must not end a stop before
// its reason is logged, nor give the broken pipe's exit code for the stop's.
TEST_F(TvFileProgram, AConsoleReaderThatGoesAwayKeepsTheStopAndItsLog) {
    // Area 4 is chosen because it makes the program write a console line before it stops, and that
    // write meets the missing reader. The drive mapping is passed here because this call does not
    // go through Run.
    const int code = tv::testing::RunWithoutConsoleReader({ProgramPath("tvFILE"), "/F:4"}, home.HomeLinux(),
                                                          {"TVDRIVES=C=" + home.Root()});
    EXPECT_EQ(code, 1);
    std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], ">> File area 4 is not one of the 3 file areas of the configuration. <<");
}

TEST_F(TvFileProgram, LackOfMemoryForTheSlotsEndsWithExitCodeOne) {
    // This run shares the test's process, so the log's state is reset before it and again at the
    // end, to keep it from reaching other tests.
    ResetFileLog();
    int code = 0;
    {
        // The budget ends with the block, so reading the log and the checks have normal memory
        // again.
        ScopedMemBudget budget(100);
        code = RunTvFile({"/F:1"});
    }
    EXPECT_EQ(code, 1);
    std::vector<std::string> log = Log();
    // The reason is the last line: no finish line follows it.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "Insufficient memory to add new files.");
    ResetFileLog();
}

// Started in the background of an interactive shell, a batch run goes on there without its
// screen: with it the terminal would stop the run until `fg`, ALLFILES in use all the while.
TEST_F(TvFileProgram, ABatchRunStartedInTheBackgroundRunsThere) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    const int32_t before = TotalFiles();
    testing::TmuxSession t;
    // An interactive shell gives the job control this test needs. The fixed prompt lets the next
    // wait tell when the shell is ready for keys.
    ASSERT_TRUE(t.Start("PS1='$ ' HISTFILE= TVDRIVES=C=" + home.Root() + " sh -i", home.HomeLinux()));
    ASSERT_TRUE(t.WaitFor("$")) << t.Capture();
    t.SendKeys({ProgramPath("tvFILE") + " /F:2 '/D:FILES\\GAMES\\FILES.BBS' /G /I &", "Enter"});
    // The typed command shows "rc=$?" on the screen, so waiting for "rc=0" matches only the output
    // of echo. That the run did its work is shown by the file count below.
    t.SendKeys({"wait; echo rc=$?", "Enter"});
    EXPECT_TRUE(t.WaitFor("rc=0")) << t.Capture();
    // A shell reports a suspended job with this word.
    EXPECT_EQ(t.Capture().find("Stopped"), std::string::npos) << t.Capture();
    EXPECT_EQ(TotalFiles(), before + 3);
}

TEST_F(TvFileProgram, ASysopPreparesASlotAndRunsIt) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    // as in an installation, the help file lies beside the program, not in the home
    std::filesystem::remove(home.Linux("BBS/TVFILE.HLP"));
    testing::TmuxSession t;
    ASSERT_TRUE(t.Start("TVDRIVES=C=" + home.Root() + " " + ProgramPath("tvFILE"), home.HomeLinux()));
    ASSERT_TRUE(t.WaitFor(" File Areas to Process ")) << t.Capture();
    EXPECT_TRUE(t.WaitFor("INS Add")) << t.Capture();
    // IC is tmux's name for the Insert key, not two letters.
    t.SendKeys({"IC"});
    ASSERT_TRUE(t.WaitFor(" Description File Options ")) << t.Capture();
    // area 3, descriptions from its FILES.BBS, extended descriptions
    t.SendKeys({"Down", "C-y", "3", "Down", "Down", "Down", "Down", "Down", "+", "Down"});
    t.SendKeys({"FILES\\UTILS\\FILES.BBS", "Down", "Down", "Y", "F10"});
    ASSERT_TRUE(t.WaitFor("3     Adding, desc. in file")) << t.Capture();
    // The first F10 left the form and put the slot in the list. This one processes the slots.
    t.SendKeys({"F10"});
    ASSERT_TRUE(t.WaitFor(" Statistics ")) << t.Capture();
    EXPECT_TRUE(t.WaitFor("Area:3  Added:1  Skipped:3  Updated:0")) << t.Capture();
    t.SendKeys({"Enter"});
    // The window must be gone before the screen is captured, or the check below could read a
    // screen not yet redrawn.
    ASSERT_TRUE(t.WaitGone(" Statistics ")) << t.Capture();
    EXPECT_FALSE(t.Capture().find("Adding, desc. in file") != std::string::npos);  // the slots start afresh
    // F1: the help
    t.SendKeys({"F1"});
    EXPECT_TRUE(t.WaitFor("File Areas to Process")) << t.Capture();
    // The heading waited for above also stands on the main screen, so this text is what shows that
    // the help opened.
    EXPECT_TRUE(t.WaitFor("up to 50 processing slots")) << t.Capture();
    t.SendKeys({"Escape"});
    ASSERT_TRUE(t.WaitGone("up to 50 processing slots")) << t.Capture();
    // The first Escape closed the help, this one leaves the program. The loop then waits up to 400
    // times 25 ms, about 10 seconds; if the program never ends, status stays -1 and the check
    // fails.
    t.SendKeys({"Escape"});
    int status = -1;
    for (int i = 0; i < 400 && !t.Ended(status); ++i) usleep(25000);
    EXPECT_EQ(status, 0) << t.Capture();
    std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[1], "File  PKZ204G.EXE   skipped      3 - Utilities");
    EXPECT_EQ(log[3], "File  BACKUP12.ZIP  added to     3 - Utilities");
}

// An ending signal in the middle of a batch pass: the pass stops at its next file, the databases
// are closed as at a normal end, and then the signal ends the program. Every file logged as added
// is in ALLFILES with its keyword, in the record and in the quick index.
TEST_F(TvFileProgram, AnEndingSignalMidPassLeavesTheDatabaseSound) {
    // Enough files that a signal at the chosen writes falls inside the pass: some files must be
    // added, but not all 60.
    constexpr int kFiles = 60;
    std::string list;
    for (int i = 0; i < kFiles; ++i) {
        // Starting at 100 keeps the number three digits wide, so the checks can recover i from the
        // name. Each file also gets its own word: i = 27 gives SIG127.ZIP and WORDBB, since 27 /
        // 26 and 27 % 26 are both 1.
        const std::string name = "SIG" + std::to_string(100 + i) + ".ZIP";
        home.WriteFile("BBS/FILES/GAMES/" + name, "x");
        list += name + std::string(35 - name.size(), ' ') + "Puzzle WORD" + char('A' + i / 26) + char('A' + i % 26) + "\r\n";
    }
    home.WriteFile("BBS/SIGFILES.BBS", list);
    // Each case raises sig at the nth write to a path ending in file, which fixes the moment by
    // the program's progress and not by time.
    const struct { uint8_t driver; int sig; dos::Op op; const char* file; int nth; } cases[] = {
        // the single-user driver keeps the keyword index's words until the index is closed
        {isam::kNetSingleUser, SIGTERM, dos::Op::Write, "TVFILE.LOG", 12},   // between two files
        {isam::kNetSingleUser, SIGHUP, dos::Op::Write, "ALLFILES.DAT", 20},  // inside a record
        {isam::kNetShare, SIGINT, dos::Op::Write, "ALLFILES.QX", 41},        // inside the keyword index
    };
    const std::string config = home.ReadFile("BBS/BOARDCFG.DAT");
    for (const auto& c : cases) {
        std::string cfg = config;
        cfg[offsetof(BoardConfigRec, NetworkType)] = char(c.driver);
        home.WriteFile("BBS/BOARDCFG.DAT", cfg);
        // Each case starts without these files, so writes are counted from an empty database and
        // the log names only this case's additions.
        for (const char* f : {"FILEDB/ALLFILES.DAT", "FILEDB/ALLFILES.IX", "FILEDB/ALLFILES.QX", "TVFILE.LOG"})
            std::filesystem::remove(home.Linux(std::string("BBS/") + f));
        // The signal has to end a process, so the run happens in a child and the test reads how it
        // died.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int seen = 0;
            // The hook returns 0 throughout and serves only as the place to raise the signal.
            // Comparing with == makes it fire once, so the closing writes that follow are not
            // interrupted again.
            dos::SetFaultHook([&](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
                if (op == c.op && path.ends_with(c.file) && ++seen == c.nth) raise(c.sig);
                return 0;
            });
            ResetFileLog();
            // _Exit skips destructors and exit handlers, so the child does not tear down its copy
            // of the fixture. A run that returns normally shows as exit code 100 or more, which
            // the signal check below rejects.
            std::_Exit(100 + RunTvFile({"/F:2", "/D:SIGFILES.BBS", "/G"}));
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << c.sig << ": status " << status;
        std::vector<std::string> names, log = Log();
        // The name fills 12 columns after the 6 of "File  ", so "File  SIG100.ZIP    added to"
        // yields SIG100.ZIP once trimmed.
        for (const std::string& l : log)
            if (l.find(" added to ") != std::string::npos) names.push_back(std::string(Trim(l.substr(6, 12))));
        EXPECT_GT(names.size(), 0u) << c.sig;
        EXPECT_LT(names.size(), size_t(kFiles)) << c.sig;
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().rfind("** tvFILE finished on ", 0), 0u) << c.sig << ": " << log.back();

        // The test now opens the database in its own process. The configuration comes first,
        // because the driver to start is taken from its NetworkType.
        isam::IsamUnitInit();
        ASSERT_EQ(mkhome::ReadHomeConfig(home.home(), board().Config), 0);
        ASSERT_GT(isam::BTInitIsam(board().Config.NetworkType, isam::kBufferHeapLimited), 0);
        isam::InitVarRecBuffer(512);
        qxcheck::QxReport qx;
        std::string error;
        ASSERT_TRUE(qxcheck::CheckQxFile(home.Dos("FILEDB\\ALLFILES.QX"), qx, error)) << error;
        EXPECT_TRUE(qx.Sound()) << c.sig;
        // Static so that the lambda, which captures nothing, can write to it. It outlives the
        // loop's turn and is therefore cleared for each case.
        static std::string fatal;
        fatal.clear();
        SetFatalReport([](std::string_view text, int) { fatal = text; });
        FileDB db;
        const bool opened = db.Init();
        // Taken back before the result is checked, since a failing ASSERT leaves the test at once
        // and would leave the report installed.
        SetFatalReport(nullptr);
        ASSERT_TRUE(opened) << c.sig << ": " << fatal;
        for (const std::string& name : names) {
            int32_t ref = 0;
            // The log's claim is followed through the database: name and area 2 give the record
            // number, the record must hold the word, and the quick index must list that same
            // number under the word.
            ASSERT_TRUE(db.FindKey(kFileKeyNameArea, ref, NameAreaKey(name, 2))) << name;
            FileDataRec rec{};
            db.GetRec(ref, &rec);
            const int i = std::stoi(name.substr(3, 3)) - 100;
            const std::string word = std::string("WORD") + char('A' + i / 26) + char('A' + i % 26);
            bool kept = false;
            for (const auto& k : rec.Keywords) kept = kept || k.str() == word;
            EXPECT_TRUE(kept) << name;
            const std::vector<int32_t> recs = qx.RecordsOf(word);
            EXPECT_NE(std::find(recs.begin(), recs.end(), ref), recs.end()) << name;
        }
        // Closed before the next case, which deletes these files and may use another driver.
        db.Done();
        isam::IsamUnitInit();
    }
}

// A signal while the screens wait for a key: they leave as with Esc and the files are closed.
TEST_F(TvFileProgram, AnEndingSignalAtTheScreensClosesTheFiles) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    testing::TmuxSession t;
    // exec keeps the shell's process number, so the number written beforehand is that of the
    // program itself and the signal goes straight to it.
    ASSERT_TRUE(t.Start("echo $$ >tvfile.pid; TVDRIVES=C=" + home.Root() + " exec " + ProgramPath("tvFILE"), home.HomeLinux()));
    ASSERT_TRUE(t.WaitFor(" File Areas to Process ")) << t.Capture();
    t.SendKeys({"IC"});
    // Waiting for the form means the signal arrives with a second screen open over the list, so
    // more than one level has to be left.
    ASSERT_TRUE(t.WaitFor(" Description File Options ")) << t.Capture();
    ASSERT_EQ(kill(std::stoi(home.ReadFile("BBS/tvfile.pid")), SIGHUP), 0);
    int status = -1;
    for (int i = 0; i < 400 && !t.Ended(status); ++i) usleep(25000);
    std::vector<std::string> log = Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().rfind("** tvFILE finished on ", 0), 0u) << log.back();
    RunResult r = Run({"/F:2", "/D:FILES\\GAMES\\FILES.BBS"});  // ALLFILES opens again
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

}  // namespace
}  // namespace tv::filedb
