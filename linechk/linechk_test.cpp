#include "linechk/linechk.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "door/porttest_support.h"
#include "platform/screen.h"
#include "tools/testing/temp_dir.h"
#include "tools/testing/terminal_emulator.h"

extern char** environ;

namespace tv::linechk {
namespace {

using tv::testing::TempDir;

TEST(DoorSysFile, WhatLinechkTakesFromIt) {
    const struct {
        std::vector<std::string> lines;
        bool local;
        int port;
        int32_t rate;
    } cases[] = {
        {{"COM0:", "9600", "8", "1", "38400"}, true, 0, 0},
        {{"COM2:", "9600", "8", "1", "38400"}, false, 2, 38400},
        {{"COM10:", "9600", "8", "1", "38400"}, false, 1, 38400},  // one digit only
        {{"COM1:", "", "", "", "19200 BPS"}, false, 1, 19200},
        {{"COMX:", "", "", "", "2400"}, false, 0, 2400},
        {{"COM0: "}, false, 0, 0},  // only "COM0:" itself is local
        {{"COM3:"}, false, 3, 0},   // a short file
        {{}, false, 0, 0},
    };
    for (const auto& c : cases) {
        DoorSys d = ParseDoorSys(c.lines);
        std::string first = c.lines.empty() ? "" : c.lines[0];
        EXPECT_EQ(d.Local, c.local) << first;
        EXPECT_EQ(d.Port, c.port) << first;
        EXPECT_EQ(d.Rate, c.rate) << first;
    }
}

// A run of LINECHK in this process: a home with its configuration and drop file, a machine with
// COM2 on an in-memory line, a clock that moves only when the program sleeps, scripted local keys.
struct DoorRun {
    explicit DoorRun(const std::string& doorSys, bool withConfig = true) {
        if (withConfig) dir.WriteFile("LINECHK.CFG", "C:\\DOOR.SYS\r\nSample BBS\r\n");
        dir.WriteFile("DOOR.SYS", doorSys);
    }
    int Start(const std::vector<std::string>& args, bool keyboardThere = false) {
        LineCheck program(out, keyboardThere);
        return program.Run(args);
    }
    ~DoorRun() { keyboard().Clear(); }
    TempDir dir;
    door::testing::PortBench bench;
    serial::MemoryLine& line = bench.AddUart(1);
    std::ostringstream out;
};

const std::string kBanner = "LINECHK Version 4.0\nDoor line test for TORVALE\n\n";
const std::string kPrompt = "Press any letter key to test send/receive or...\n\rPress [ENTER] to return to TORVALE!: ";

TEST(Linechk, MissingConfigurationFile) {
    DoorRun r("COM0:\r\n", false);
    EXPECT_EQ(r.Start({" linechk.cfg "}), 0);
    EXPECT_EQ(r.out.str(), kBanner + "Opening \"LINECHK.CFG\" file...\nFatal Error! Opening file LINECHK.CFG\n"
                                     "File does not exist.\n");
    EXPECT_EQ(r.bench.clock.SleptMs(), 2000);
}

// The configuration named by a Linux path in a folder with letters beyond ASCII ("Türen",
// "Рабочий"): the path is taken as typed, so the file is found.
TEST(Linechk, ALinuxPathToTheConfigurationIsTakenAsTyped) {
    DoorRun r("COM0:\r\n", false);
    const std::string rel = "Doors \xC3\xA4 \xD0\xA0\xD0\xB0\xD1\x81/linechk.cfg";
    r.dir.WriteFile(rel, "C:\\DOOR.SYS\r\nSample BBS\r\n");
    keyboard().PushText("\r");
    EXPECT_EQ(r.Start({" " + r.dir.Linux(rel) + " "}), 0);
    EXPECT_NE(r.out.str().find(" file...\nReading C:\\DOOR.SYS\nConnection is    LOCAL"), std::string::npos) << r.out.str();
}

// A Linux path is the system's own text: its letters beyond ASCII are shown as they are, in the
// configuration's and the drop file's names alike, found or not ("Dépôt" was "D├⌐p├┤t", its bytes
// taken for PC characters); a DOS path, the program's text, shows its PC characters.
TEST(Linechk, ALinuxPathIsShownAsItIs) {
    const std::string folder = "D\xc3\xa9p\xc3\xb4t";
    const struct {
        std::string cfg;    // LINECHK's parameter, below the drive's root
        bool dropThere;
        std::string shown;  // what the local screen shows after the banner ("@": the folder's path)
    } cases[] = {
        {folder + "/linechk.cfg", true, "Opening \"@/linechk.cfg\" file...\nReading @/DOOR.SYS\nConnection is    LOCAL"},
        {folder + "/none.cfg", false, "Opening \"@/none.cfg\" file...\nFatal Error! Opening file @/none.cfg\n"},
        // a control character is no letter of it: it is not sent to the terminal
        {folder + "/\x1b[2J.cfg", false, "Opening \"@/?[2J.cfg\" file...\nFatal Error! Opening file @/?[2J.cfg\n"},
        {folder + "/linechk.cfg", false,
         "Opening \"@/linechk.cfg\" file...\nFatal Error! Opening @/DOOR.SYS\nFile does not exist.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        DoorRun r("", false);
        const std::string path = r.dir.Linux(folder);
        r.dir.WriteFile(folder + "/linechk.cfg", path + "/DOOR.SYS\r\nSample BBS\r\n");
        if (c.dropThere) r.dir.WriteFile(folder + "/DOOR.SYS", "COM0:\r\n");
        keyboard().PushText("\r");
        EXPECT_EQ(r.Start({r.dir.Linux(c.cfg)}), 0);
        std::string shown = c.shown;
        for (size_t at; (at = shown.find('@')) != std::string::npos;) shown.replace(at, 1, path);
        EXPECT_EQ(r.out.str().substr(0, kBanner.size() + shown.size()), kBanner + shown);
    }
    DoorRun r("", false);
    r.dir.WriteFile("CAF\x82/DOOR.SYS", "COM0:\r\n");
    r.dir.WriteFile("LINECHK.CFG", "C:\\CAF\x82\\DOOR.SYS\r\nSample BBS\r\n");
    keyboard().PushText("\r");
    EXPECT_EQ(r.Start({"LINECHK.CFG"}), 0);
    EXPECT_NE(r.out.str().find("Reading C:\\CAF\xc3\xa9\\DOOR.SYS\nConnection is    LOCAL"), std::string::npos)
        << r.out.str();
}

// The configuration named with letters beyond ASCII, as a terminal types them (UTF-8): the name is
// the file's and is shown as typed. The upper-case map of the PC's characters made "BåR.CFG" of
// "bär.cfg" ("File does not exist.", the name shown as "B├ÑR.CFG"), and a Linux path's "ä" was shown
// as "├ñ".
TEST(Linechk, AConfigurationNameBeyondAsciiIsTheFileTypedAndShownAsTyped) {
    const struct {
        std::string file;   // under the test's folder
        bool linuxPath;     // named by its whole Linux path
        std::string shown;  // "" : the Linux path
    } cases[] = {
        {"b\xC3\xA4r.cfg", false, "B\xC3\xA4R.CFG"},
        {"\xD0\x94\xC3\x80 linechk.cfg", false, "\xD0\x94\xC3\x80 LINECHK.CFG"},
        {"Doors \xC3\xA4/linechk.cfg", true, ""},
    };
    for (const auto& c : cases) {
        DoorRun r("COM0:\r\n", false);
        r.dir.WriteFile(c.file, "C:\\DOOR.SYS\r\nSample BBS\r\n");
        keyboard().PushText("\r");
        const std::string name = c.linuxPath ? r.dir.Linux(c.file) : c.file;
        EXPECT_EQ(r.Start({name}), 0);
        EXPECT_EQ(r.out.str().rfind(kBanner + "Opening \"" + (c.shown.empty() ? name : c.shown) +
                                        "\" file...\nReading C:\\DOOR.SYS\nConnection is    LOCAL",
                                    0),
                  0u)
            << r.out.str();
    }
}

// A drop file named by a path longer than 67 characters is the file the path names (cut, it was
// "Opening C:\...\DOOR.SY" and "File does not exist.").
TEST(Linechk, TheDropFileIsNamedByItsWholePath) {
    DoorRun r("", false);
    const std::string folder = "TVWORK\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\NODE1\\";
    const std::string drop = "C:\\BBS\\" + folder + "DOOR.SYS";
    ASSERT_EQ(drop.size(), 73u);
    r.dir.WriteFile("BBS/TVWORK/ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCDEFGH/NODE1/DOOR.SYS", "COM0:\r\n");
    r.dir.WriteFile("LINECHK.CFG", drop + "\r\nSample BBS\r\n");
    keyboard().PushText("\r");
    EXPECT_EQ(r.Start({"LINECHK.CFG"}), 0);
    EXPECT_NE(r.out.str().find("Reading " + drop + "\nConnection is    LOCAL"), std::string::npos) << r.out.str();
}

// So is a Linux path longer than a text line (cut at 255 characters, it named a folder that
// does not exist).
TEST(Linechk, ADropFilePathLongerThanATextLineIsTakenWhole) {
    DoorRun r("", false);
    std::string folder = "doors";
    while (folder.size() < 270) folder += "/one more folder of the node's door set-up";
    r.dir.WriteFile(folder + "/DOOR.SYS", "COM0:\r\n");
    const std::string drop = r.dir.Linux(folder + "/DOOR.SYS");
    r.dir.WriteFile("LINECHK.CFG", drop + "\r\nSample BBS\r\n");
    keyboard().PushText("\r");
    EXPECT_EQ(r.Start({"LINECHK.CFG"}), 0);
    EXPECT_NE(r.out.str().find("Reading " + drop + "\nConnection is    LOCAL"), std::string::npos) << r.out.str();
}

TEST(Linechk, NoArgumentAndBadDropFiles) {
    {
        DoorRun r("COM0:\r\n");
        EXPECT_EQ(r.Start({}), 0);
        EXPECT_EQ(r.out.str(), kBanner + "No Config File Name Specified!\n");
    }
    const struct {
        std::string doorSys, fatal;
    } cases[] = {
        {"COMX:\r\n2\r\n3\r\n4\r\n2400\r\n", "Invalid commport in DOOR.SYS"},
        {"COM9:\r\n2\r\n3\r\n4\r\n2400\r\n", "Invalid commport in DOOR.SYS"},
        {"COM3:\r\n2\r\n3\r\n4\r\n2400\r\n", "unable to open CommPort"},  // no UART there
    };
    for (const auto& c : cases) {
        DoorRun r(c.doorSys);
        EXPECT_EQ(r.Start({"LINECHK.CFG"}), 0);
        EXPECT_EQ(r.out.str(), kBanner + "Opening \"LINECHK.CFG\" file...\nReading C:\\DOOR.SYS\nFatal Error! " + c.fatal +
                                   "\n");
    }
}

TEST(Linechk, LocalSessionEchoesTheKeyboard) {
    DoorRun r("COM0:\r\n");
    keyboard().PushText("q\r");
    EXPECT_EQ(r.Start({"LINECHK.CFG"}), 0);
    EXPECT_EQ(r.out.str(), kBanner + "Opening \"LINECHK.CFG\" file...\nReading C:\\DOOR.SYS\n"
                                     "Connection is    LOCAL\n\rYour bbs name is Sample BBS\n\r\n\r" +
                               kPrompt + "\n\rCharacter received was \"q\".\n\r" + kPrompt +
                               "\n\r\n\rReceived an [ENTER], returning to TORVALE!...");
    EXPECT_EQ(r.line.Take(), "") << "a local session leaves the port alone";
}

TEST(Linechk, CallerOnTheSecondPort) {
    DoorRun r("COM2:\r\nBob\r\n0\r\n1\r\n38400\r\n");
    r.line.Type("a\x82\r");
    EXPECT_EQ(r.Start({"LINECHK.CFG"}), 0);
    const std::string said = "Connection is at 38400 bps\n\rYour bbs name is Sample BBS\n\r\n\r" + kPrompt +
                             "\n\rCharacter received was \"a\".\n\r" + kPrompt +
                             "\n\rCharacter received was \"\x82\".\n\r" + kPrompt +
                             "\n\r\n\rReceived an [ENTER], returning to TORVALE!...";
    EXPECT_EQ(r.line.Take(), "LINECHK Version 4.0\n\rDoor line test for TORVALE\n\r\n\r" + said);
    std::string screen = said;
    screen.replace(screen.find('\x82'), 1, "\xC3\xA9");  // the local screen shows the PC's characters
    EXPECT_EQ(r.out.str(), kBanner + "Opening \"LINECHK.CFG\" file...\nReading C:\\DOOR.SYS\n" + screen);
    EXPECT_EQ(r.bench.m.UartAt(0x2F8)->Divisor(), 3);
    EXPECT_TRUE(r.line.Dtr()) << "DTR stays up for the BBS";
    EXPECT_EQ(door::FirstFreeRegistrySlot(1), 1) << "the port was closed";
}

TEST(Linechk, CarrierLossEndsTheLoop) {
    DoorRun r("COM2:\r\n\r\n\r\n\r\n19200 BPS\r\n");
    r.line.Type("z");
    r.line.Close();
    EXPECT_EQ(r.Start({"LINECHK.CFG"}), 0);
    const std::string out = r.out.str();
    EXPECT_NE(out.find("Connection is at 19200 bps"), std::string::npos);
    EXPECT_NE(out.find("Character received was \"z\"."), std::string::npos);
    const std::string ending = kPrompt + "\n\rConnection broken, returning to TORVALE!\n";
    ASSERT_GE(out.size(), ending.size());
    EXPECT_EQ(out.substr(out.size() - ending.size()), ending);
}

// --- The program itself over a pseudo-terminal ---------------------------------------------------

// A door the test started. One the test has not waited for when it ends (a failed assertion
// left it waiting for a caller) is ended with it, not left running for good.
struct Child {
    pid_t pid = -1;
    int out = -1, err = -1;

    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(Child&& o) noexcept {
        std::swap(pid, o.pid);
        std::swap(out, o.out);
        std::swap(err, o.err);
        return *this;
    }
    Child(Child&& o) noexcept { *this = std::move(o); }
    ~Child() {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// The door's lines: those given, every other COM line none, whatever the shell that runs the tests
// has set (a sysop's own TVCOM1 would put a line on the test's terminal or pipes).
std::vector<std::string> Lines(std::vector<std::string> given) {
    for (int n = 1; n <= 8; ++n) {
        const std::string name = "TVCOM" + std::to_string(n) + "=";
        bool set = false;
        for (const auto& g : given) set = set || g.rfind(name, 0) == 0;
        if (!set) given.push_back(name);
    }
    return given;
}

Child Start(const std::vector<std::string>& args, const std::string& cwd, const std::vector<std::string>& env) {
    int outPipe[2], errPipe[2];
    Child c;
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return c;  // the reading ends stay here
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // what env sets stands in place of what the tests were started with
    for (char** e = environ; *e; ++e) {
        const std::string_view inherited(*e);
        bool replaced = false;
        const std::string_view name = inherited.substr(0, inherited.find('=') + 1);
        for (const auto& g : env) replaced = replaced || g.rfind(name, 0) == 0;
        if (!replaced) envp.push_back(*e);
    }
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    if (posix_spawn(&c.pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(outPipe[1]);
    close(errPipe[1]);
    c.out = outPipe[0];
    c.err = errPipe[0];
    return c;
}

// Reads from fd until `until` holds for what has come, for a few seconds at most.
template <class F>
bool ReadUntil(int fd, std::string& got, F until) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!until(got) && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) != 1) continue;
        char buf[512];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, size_t(n));
    }
    return until(got);
}

bool Has(const std::string& got, const std::string& text) { return got.find(text) != std::string::npos; }

// LINECHK started in dir for a caller on COM2, a pseudo-terminal: waits for the door to name the
// line and opens the caller's end of it (-1 when the door named none; what it said is in err).
// With dropReader the reader of the door's local screen goes away before the caller comes.
int StartForPtyCaller(TempDir& dir, Child& child, std::string& err, bool dropReader = false) {
    dir.WriteFile("LINECHK.CFG", dir.Linux("DOOR.SYS") + "\nPty BBS\n");
    dir.WriteFile("DOOR.SYS", "COM2:\r\n0\r\n0\r\n0\r\n38400\r\n");
    child = Start({tv::testing::ProgramPath("LINECHK"), "linechk.cfg"}, dir.Root(), Lines({"TVCOM2=pty"}));
    if (child.pid <= 0 || !ReadUntil(child.err, err, [](const std::string& s) { return Has(s, "\n"); })) return -1;
    const std::string prefix = "COM2: waiting for a caller on ";
    if (err.rfind(prefix, 0) != 0) return -1;
    if (dropReader) {
        close(child.out);
        child.out = -1;
    }
    return open(err.substr(prefix.size(), err.find('\n') - prefix.size()).c_str(), O_RDWR | O_NOCTTY);
}

TEST(LinechkProgram, EchoOverAPseudoTerminal) {
    const struct {
        std::string keys;   // the caller's keys, after the first prompt
        bool hangUp;        // the caller hangs up after them
        std::string ending; // the last words on the local screen
    } cases[] = {
        {"k\r", false, "\n\r\n\rReceived an [ENTER], returning to TORVALE!..."},
        {"k", true, "\n\rConnection broken, returning to TORVALE!\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        Child child;
        std::string err;
        int caller = StartForPtyCaller(dir, child, err);
        ASSERT_GE(caller, 0) << err;
        std::string heard;
        ASSERT_TRUE(ReadUntil(caller, heard, [](const std::string& s) { return Has(s, "TORVALE!: "); })) << heard;
        EXPECT_EQ(heard, "LINECHK Version 4.0\n\rDoor line test for TORVALE\n\r\n\rConnection is at 38400 bps\n\r"
                         "Your bbs name is Pty BBS\n\r\n\r" + kPrompt);
        ASSERT_EQ(write(caller, c.keys.data(), c.keys.size()), ssize_t(c.keys.size()));
        heard.clear();
        ASSERT_TRUE(ReadUntil(caller, heard, [&](const std::string& s) {
            return Has(s, c.hangUp ? "TORVALE!: " : "TORVALE!...");
        })) << heard;
        EXPECT_EQ(heard, "\n\rCharacter received was \"k\".\n\r" + kPrompt +
                             (c.hangUp ? "" : "\n\r\n\rReceived an [ENTER], returning to TORVALE!..."));
        close(caller);
        std::string out;
        ReadUntil(child.out, out, [](const std::string&) { return false; });
        int status = 0;
        waitpid(child.pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(out.rfind(kBanner + "Opening \"LINECHK.CFG\" file...\nReading " + dir.Linux("DOOR.SYS") + "\n", 0), 0u)
            << out;
        ASSERT_GE(out.size(), c.ending.size());
        EXPECT_EQ(out.substr(out.size() - c.ending.size()), c.ending);
        close(child.out);
        close(child.err);
    }
}

// The local screen's lines going to a reader that went away (`LINECHK LINECHK.CFG | head -1`):
// the caller's session goes on to its end, where the broken pipe ended the door under him.
TEST(LinechkProgram, AConsoleReaderThatGoesAwayLeavesTheCallersSessionWhole) {
    TempDir dir;
    Child child;
    std::string err;
    int caller = StartForPtyCaller(dir, child, err, /*dropReader=*/true);
    ASSERT_GE(caller, 0) << err;
    std::string heard;
    EXPECT_TRUE(ReadUntil(caller, heard, [](const std::string& s) { return Has(s, "TORVALE!: "); })) << heard;
    ASSERT_EQ(write(caller, "k\r", 2), 2);
    EXPECT_TRUE(ReadUntil(caller, heard, [](const std::string& s) { return Has(s, "TORVALE!..."); })) << heard;
    EXPECT_TRUE(Has(heard, "Character received was \"k\".")) << heard;
    close(caller);
    int status = 0;
    waitpid(child.pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(child.err);
}

// A fault that ends LINECHK at a terminal (its local keyboard, or a caller on standard input and
// output) gives the terminal back in its mode from before: the shell behind it reads lines again.
TEST(LinechkProgram, AFaultGivesTheTerminalItsModeBack) {
    for (const char* port : {"COM0:", "COM2:"}) {
        TempDir dir;
        dir.WriteFile("LINECHK.CFG", dir.Linux("DOOR.SYS") + "\nTerminal BBS\n");
        dir.WriteFile("DOOR.SYS", std::string(port) + "\r\n0\r\n0\r\n0\r\n38400\r\n");
        int master = -1;
        const pid_t pid =
            tv::testing::StartOnPty({tv::testing::ProgramPath("LINECHK"), "linechk.cfg"}, dir.Root(),
                                    Lines({std::string("TVCOM2=") + (port[3] == '2' ? "stdio" : "")}), master);
        ASSERT_GT(pid, 0);
        std::string seen;
        ASSERT_TRUE(ReadUntil(master, seen, [](const std::string& s) { return Has(s, "TORVALE!: "); })) << seen;
        ASSERT_EQ(kill(pid, SIGSEGV), 0);
        ReadUntil(master, seen, [](const std::string& s) { return Has(s, "Run-time error"); });
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 216) << port << " " << status;
        struct termios mode {};
        ASSERT_EQ(tcgetattr(master, &mode), 0);
        EXPECT_TRUE((mode.c_lflag & ICANON) && (mode.c_lflag & ECHO) && (mode.c_lflag & ISIG)) << port;
        EXPECT_TRUE(mode.c_oflag & OPOST) << port;
        close(master);
    }
}

// A COM line set to this terminal holds it in its raw mode from the moment the door's PC has it,
// and a line feed is no new line there: the door's own lines on it end with a carriage return as
// well. Without, the message why the door stopped ended with a bare line feed, and the shell's next
// line started below its end.
TEST(LinechkProgram, ItsLinesOnATerminalAComLineHoldsEndAsTheTerminalNeeds) {
    TempDir dir;
    dir.WriteFile("LINECHK.CFG", dir.Linux("DOOR.SYS") + "\nTerminal BBS\n");
    dir.WriteFile("DOOR.SYS", "COM1:\r\n0\r\n0\r\n0\r\n38400\r\n");
    int master = -1;
    const pid_t pid = tv::testing::StartOnPty({tv::testing::ProgramPath("LINECHK"), "linechk.cfg"}, dir.Root(),
                                              Lines({"TVCOM2=stdio"}), master);
    ASSERT_GT(pid, 0);
    std::string seen;
    ReadUntil(master, seen, [](const std::string& s) { return Has(s, "CommPort\n"); });
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(Has(seen, "Fatal Error! unable to open CommPort\r\n")) << seen;
    EXPECT_FALSE(Has(seen, "\r\r\n")) << seen;  // a line end the terminal makes itself stays one
    close(master);
}

// A local session (COM0: in DOOR.SYS) opens no line, so a COM line set to this terminal ("stdio",
// for the callers of the node) leaves the terminal to it: the sysop's keys are echoed (they were
// not read, and the test ended at once with "Connection broken").
TEST(LinechkProgram, ALocalSessionTakesTheKeysWhereALineIsThisTerminal) {
    for (const char* setting : {"TVCOM1=stdio", "TVCOM2=stdio"}) {
        SCOPED_TRACE(setting);
        TempDir dir;
        dir.WriteFile("LINECHK.CFG", dir.Linux("DOOR.SYS") + "\nTerminal BBS\n");
        dir.WriteFile("DOOR.SYS", "COM0:\r\n0\r\n0\r\n0\r\n0\r\n");
        int master = -1;
        const pid_t pid =
            tv::testing::StartOnPty({tv::testing::ProgramPath("LINECHK"), "linechk.cfg"}, dir.Root(), Lines({setting}),
                                    master);
        ASSERT_GT(pid, 0);
        std::string seen;
        EXPECT_TRUE(ReadUntil(master, seen, [](const std::string& s) { return Has(s, "TORVALE!: "); })) << seen;
        ASSERT_EQ(write(master, "x", 1), 1);
        EXPECT_TRUE(ReadUntil(master, seen, [](const std::string& s) { return Has(s, "Character received was \"x\"."); }))
            << seen;
        ASSERT_EQ(write(master, "\r", 1), 1);
        EXPECT_TRUE(ReadUntil(master, seen, [](const std::string& s) { return Has(s, "Received an [ENTER]"); })) << seen;
        EXPECT_FALSE(Has(seen, "Connection broken")) << seen;
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        close(master);
    }
}

// LINECHK at its local keyboard, started where the hang-up is ignored (`trap '' HUP`), and the
// terminal's window closed: no key can come any more, so the connection is broken and the door
// ends, where it waited for a key for good.
TEST(LinechkProgram, ALocalKeyboardWhoseTerminalWentAwayIsABrokenConnection) {
    TempDir dir;
    dir.WriteFile("LINECHK.CFG", dir.Linux("DOOR.SYS") + "\nLocal BBS\n");
    dir.WriteFile("DOOR.SYS", "COM0:\r\n0\r\n0\r\n0\r\n38400\r\n");
    int master = -1;
    const pid_t pid = tv::testing::StartOnPty(
        {"/bin/sh", "-c", "trap '' HUP; exec \"$0\" linechk.cfg", tv::testing::ProgramPath("LINECHK")}, dir.Root(),
        Lines({}), master);
    ASSERT_GT(pid, 0);
    std::string seen;
    ASSERT_TRUE(ReadUntil(master, seen, [](const std::string& s) { return Has(s, "TORVALE!: "); })) << seen;
    close(master);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) usleep(20000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "LINECHK still waits for a key from a terminal that went away";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A caller on standard input and output, the door stopped from outside (kill -STOP) while the
// shell puts its own mode on the terminal: going on, the caller's keys come one at a time again.
TEST(LinechkProgram, GoingOnAfterAStopTheCallerOnTheTerminalIsHeardAgain) {
    TempDir dir;
    dir.WriteFile("LINECHK.CFG", dir.Linux("DOOR.SYS") + "\nTerminal BBS\n");
    dir.WriteFile("DOOR.SYS", "COM2:\r\n0\r\n0\r\n0\r\n38400\r\n");
    int master = -1;
    const pid_t pid = tv::testing::StartOnPty({tv::testing::ProgramPath("LINECHK"), "linechk.cfg"}, dir.Root(),
                                              Lines({"TVCOM2=stdio"}), master);
    ASSERT_GT(pid, 0);
    std::string seen;
    ASSERT_TRUE(ReadUntil(master, seen, [](const std::string& s) { return Has(s, "TORVALE!: "); })) << seen;
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    struct termios shell {};
    ASSERT_EQ(tcgetattr(master, &shell), 0);
    shell.c_lflag |= ICANON | ECHO | ISIG;
    shell.c_oflag |= OPOST;
    ASSERT_EQ(tcsetattr(master, TCSANOW, &shell), 0);
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    usleep(200000);
    ASSERT_EQ(write(master, "x", 1), 1);
    EXPECT_TRUE(ReadUntil(master, seen, [](const std::string& s) { return Has(s, "Character received was \"x\"."); }))
        << seen;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    close(master);
}

}  // namespace
}  // namespace tv::linechk
