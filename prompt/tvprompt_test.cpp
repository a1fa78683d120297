#include "prompt/tvprompt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/config.h"
#include "platform/dosfs.h"
#include "platform/kit/cmdproc.h"
#include "platform/kit/helpview.h"
#include "platform/kit/script.h"
#include "platform/memory.h"
#include "platform/runtime.h"
#include "platform/xmem.h"
#include "prompt/commands.h"
#include "prompt/helptext.h"
#include "prompt/session.h"
#include "prompt/virtmem.h"
#include "tools/mkhome/mkhome.h"
#include "tools/testing/temp_dir.h"
#include "tools/testing/tmux.h"

namespace tv::prompt {
namespace {

using testing::ProgramPath;

struct HaltCalled {
    int code;
};
[[noreturn]] void ThrowHalt(int code) { throw HaltCalled{code}; }

TEST(PromptArgs, SwitchesByTheirFirstCharacter) {
    const struct {
        std::vector<std::string> args;
        bool tall, usage, colour, noMouse, mono;
    } cases[] = {
        {{}, false, false, false, false, false},
        {{"-k"}, false, false, false, true, false},
        {{"/K"}, false, false, false, true, false},
        {{"/Kill"}, false, false, false, true, false},
        {{"/x", "junk", "/", ""}, false, false, false, false, false},
        {{"/5"}, true, false, false, false, false},
        {{"-43"}, true, false, false, false, false},
        {{"/?"}, false, true, false, false, false},
        {{"-h", "/c", "m"}, false, true, true, false, true},
    };
    for (auto& c : cases) {
        PromptOptions o = ParsePromptArgs(c.args);
        const std::string name = c.args.empty() ? "" : c.args[0];
        EXPECT_EQ(o.tall, c.tall) << name;
        EXPECT_EQ(o.usage, c.usage) << name;
        EXPECT_EQ(o.colour, c.colour) << name;
        EXPECT_EQ(o.noMouse, c.noMouse) << name;
        EXPECT_EQ(o.mono, c.mono) << name;
    }
}

TEST(PromptProgram, UsageBeforeAnyScreen) {
    testing::TempDir dir;
    testing::RunResult r = testing::RunProgram({ProgramPath("tvPROMPT"), "/?"}, dir.Root(), {"TVDRIVES=C=" + dir.Root()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "tvPROMPT Version 4.00\nTorvale! prompt file editor\n\nUsage: tvPROMPT [options]\n\nOptions are:\n\n"
              "/M     Force monochrome display\n/C     Force color display\n/K     Turn off (kill) mouse\n"
              "/5     Force EGA/VGA 43/50 line display\n\n/?     Display this help screen\n\n");
    EXPECT_FALSE(dir.Exists("TVPROMPT.$$$"));

    // From a batch file, without a terminal: a message and exit code 1, nothing left behind.
    r = testing::RunProgram({ProgramPath("tvPROMPT")}, dir.Root(), {"TVDRIVES=C=" + dir.Root()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "tvPROMPT needs a terminal for its screens\n");
    dos::SearchRec sr;
    EXPECT_NE(dos::FindFirst("C:\\*.*", 0, sr), 0) << sr.Name;
}

struct StoreSetup : ::testing::Test {
    testing::TempDir dir;
    void TearDown() override {
        virtMem().Done();
        xmem::Install(xmem::Machine{});
        dos::SetFaultHook(nullptr);
    }
};

TEST_F(StoreSetup, ExpandedThenExtendedMemoryThenTheSwapFile) {
    const struct {
        xmem::Machine machine;
        VmBackend backend;
    } cases[] = {
        {{true, 32, true, 600}, VmBackend::Ems},
        {{true, 31, true, 600}, VmBackend::Xms},    // not all 32 pages: given back
        {{false, 0, true, 600}, VmBackend::Xms},
        {{false, 0, true, 599}, VmBackend::Disk},
        {{false, 0, false, 0}, VmBackend::Disk},
    };
    for (auto& c : cases) {
        xmem::Install(c.machine);
        ASSERT_TRUE(SetupPromptStore());
        EXPECT_EQ(virtMem().Backend(), c.backend) << c.machine.emsPages << " " << c.machine.xmsKb;
        if (c.backend == VmBackend::Disk) {
            EXPECT_TRUE(dos::FileExists(virtMem().SwapFile()));
        }
        virtMem().Done();
    }
}

TEST_F(StoreSetup, NoStoreAtAllEndsWithExitCodeOne) {
    xmem::Install(xmem::Machine{false, 0, false, 0});
    dos::SetFaultHook([](dos::Op op, const std::string&, uint32_t&) -> uint16_t {
        return op == dos::Op::Create ? dos::kAccessDenied : 0;
    });
    EXPECT_FALSE(SetupPromptStore());
    EXPECT_EQ(RunTvPrompt({}), 1);
    EXPECT_EQ(virtMem().Backend(), VmBackend::Heap);
}

TEST(PromptHome, ConfigurationReadOnlyAndTheDisplayFolder) {
    mkhome::TempHome home;
    session().Reset();
    // Another program holds BOARDCFG.DAT and lets nobody write it: it is still read.
    dos::Handle other = dos::kNoHandle;
    ASSERT_EQ(dos::Open("BOARDCFG.DAT", dos::kReadOnly | dos::kDenyWrite, other), 0);
    board().Config = BoardConfigRec{};
    ReadHomeFiles();
    dos::Close(other);
    EXPECT_EQ(board().Config.LanguagePath.str(), "C:\\BBS\\LANG\\");
    EXPECT_EQ(session().displayFileMask, "C:\\BBS\\DISPLAY\\*.*");
    EXPECT_EQ(LoadDirectory(), "C:\\BBS\\LANG\\");
    session().languageDir = "SPANISH";
    EXPECT_EQ(LoadDirectory(), "C:\\BBS\\LANG\\SPANISH\\");

    // Without the files: an all-zero configuration, the current directory, no display folder.
    dos::Delete("BOARDCFG.DAT");
    dos::Delete("CONFDESC.DAT");
    ReadHomeFiles();
    EXPECT_TRUE(board().Config.LanguagePath.empty());
    EXPECT_EQ(session().displayFileMask, "");
    EXPECT_EQ(LoadDirectory(), "SPANISH\\");
    session().Reset();
    board().Config = BoardConfigRec{};
}

// The main menu and the file commands in the sample home.
struct MenuTest : ::testing::Test {
    mkhome::TempHome home;
    kit::KitTest kit;
    PromptSession& s = session();
    std::vector<std::string> screens;  // each screen a key was read on, as one text

    void SetUp() override {
        s.Reset();
        ReadHomeFiles();
        kit::DefaultHooks().keyReader = [this](uint16_t&) {
            std::string all;
            for (int r = 1; r <= 25; ++r) all += kit::KitTest::Row(r) + "\n";
            if (screens.empty() || screens.back() != all) screens.push_back(all);
            return false;
        };
        kit::DefaultHooks().noInput = [] { ADD_FAILURE() << "a screen waits for a key the script does not give"; };
    }
    void TearDown() override {
        s.Reset();
        board().Config = BoardConfigRec{};
        rt::SetHaltHook(nullptr);
    }
    void Menu(std::string_view keys) {
        ASSERT_TRUE(kit::PushKeys(keys)) << keys;
        RunMainMenu();
        EXPECT_EQ(keyboard().Pending(), 0u) << "keys left over";
    }
    bool Showed(const std::string& text) const {
        for (auto& sc : screens)
            if (sc.find(text) != std::string::npos) return true;
        return false;
    }
};

// Menu keys from the first item: Select Language, Load Prompts, Load ASCII, Edit, Edit RIP,
// Save, Save ASCII, Exit.
constexpr const char* kLoadBinary = "<Down><Enter><^Y>TORVALE.PRM<Enter>";

TEST_F(MenuTest, LoadEditSaveAsTextAndLoadThat) {
    // Loaded: the selection is on Edit Prompts; the originals come from the .DEF beside it.
    Menu(std::string(kLoadBinary) + "<Enter><End>!<Esc><Esc><Enter><Esc>y");
    EXPECT_EQ(s.currentFile, "C:\\BBS\\LANG\\TORVALE.PRM");
    EXPECT_EQ(s.store.Count(), 1500);
    EXPECT_EQ(s.store.Text(PromptKind::Regular, 1), "@0E@!");
    EXPECT_EQ(s.originalsFile, "C:\\BBS\\LANG\\TORVALE.DEF");
    EXPECT_TRUE(Showed("Original Prompt"));
    EXPECT_TRUE(Showed("File has been modified.  Discard your changes?"));  // Enter is No
    EXPECT_TRUE(s.modified);
    EXPECT_TRUE(Showed("File: TORVALE.PRM    Modified: YES"));

    // Saved in the text form under the name the dialog proposes; the mark goes.
    Menu("<Down*6><Enter><Enter><Esc>");
    EXPECT_FALSE(s.modified);
    std::string asc = home.ReadFile("BBS/LANG/TORVALE.ASC");
    EXPECT_EQ(asc.substr(0, 11), "@0E@!\r\n@1F@");
    EXPECT_EQ(std::count(asc.begin(), asc.end(), '\n'), 3000);

    // Loaded from the text form: no originals.
    Menu("<Down*2><Enter><^Y>TORVALE.ASC<Enter><Enter><Esc><Esc>");
    EXPECT_EQ(s.currentFile, "C:\\BBS\\LANG\\TORVALE.ASC");
    EXPECT_FALSE(s.originals);
    EXPECT_EQ(s.store.Text(PromptKind::Regular, 1), "@0E@!");
    EXPECT_TRUE(Showed("Default prompt display disabled in ASCII mode"));
}

TEST_F(MenuTest, TheLoadDialogsProposeTheLoadedFileInTheirOwnForm) {
    Menu(std::string(kLoadBinary) + "<Esc>");
    const std::string first = s.store.Text(PromptKind::Regular, 1);
    Menu("<Down*6><Enter><Enter><Esc>");  // saved as TORVALE.ASC
    // Enter on what the text form's dialog proposes loads the text form, not the binary file
    Menu("<Down*2><Enter><Enter><Esc>");
    EXPECT_EQ(s.currentFile, "C:\\BBS\\LANG\\TORVALE.ASC");
    EXPECT_EQ(s.store.Count(), 1500);
    EXPECT_EQ(s.store.Text(PromptKind::Regular, 1), first);
    // and the binary form's dialog the binary file
    Menu("<Down><Enter><Enter><Esc>");
    EXPECT_EQ(s.currentFile, "C:\\BBS\\LANG\\TORVALE.PRM");
    EXPECT_EQ(s.store.Count(), 1500);
    EXPECT_EQ(s.store.Text(PromptKind::Regular, 1), first);
}

TEST_F(MenuTest, ALanguageChangeUnloadsAndTheLoadOpensItsFolder) {
    Menu(std::string(kLoadBinary) + "<Esc>");
    ASSERT_EQ(s.store.Count(), 1500);
    // Changed prompts: the question first; No leaves everything as it was.
    s.modified = true;
    Menu("<Enter>n<Esc>y");
    EXPECT_TRUE(Showed("File has been modified.  Select new language?"));
    EXPECT_EQ(s.languageName, "DEFAULT");
    EXPECT_EQ(s.store.Count(), 1500);
    EXPECT_TRUE(s.modified);

    // Yes, and the second language: nothing is loaded any more, so the Down keys pass the edit
    // and save items by (the editor would wait for keys the script does not give).
    screens.clear();
    Menu("<Enter>y<Down><Enter><Down><Enter><Esc><Down*2><Enter>");
    EXPECT_TRUE(Showed(" Select Language"));
    EXPECT_TRUE(Showed("         - English (default)"));
    EXPECT_TRUE(Showed("SPANISH  - Espanol"));
    EXPECT_EQ(s.languageDir, "SPANISH");
    EXPECT_EQ(s.languageNumber, 2u);
    EXPECT_EQ(s.store.Count(), 0);
    EXPECT_FALSE(s.modified);
    EXPECT_TRUE(Showed("C:\\BBS\\LANG\\SPANISH\\*.PRM"));  // the load dialog's folder
    EXPECT_TRUE(Showed("Language: SPANISH  File: NONE"));
}

TEST_F(MenuTest, SaveOverTheFileTheOriginalsComeFrom) {
    dos::Delete("LANG\\TORVALE.DEF");
    Menu(std::string(kLoadBinary) + "<Enter><End>!<Esc><Down*2><Enter><Enter><Up*2><Enter><Esc><Esc>");
    EXPECT_EQ(s.originalsFile, "C:\\BBS\\LANG\\TORVALE.PRM");
    EXPECT_EQ(home.ReadFile("BBS/LANG/TORVALE.PRM").substr(0, 6), "\x05@0E@!");
    EXPECT_EQ(home.ReadFile("BBS/LANG/TORVALE.PRM").size(), 3000u * 161);
    EXPECT_FALSE(s.modified);
    // The originals are the file as it is now.
    std::string original;
    ASSERT_TRUE(s.originals->Read(1, original));
    EXPECT_EQ(original, "@0E@!");
    dos::SearchRec sr;
    EXPECT_NE(dos::FindFirst("LANG\\*.$$$", 0, sr), 0) << sr.Name;
}

TEST_F(MenuTest, SaveFailuresKeepTheMark) {
    Menu(std::string(kLoadBinary) + "<Esc>");
    s.modified = true;
    Menu("<Down*5><Enter><^Y>C:\\NONE\\X.PRM<Enter><Enter>"
         "<Down><Enter><^Y>C:\\NONE\\X.ASC<Enter><Enter><Esc>y");
    EXPECT_TRUE(Showed("Unable to create \"X.PRM\".  IoErr:3"));
    EXPECT_TRUE(Showed("Unable to create \"X.ASC\". IoErr:3"));
    EXPECT_TRUE(s.modified);
}

TEST_F(MenuTest, ALoadThatFailsAfterDroppingThePromptsLeavesNothingMarked) {
    Menu(std::string(kLoadBinary) + "<Esc>");
    s.modified = true;
    home.WriteFile("BBS/LANG/SHORT.PRM", std::string(161, '\0'));  // one record: nothing to load
    screens.clear();
    // the changes given up, a load that fails: Exit then has no changes to ask about (the "y"
    // answers the question where one comes, so that the menu ends either way)
    ASSERT_TRUE(kit::PushKeys("<Down><Enter>y<^Y>SHORT.PRM<Enter><Esc>y"));
    RunMainMenu();
    keyboard().Clear();
    EXPECT_TRUE(Showed("File has been modified.  Load new file anyway?"));
    EXPECT_EQ(s.store.Count(), 0);
    EXPECT_FALSE(s.modified);
    EXPECT_FALSE(Showed("Discard your changes?"));
    EXPECT_TRUE(Showed("File: NONE           Modified: NO "));
}

TEST_F(MenuTest, AFileLargerThanTheMemoryStoreGoesToTheSwapFile) {
    xmem::Install(xmem::Machine{});
    ASSERT_TRUE(SetupPromptStore());
    ASSERT_EQ(virtMem().Backend(), VmBackend::Ems);
    // 1,700 prompts of each kind: more than the 32 pages of expanded memory hold
    std::string file;
    for (int k = 0; k < 2; ++k)
        for (int n = 1; n <= 1700; ++n) {
            std::string t = (k ? "RIP " : "Prompt ") + std::to_string(n);
            file += char(t.size()) + t + std::string(160 - t.size(), '\0');
        }
    home.WriteFile("BBS/LANG/BIG.PRM", file);
    rt::SetHaltHook(ThrowHalt);  // the out-of-memory stop
    EXPECT_NO_THROW(Menu("<Down><Enter><^Y>BIG.PRM<Enter><Esc>"));
    keyboard().Clear();
    EXPECT_EQ(s.store.Count(), 1700);
    EXPECT_EQ(s.store.Text(PromptKind::Rip, 1700), "RIP 1700");
    EXPECT_EQ(s.store.Text(PromptKind::Regular, 1), "Prompt 1");
    EXPECT_EQ(virtMem().Backend(), VmBackend::Disk);
    EXPECT_FALSE(Showed("Insufficient memory"));
    s.Reset();
    virtMem().Done();
    s.store.moreRoom = nullptr;
}

TEST_F(MenuTest, NoRoomForThePromptsEndsTheProgram) {
    rt::SetHaltHook(ThrowHalt);
    int code = -1;
    try {
        ScopedMemBudget budget(1000);
        Menu(std::string(kLoadBinary) + "<Enter>");
    } catch (const HaltCalled& h) {
        code = h.code;
    }
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(Showed("Insufficient memory to load regular prompts."));
    EXPECT_EQ(s.store.Count(), 0);
    keyboard().Clear();
}

TEST(PromptHelp, TopicsAndTheirWindow) {
    kit::HelpFile f;
    f.Parse(PromptHelpText());
    for (int n = 1; n <= 9; ++n) {
        const kit::HelpFile::Topic* t = f.Find(n);
        ASSERT_NE(t, nullptr) << n;
        for (auto& line : t->lines) EXPECT_LE(line.size(), 66u) << n << ": " << line;
    }

    testing::TempDir dir;  // no TVPROMPT.HLP: the program's own texts
    kit::KitTest kit;
    std::vector<std::string> titles, footers;
    kit::DefaultHooks().keyReader = [&](uint16_t&) {
        titles.push_back(kit::KitTest::Row(7));
        footers.push_back(kit::KitTest::Row(19));
        return false;
    };
    kit::PushKeys("<Esc><Esc>");
    PromptHelp(4);
    PromptHelp(kit::kHelpIndex);
    PromptHelp(10);  // no such topic: nothing
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_NE(titles[0].find(" Editing Prompts "), std::string::npos) << titles[0];
    EXPECT_NE(titles[1].find(" Main Menu "), std::string::npos) << titles[1];
    EXPECT_NE(footers[0].find(" Press F1 for topic index "), std::string::npos) << footers[0];
}

TEST(PromptExitHandler, ReportsARunTimeErrorOnTheLastRow) {
    kit::KitTest kit;
    rt::Runtime& r = rt::runtime();
    const rt::ExitProcFn before = r.ExitProc;
    const rt::ExitProcFn next = [] {};
    r.ExitProc = next;
    InstallPromptExit();
    ASSERT_NE(r.ExitProc, next);
    r.ExitCode = 216;
    r.ErrorAddr = 0x0012ABCD;
    r.ErrorAddrSet = true;
    r.ExitProc();
    EXPECT_EQ(r.ExitProc, next);
    EXPECT_FALSE(r.ErrorAddrSet);
    const std::vector<std::string> lines = {
        "A totally rude internal critical error has occurred!",
        "Like, tvPROMPT went FUBAR with Error 216 at about 0012:ABCD.",
        "Write these numbers down and report this programming transgression to Alder!",
        "tvPROMPT Version 4.00",
    };
    for (int i = 0; i < 4; ++i) EXPECT_EQ(kit::KitTest::Row(21 + i).substr(0, lines[size_t(i)].size()), lines[size_t(i)]);
    EXPECT_EQ(screen().At(24, 1).attr, 0x4F);

    // A normal end reports nothing.
    InstallPromptExit();
    r.ExitProc();
    EXPECT_EQ(r.ExitProc, next);
    EXPECT_EQ(kit::KitTest::Row(24).substr(0, 21), "tvPROMPT Version 4.00");
    r.ExitProc = before;
    r.ExitCode = 0;
}

// Stopped with Ctrl+Z and then ended from the shell (bash's `kill %1` goes on with SIGCONT after
// SIGTERM): the program ends, and leaves the shell's terminal as the stop gave it back.
TEST(PromptProgram, StoppedAndThenEndedFromTheShellItEnds) {
    if (std::system("command -v bash tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "bash or tmux is not installed";
    mkhome::TempHome home;
    testing::TmuxSession t;
    // no history file: the shell, ended with its server, would add to the runner's own
    ASSERT_TRUE(t.Start("PS1='$ ' HISTFILE= TVDRIVES=C=" + home.Root() + " bash --norc --noprofile -i", home.HomeLinux()));
    ASSERT_TRUE(t.WaitFor("$")) << t.Capture();
    t.SendKeys({ProgramPath("tvPROMPT"), "Enter"});
    ASSERT_TRUE(t.WaitFor("tvPROMPT Main Menu")) << t.Capture();
    t.SendKeys({"C-z"});
    ASSERT_TRUE(t.WaitFor("Stopped")) << t.Capture();
    t.SendKeys({"kill %1; sleep 1; jobs", "Enter"});
    EXPECT_TRUE(t.WaitFor("Terminated")) << t.Capture();
    // nothing written over the shell's lines (the ending wrote no screen of its own there)
    EXPECT_NE(t.Capture().find("$ kill %1; sleep 1; jobs\n"), std::string::npos) << t.Capture();
}

// The program at a terminal: load the sample prompts, change one, save them as text, load the
// text and find the change; the swap file or memory store leaves nothing behind.
TEST(PromptProgram, AtATerminal) {
    mkhome::TempHome home;
    testing::TmuxSession t;
    ASSERT_TRUE(t.Start("TVDRIVES=C=" + home.Root() + " " + ProgramPath("tvPROMPT"), home.HomeLinux()));
    ASSERT_TRUE(t.WaitFor("tvPROMPT Main Menu")) << t.Capture();
    t.SendKeys({"Down", "Enter"});
    ASSERT_TRUE(t.WaitFor(" Load Prompts ")) << t.Capture();
    t.SendKeys({"Tab", "Enter"});  // the first file of the list: TORVALE.PRM
    ASSERT_TRUE(t.WaitFor("File: TORVALE.PRM")) << t.Capture();
    t.SendKeys({"Enter"});
    ASSERT_TRUE(t.WaitFor(" Original Prompt ")) << t.Capture();
    t.SendKeys({"Down", "End", "Hello @USER@"});
    ASSERT_TRUE(t.WaitFor("Pat Sample")) << t.Capture();  // the preview
    t.SendKeys({"F10"});
    ASSERT_TRUE(t.WaitFor("Modified: YES")) << t.Capture();
    t.SendKeys({"Down", "Down", "Down", "Enter"});
    ASSERT_TRUE(t.WaitFor(" SAVE PROMPTS (ASCII) ")) << t.Capture();
    t.SendKeys({"Enter"});
    ASSERT_TRUE(t.WaitFor("Modified: NO")) << t.Capture();
    EXPECT_EQ(home.ReadFile("BBS/LANG/TORVALE.ASC").substr(0, 28), "@0E@\r\n@1F@Hello @USER@\r\n@07@");

    t.SendKeys({"Up", "Up", "Up", "Up", "Enter"});
    ASSERT_TRUE(t.WaitFor(" Load Prompts (ASCII) ")) << t.Capture();
    t.SendKeys({"Tab", "Enter"});
    ASSERT_TRUE(t.WaitFor("File: TORVALE.ASC")) << t.Capture();
    t.SendKeys({"Enter", "Down"});
    ASSERT_TRUE(t.WaitFor("Default prompt display disabled in ASCII mode")) << t.Capture();
    const std::string screen = t.Capture();
    const int row = testing::CapturedRowOf(screen, " Edit Prompt ");
    ASSERT_GT(row, 0) << screen;
    EXPECT_NE(screen.find("@1F@Hello @USER@"), std::string::npos) << screen;
    t.SendKeys({"Escape"});
    ASSERT_TRUE(t.WaitFor("tvPROMPT Main Menu")) << t.Capture();
    t.SendKeys({"Escape"});
    int status = -1;
    for (int i = 0; i < 200 && !t.Ended(status); ++i) usleep(25000);
    EXPECT_EQ(status, 0) << t.Capture();
    dos::SearchRec sr;
    EXPECT_NE(dos::FindFirst("C:\\BBS\\*.$$$", 0, sr), 0) << sr.Name;
}

// An installation keeps TVPROMPT.HLP beside the program; the home need not hold one. The program
// runs from a folder of its own here, with a help file that differs from its built-in texts.
TEST(PromptProgram, HelpComesFromBesideTheProgramWhenTheHomeHasNone) {
    mkhome::TempHome home;
    std::filesystem::remove(home.Linux("BBS/TVPROMPT.HLP"));
    std::filesystem::create_directory(home.Linux("TOOLS"));
    std::filesystem::copy_file(ProgramPath("tvPROMPT"), home.Linux("TOOLS/tvPROMPT"));
    home.WriteFile("TOOLS/TVPROMPT.HLP", "@@1 Main Menu\r\nThe installation's own help text.\r\n");
    testing::TmuxSession t;
    ASSERT_TRUE(t.Start("TVDRIVES=C=" + home.Root() + " " + home.Linux("TOOLS/tvPROMPT"), home.HomeLinux()));
    ASSERT_TRUE(t.WaitFor("tvPROMPT Main Menu")) << t.Capture();
    t.SendKeys({"F1"});
    ASSERT_TRUE(t.WaitFor("The installation's own help text.")) << t.Capture();
    t.SendKeys({"Escape"});
    ASSERT_TRUE(t.WaitGone("The installation's own help text.")) << t.Capture();
    t.SendKeys({"Escape"});
    int status = -1;
    for (int i = 0; i < 200 && !t.Ended(status); ++i) usleep(25000);
    EXPECT_EQ(status, 0) << t.Capture();
}

}  // namespace
}  // namespace tv::prompt
