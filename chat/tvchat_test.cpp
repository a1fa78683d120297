#include "chat/tvchat.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chat/autonode.h"
#include "chat/chatloop.h"
#include "chat/test_support.h"
#include "common/checkedmem.h"
#include "common/config.h"
#include "common/errorlog.h"
#include "common/users.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "tools/mkhome/mkhome.h"
#include "tools/testing/door_line.h"
#include "tools/testing/temp_dir.h"
#include "tools/testing/terminal_emulator.h"
#include "tools/testing/tmux.h"

namespace tv::chat {
namespace {

using tv::testing::ProgramPath;
using tv::testing::RunProgram;

// A bound on every wait, only so that a broken program cannot hang the suite.
constexpr int64_t kGiveUpMs = 60000;

// A caller of a tvCHAT process on its pseudo-terminal: a terminal (libvterm) that answers the
// door's terminal queries.
class ChatCaller {
public:
    ChatCaller(const std::vector<std::string>& args, const std::string& cwd, const std::vector<std::string>& env,
               const std::string& outFile)
        : line_(args, cwd, env, outFile, kGiveUpMs) {}
    bool Connected() const { return line_.Connected(); }
    // Moves what the door sent onto the terminal and the terminal's answers back.
    void Pump() { line_.Pump(); }
    bool Shows(std::string_view text) const { return line_.Terminal().Shows(text); }
    bool Received(std::string_view text) const { return line_.Received().find(text) != std::string::npos; }
    void Type(std::string_view keys) { ASSERT_EQ(write(line_.Fd(), keys.data(), keys.size()), ssize_t(keys.size())); }
    void Signal(int sig) { kill(line_.Pid(), sig); }
    int Wait() {
        for (const int64_t start = tv::testing::SteadyMs(); tv::testing::SteadyMs() - start < kGiveUpMs;) {
            Pump();
            if (line_.Ended() >= 0) return line_.Ended();
            usleep(20000);
        }
        return -1;
    }
    std::string Screen() const {
        std::string s;
        for (int r = 0; r < 25; ++r) s += line_.Terminal().Row(r) + "\n";
        return s;
    }
    const std::string& Stderr() { return line_.Stderr(); }

private:
    tv::testing::DoorCaller line_;
};

// Waits, within the bound, for a child the test forked to end; false (the child killed) when it
// did not.
bool WaitForChild(pid_t pid, int& status) {
    pid_t ended = 0;
    for (const int64_t start = tv::testing::SteadyMs(); ended == 0 && tv::testing::SteadyMs() - start < kGiveUpMs;
         usleep(20000))
        ended = waitpid(pid, &status, WNOHANG);
    if (ended != 0) return true;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
}

// Pumps every caller until `done` holds; false when it did not within the bound.
bool Until(const std::vector<ChatCaller*>& callers, const std::function<bool()>& done) {
    for (const int64_t start = tv::testing::SteadyMs(); tv::testing::SteadyMs() - start < kGiveUpMs;) {
        for (ChatCaller* c : callers) c->Pump();
        if (done()) return true;
        usleep(10000);
    }
    return false;
}

class TvChatProgram : public ::testing::Test {
protected:
    TvChatProgram() {
        home_.WriteFile("BBS/TVWORK/NODE2/.keep", "");
        env_ = {"TVDRIVES=C=" + home_.Root()};
    }
    std::string NodeDir(int n) const { return home_.HomeLinux() + "/TVWORK/NODE" + std::to_string(n); }
    // Changes the home's BOARDCFG.DAT.
    void Configure(const std::function<void(BoardConfigRec&)>& change) {
        std::string data = home_.ReadFile("BBS/BOARDCFG.DAT");
        ASSERT_EQ(data.size(), sizeof(BoardConfigRec));
        BoardConfigRec cfg;
        std::memcpy(&cfg, data.data(), sizeof cfg);
        change(cfg);
        home_.WriteFile("BBS/BOARDCFG.DAT", std::string_view(reinterpret_cast<const char*>(&cfg), sizeof cfg));
    }

    // Two nodes with numbers from AUTONODE.DAT: Ann, the BBS's caller (her drop file), on node 1,
    // first and alone in the channel; then Bob Keller, a caller the sysop named, on node 2.
    void StartTwoNodes(std::unique_ptr<ChatCaller>& ann, std::unique_ptr<ChatCaller>& bob) {
        Configure([](BoardConfigRec& c) {
            c.NodeNumber = 0;
            c.OptionFlags = c.OptionFlags | kOptAutoNodeIds;
            c.ChatPollTicks = 2;
            c.PChatPollTicks = 2;
        });
        home_.WriteFile("BBS/AUTONODE.DAT", std::string("\x01\x01\x00", 3) + std::string(247, '\0'));
        ann = std::make_unique<ChatCaller>(std::vector<std::string>{ProgramPath("tvCHAT")}, NodeDir(1), env_,
                                           home_.Root() + "/out1.txt");
        ASSERT_TRUE(ann->Connected());
        ASSERT_TRUE(Until({ann.get()}, [&] { return ann->Shows("You are alone here."); })) << ann->Screen();
        bob = std::make_unique<ChatCaller>(std::vector<std::string>{ProgramPath("tvCHAT"), "Bob", "Keller"},
                                           NodeDir(2), env_, home_.Root() + "/out2.txt");
        ASSERT_TRUE(bob->Connected());
    }

    mkhome::TempHome home_;
    std::vector<std::string> env_;
};

TEST_F(TvChatProgram, TheUsageAndTheHomeOfANodesWorkDirectory) {
    const std::string usage =
        "tvCHAT Version 4.0\nTorvale! Multi-user Chat Program\n\nUsage:  TVCHAT [user name]\n\n"
        "  user name is used if you want to enter tvCHAT without logging on to Torvale!\n\n"
        "  /?  Display this help screen\n";
    const struct {
        std::vector<std::string> args;
        const char* dir;  // below the drive
        const char* out;
    } cases[] = {
        {{"/?"}, "BBS/TVWORK/NODE1", nullptr},
        {{"-?"}, "BBS/TVWORK/NODE1", nullptr},
        {{"/X", "Bob"}, "BBS/TVWORK/NODE1", nullptr},
        {{"/N:251", "Bob"}, "BBS/TVWORK/NODE1", nullptr},
        {{}, "BBS/TVWORK/NODE2", nullptr},  // no drop file of the BBS and no name
        {{"/?"}, "BBS/MSGS", "Error opening BOARDCFG.DAT\n"},  // not a node's work directory
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {ProgramPath("tvCHAT")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = RunProgram(args, home_.Root() + "/" + c.dir, env_);
        EXPECT_EQ(r.exitCode, 0) << c.dir << r.err;
        EXPECT_EQ(r.out, c.out ? c.out : usage) << c.dir;
    }
}

TEST(ChatCommandLine, NameNodeSwitchAndUsage) {
    const struct {
        std::vector<std::string> args;
        bool usage;
        const char* name;
        int node;
    } cases[] = {
        {{}, false, "", -1},
        {{"Bob", "Keller"}, false, "Bob Keller", -1},
        {{"/N:7", "Bob"}, false, "Bob", 7},
        {{"-n3"}, false, "", 3},
        {{"/N", "12", "Ann", "Lee"}, false, "Ann Lee", 12},
        {{"/N:0"}, false, "", 0},
        {{"/N:251"}, true, "", -1},
        {{"/N:x"}, true, "", -1},
        {{"/?"}, true, "", -1},
        {{"/Q"}, true, "", -1},
    };
    for (const auto& c : cases) {
        const ChatCommandLine cl = ParseChatCommandLine(c.args);
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        EXPECT_EQ(cl.usage, c.usage) << shown;
        EXPECT_EQ(cl.userName, c.name) << shown;
        EXPECT_EQ(cl.node, c.node) << shown;
    }
}

TEST(ChatExitHandler, ReportsARunTimeErrorOnTheBottomRowAndOnlyThen) {
    rt::Runtime& r = rt::runtime();
    const rt::ExitProcFn next = [] {};
    r.ExitProc = next;
    InstallChatExit();
    ASSERT_NE(r.ExitProc, next);
    r.ExitCode = 216;
    r.ErrorAddr = 0x0012ABCD;
    r.ErrorAddrSet = true;
    r.ExitProc();
    EXPECT_EQ(r.ExitProc, next);
    EXPECT_FALSE(r.ErrorAddrSet);  // the run time prints nothing of its own
    Screen& s = screen();
    const int rows = s.Rows();
    const char* const lines[] = {"A critical error has occurred.  Terminating tvCHAT.", "Error number 216 at 0012:ABCD.",
                                 "Write this information down and report to Vantrel Software.", "tvCHAT Ver 4.00"};
    for (int i = 0; i < 4; ++i) {
        const std::string want = lines[i];
        EXPECT_EQ(s.GetText(rows - 4 + i, 1, int(want.size())), want);
        EXPECT_EQ(s.At(rows - 4 + i, 1).attr, 79);
    }
    EXPECT_EQ(s.GetText(rows - 5, 1, 10), std::string(10, ' '));  // the empty line before them

    s.Fill(1, 1, rows, s.Cols(), ' ', 0x07);
    InstallChatExit();
    r.ExitProc();  // a normal end: nothing
    EXPECT_EQ(r.ExitProc, next);
    EXPECT_EQ(s.GetText(rows, 1, 15), std::string(15, ' '));
    r.ExitProc = nullptr;
}

TEST_F(TvChatProgram, ARunTimeErrorIsReportedWithItsAddress) {
    ChatCaller node(
        {ProgramPath("tvCHAT"), "/N:1", "Bob", "Keller"}, NodeDir(1), env_, home_.Root() + "/out1.txt");
    ASSERT_TRUE(node.Connected());
    ASSERT_TRUE(Until({&node}, [&] { return node.Shows("> "); })) << node.Screen();
    node.Signal(SIGSEGV);
    EXPECT_EQ(node.Wait(), 216);
    const std::string& out = node.Stderr();
    EXPECT_NE(out.find("A critical error has occurred.  Terminating tvCHAT.\nError number 216 at "), std::string::npos)
        << out;
    EXPECT_NE(out.find(".\nWrite this information down and report to Vantrel Software.\ntvCHAT Ver 4.00\n"),
              std::string::npos)
        << out;
}

// Two nodes on one machine, each in its own work directory with a number from AUTONODE.DAT: the
// BBS's caller on one (its drop file), a caller the sysop named on the other.
TEST_F(TvChatProgram, TwoNodesOnPseudoTerminalsChatWithEachOther) {
    std::unique_ptr<ChatCaller> annCaller, bobCaller;
    ASSERT_NO_FATAL_FAILURE(StartTwoNodes(annCaller, bobCaller));
    ChatCaller& ann = *annCaller;
    ChatCaller& bob = *bobCaller;
    std::vector<ChatCaller*> both = {&ann, &bob};
    // Ann chats under her alias, as the configuration says.
    ASSERT_TRUE(Until(both, [&] { return bob.Shows("Annie is here with you."); })) << bob.Screen();
    ASSERT_TRUE(Until(both, [&] { return ann.Shows("Bob Keller has joined the channel."); })) << ann.Screen();

    ann.Type("hello from node one\r");
    ASSERT_TRUE(Until(both, [&] { return bob.Shows("Annie: hello from node one"); })) << bob.Screen();
    bob.Type("/whoami\r");
    ASSERT_TRUE(Until(both, [&] { return bob.Shows("You are Bob Keller on node 2."); })) << bob.Screen();
    bob.Type("/annie just for you\r");
    ASSERT_TRUE(Until(both, [&] { return ann.Shows("Bob Keller (private): just for you"); })) << ann.Screen();
    EXPECT_FALSE(ann.Received("\x1b[2J\x1b[2J"));  // nothing else reached her screen twice
    EXPECT_NE(home_.ReadFile("BBS/AUTONODE.DAT").substr(0, 2), std::string("\x01\x01", 2));  // both taken

    bob.Type("/quit\r");
    EXPECT_EQ(bob.Wait(), 0);
    ASSERT_TRUE(Until({&ann}, [&] { return ann.Shows("Bob Keller has left the chat."); })) << ann.Screen();
    ann.Type("/EXIT\r");
    EXPECT_EQ(ann.Wait(), 0);
    // Both numbers are free again, and the chat files that were for the talk only are gone.
    EXPECT_EQ(home_.ReadFile("BBS/AUTONODE.DAT").substr(0, 2), std::string("\x01\x01", 2));
    EXPECT_FALSE(home_.Exists("BBS/CHAT/MAIN.DAT"));
}

// In a personal chat what the caller types is his text, a blank as any other key: one typed right
// behind his Enter (a quick typist, a pasted text) goes to the partner, and does not stop the
// output, which would hide from him all the partner says from then on.
TEST_F(TvChatProgram, ABlankTypedInAPersonalChatLeavesThePartnerSeen) {
    std::unique_ptr<ChatCaller> annCaller, bobCaller;
    ASSERT_NO_FATAL_FAILURE(StartTwoNodes(annCaller, bobCaller));
    ChatCaller& ann = *annCaller;
    ChatCaller& bob = *bobCaller;
    std::vector<ChatCaller*> both = {&ann, &bob};
    ASSERT_TRUE(Until(both, [&] { return ann.Shows("Bob Keller has joined the channel."); })) << ann.Screen();
    bob.Type("/talk annie\r");
    ASSERT_TRUE(Until(both, [&] { return ann.Shows("type /RESPOND to accept."); })) << ann.Screen();
    ann.Type("/respond\r");
    ASSERT_TRUE(Until(both, [&] { return ann.Shows("Accept which request"); })) << ann.Screen();
    ann.Type("1\r");
    ASSERT_TRUE(Until(both, [&] { return ann.Shows("You are now in personal chat."); })) << ann.Screen();
    ASSERT_TRUE(Until(both, [&] { return bob.Shows("You are now in personal chat."); })) << bob.Screen();

    ann.Type("hi bob\r how are you\r");
    ASSERT_TRUE(Until(both, [&] { return bob.Shows("how are you"); })) << bob.Screen();
    EXPECT_TRUE(Until(both, [&] { return ann.Shows(" how are you"); })) << ann.Screen();
    bob.Type("fine thanks\r");
    EXPECT_TRUE(Until(both, [&] { return ann.Shows("fine thanks"); })) << ann.Screen();

    bob.Type("/end\r");
    ASSERT_TRUE(Until(both, [&] { return ann.Shows("Personal chat has ended."); })) << ann.Screen();
    bob.Type("/quit\r");
    EXPECT_EQ(bob.Wait(), 0);
    ann.Type("/EXIT\r");
    EXPECT_EQ(ann.Wait(), 0);
}

// A door that cannot start (here: tvPACK holds CONFDESC.DAT for itself) gives back the number it
// took from AUTONODE.DAT, or that number would stay "in use" for good.
TEST_F(TvChatProgram, ADoorThatCannotStartGivesBackItsAutonodeNumber) {
    Configure([](BoardConfigRec& c) {
        c.NodeNumber = 0;
        c.OptionFlags = c.OptionFlags | kOptAutoNodeIds;
    });
    home_.WriteFile("BBS/AUTONODE.DAT", std::string("\x01\x01\x00", 3) + std::string(247, '\0'));
    dos::Handle packer = dos::kNoHandle;
    ASSERT_EQ(dos::Open(home_.Dos("CONFDESC.DAT"), dos::kReadWrite | dos::kDenyAll, packer), 0);
    ChatCaller bob({ProgramPath("tvCHAT"), "Bob", "Keller"}, NodeDir(1), env_, home_.Root() + "/out1.txt");
    ASSERT_TRUE(bob.Connected());
    EXPECT_EQ(bob.Wait(), 1);
    dos::Close(packer);
    EXPECT_EQ(home_.ReadFile("BBS/AUTONODE.DAT").substr(0, 2), std::string("\x01\x01", 2));
}

// The sysop stops a door that waits on its pseudo-terminal for a caller who has not come (Ctrl+C,
// kill, its window closed): it ends by the signal and gives back the number it took from
// AUTONODE.DAT, which else stayed "in use" for good, so that no door could start on it again.
TEST_F(TvChatProgram, StoppedBeforeItsCallerCameTheDoorGivesBackItsAutonodeNumber) {
    Configure([](BoardConfigRec& c) {
        c.NodeNumber = 0;
        c.OptionFlags = c.OptionFlags | kOptAutoNodeIds;
    });
    const std::string table = std::string("\x01\x01\x00", 3) + std::string(247, '\0');
    home_.WriteFile("BBS/AUTONODE.DAT", table);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        int err[2];
        ASSERT_EQ(pipe(err), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            dup2(err[1], 2);
            close(err[0]);
            close(err[1]);
            const int none = open("/dev/null", O_RDWR);
            dup2(none, 0);
            dup2(none, 1);
            setenv("TVCOM1", "pty", 1);
            tv::testing::ExecInChild({ProgramPath("tvCHAT"), "Bob", "Keller"}, NodeDir(1), env_);
        }
        close(err[1]);
        std::string said;
        for (const int64_t start = tv::testing::SteadyMs();
             said.find("waiting for a caller") == std::string::npos && tv::testing::SteadyMs() - start < kGiveUpMs;) {
            pollfd p{err[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[256];
            const ssize_t n = read(err[0], buf, sizeof buf);
            if (n <= 0) break;
            said.append(buf, size_t(n));
        }
        close(err[0]);
        EXPECT_NE(said.find("waiting for a caller"), std::string::npos) << said;
        EXPECT_NE(home_.ReadFile("BBS/AUTONODE.DAT").substr(0, 2), table.substr(0, 2)) << "a number taken";
        kill(pid, sig);
        int status = 0;
        if (!WaitForChild(pid, status)) ADD_FAILURE() << "the door went on waiting after signal " << sig;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " " << status;
        EXPECT_EQ(home_.ReadFile("BBS/AUTONODE.DAT").substr(0, 2), table.substr(0, 2)) << sig;
    }
}

// The log-on marks the node's record with the caller and then the node as active in the master
// record. When that second write fails, the door stops; the node's record is given back as the door
// found it, where else it showed the caller in the door on that node after the door had ended.
TEST_F(TvChatProgram, ALogOnThatStopsHalfWayGivesTheNodeRecordBack) {
    const size_t node0 = sizeof(NodeInfoRec);  // node 0's record follows the master record
    const auto record = [&] { return home_.ReadFile("BBS/NODEINFO.DAT").substr(node0, sizeof(NodeInfoRec)); };
    const std::string before = record();
    ASSERT_EQ(before.find("Bob Keller"), std::string::npos);
    const std::string nodeDir = home_.HomeLinux() + "/TVWORK/NODE0";
    home_.WriteFile("BBS/TVWORK/NODE0/.keep", "");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int none = open("/dev/null", O_RDWR);
        dup2(none, 0);
        dup2(none, 1);
        dup2(none, 2);
        if (chdir(nodeDir.c_str()) != 0) _exit(126);
        // The first write to NODEINFO.DAT once the node's record names the caller (the master
        // record's) fails as on a disk that went away.
        bool fired = false;
        dos::SetFaultHook([&fired, node0](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
            if (fired || op != dos::Op::Write || !path.ends_with("NODEINFO.DAT")) return 0;
            std::ifstream f(path, std::ios::binary);
            std::string nodes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            if (nodes.substr(node0, sizeof(NodeInfoRec)).find("Bob Keller") == std::string::npos) return 0;
            fired = true;
            return dos::kWriteFault;
        });
        _exit(RunTvChat({"/N:0", "Bob", "Keller"}));
    }
    int status = 0;
    if (!WaitForChild(pid, status)) FAIL() << "the door did not stop";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(record(), before);
    // The failed write let go of the master record's lock: the shut-down, which clears the node's
    // active mark there, did not wait for it in vain and stop a second time.
    const std::string log = home_.ReadFile("BBS/ERROR.LOG");
    EXPECT_NE(log.find("Error writing file"), std::string::npos) << log;
    EXPECT_EQ(log.find("Unable to lock"), std::string::npos) << log;
}

// NODEINFO.DAT cannot be made (it names a folder that is not there): the door stops as at every
// other failure of its start, with the line in ERROR.LOG, where the sysop of an unattended node
// looks (only the standard error had it).
TEST_F(TvChatProgram, ANodeFileThatCannotBeMadeIsToldInTheErrorLog) {
    const std::string nodes = home_.Root() + "/BBS/NODEINFO.DAT";
    std::filesystem::remove(nodes);
    std::filesystem::create_symlink(home_.Root() + "/nowhere/NODEINFO.DAT", nodes);
    const auto r = RunProgram({ProgramPath("tvCHAT"), "/N:1", "Bob", "Keller"}, NodeDir(1), env_);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("NODEINFO.DAT"), std::string::npos) << r.out << r.err;
    const std::string log = home_.ReadFile("BBS/ERROR.LOG");
    EXPECT_NE(log.find("Node 1: "), std::string::npos) << log;
    EXPECT_NE(log.find("NODEINFO.DAT"), std::string::npos) << log;
}

TEST_F(TvChatProgram, TheNodeRecordCarriesTheCallersOwnProfileWhileHeChats) {
    // The last caller of node 1 was the sysop; Bob (NORMAL) is started there by hand.
    const size_t security = 2 * sizeof(NodeInfoRec);  // node 1's record, its profile text first
    const auto profile = [&] {
        const std::string nodes = home_.ReadFile("BBS/NODEINFO.DAT");
        return nodes.substr(security + 1, uint8_t(nodes[security]));
    };
    std::string nodes = home_.ReadFile("BBS/NODEINFO.DAT");
    nodes.replace(security, 6, "\x05SYSOP");
    home_.WriteFile("BBS/NODEINFO.DAT", nodes);
    ChatCaller bob({ProgramPath("tvCHAT"), "/N:1", "Bob", "Keller"}, NodeDir(1), env_, home_.Root() + "/out1.txt");
    ASSERT_TRUE(bob.Connected());
    ASSERT_TRUE(Until({&bob}, [&] { return bob.Shows("You are alone here."); })) << bob.Screen();
    // Else the session check would take the stale SYSOP for a change of his profile.
    EXPECT_EQ(profile(), "NORMAL");
    bob.Type("/quit\r");
    EXPECT_EQ(bob.Wait(), 0);
    EXPECT_EQ(profile(), "SYSOP");  // the record as the door found it

    // A profile the sysop gives him during the call stays in the record after it.
    ChatCaller again({ProgramPath("tvCHAT"), "/N:1", "Bob", "Keller"}, NodeDir(1), env_, home_.Root() + "/out2.txt");
    ASSERT_TRUE(again.Connected());
    ASSERT_TRUE(Until({&again}, [&] { return again.Shows("You are alone here."); })) << again.Screen();
    // Written in place, as a node manager changes one record: the door reads the file meanwhile.
    {
        std::fstream f(home_.HomeLinux() + "/NODEINFO.DAT", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff(security));
        f.write("\x03NEW", 4);
    }
    again.Type("/quit\r");
    EXPECT_EQ(again.Wait(), 0);
    EXPECT_EQ(profile(), "NEW");
}

// A node that was not in use before the door is marked in use while the caller chats, and no longer
// once he has left: the other nodes would go on seeing somebody there.
TEST_F(TvChatProgram, TheNodesInUseMarkGoesWithTheCaller) {
    const auto inUse = [&] {
        const std::string nodes = home_.ReadFile("BBS/NODEINFO.DAT");
        return BitTest(reinterpret_cast<const uint8_t*>(nodes.data()) + offsetof(NodeInfoMasterRec, ActiveNodes), 1);
    };
    std::string nodes = home_.ReadFile("BBS/NODEINFO.DAT");
    BitClear(reinterpret_cast<uint8_t*>(nodes.data()) + offsetof(NodeInfoMasterRec, ActiveNodes), 1);
    home_.WriteFile("BBS/NODEINFO.DAT", nodes);
    ASSERT_FALSE(inUse());
    ChatCaller bob({ProgramPath("tvCHAT"), "/N:1", "Bob", "Keller"}, NodeDir(1), env_, home_.Root() + "/out1.txt");
    ASSERT_TRUE(bob.Connected());
    ASSERT_TRUE(Until({&bob}, [&] { return bob.Shows("You are alone here."); })) << bob.Screen();
    EXPECT_TRUE(inUse());
    bob.Type("/quit\r");
    EXPECT_EQ(bob.Wait(), 0);
    EXPECT_FALSE(inUse());
}

// The door gives the node its status back at the end, unless the sysop set another one during the
// call (the node manager's editor took the node down for maintenance): that one stays.
TEST_F(TvChatProgram, TheNodeStatusTheSysopSetsDuringTheChatStays) {
    const size_t status = 3 * sizeof(NodeInfoRec) + offsetof(NodeInfoRec, Status);  // node 2, up
    const auto statusNow = [&] { return uint8_t(home_.ReadFile("BBS/NODEINFO.DAT")[status]); };
    ASSERT_EQ(statusNow(), kNodeUp);
    for (const int sysopSets : {-1, int(kNodeMaintenance), int(kNodeDown)}) {  // -1: he sets none
        ChatCaller bob({ProgramPath("tvCHAT"), "/N:2", "Bob", "Keller"}, NodeDir(2), env_, home_.Root() + "/out.txt");
        ASSERT_TRUE(bob.Connected());
        ASSERT_TRUE(Until({&bob}, [&] { return bob.Shows("You are alone here."); })) << bob.Screen();
        EXPECT_EQ(statusNow(), kNodeLoggedIn);
        if (sysopSets >= 0) {
            // written in place, as the node manager changes one record while the door runs
            std::fstream f(home_.HomeLinux() + "/NODEINFO.DAT", std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(std::streamoff(status));
            f.put(char(sysopSets));
        }
        bob.Type("/quit\r");
        EXPECT_EQ(bob.Wait(), 0);
        EXPECT_EQ(statusNow(), sysopSets >= 0 ? sysopSets : kNodeUp) << sysopSets;
        home_.WriteFile("BBS/NODEINFO.DAT", [&] {
            std::string nodes = home_.ReadFile("BBS/NODEINFO.DAT");
            nodes[status] = char(kNodeUp);
            return nodes;
        }());
    }
}

// The sysop left the capture on for node 1 (Alt-C in an earlier call): the next call goes into
// CAPTURE.1 whole, from the chat's first screen on, not from the door's first session check.
TEST_F(TvChatProgram, ACaptureLeftOnForTheNodeTakesTheCallFromItsFirstLine) {
    const size_t flags = 2 * sizeof(NodeInfoRec) + offsetof(NodeInfoRec, Flags);
    std::string nodes = home_.ReadFile("BBS/NODEINFO.DAT");
    int32_t f = 0;
    std::memcpy(&f, nodes.data() + flags, sizeof f);
    f |= kNodeCapture;
    std::memcpy(nodes.data() + flags, &f, sizeof f);
    home_.WriteFile("BBS/NODEINFO.DAT", nodes);
    ChatCaller bob({ProgramPath("tvCHAT"), "/N:1", "Bob", "Keller"}, NodeDir(1), env_, home_.Root() + "/out1.txt");
    ASSERT_TRUE(bob.Connected());
    ASSERT_TRUE(Until({&bob}, [&] { return bob.Shows("You are alone here."); })) << bob.Screen();
    bob.Type("/quit\r");
    EXPECT_EQ(bob.Wait(), 0);
    const std::string capture = home_.ReadFile("BBS/CAPTURE.1");
    EXPECT_NE(capture.find("You are now in Main Channel."), std::string::npos) << capture;
    EXPECT_NE(capture.find("Leaving the chat"), std::string::npos) << capture;
}

// The BBS's record of the caller says he is locked out, the users database (where the sysop let him
// in again meanwhile) says not: nobody locked him out in the chat, so the database keeps its word.
TEST_F(TvChatProgram, ALockOutTheCallersRecordBroughtIsNotWrittenIntoTheDatabase) {
    std::string rec = home_.ReadFile("BBS/TVWORK/NODE1/USERREC.BIN");
    ASSERT_EQ(rec.size(), sizeof(UsersRec));
    UsersRec user;
    std::memcpy(&user, rec.data(), sizeof user);
    user.UserFlags = int32_t(user.UserFlags) | kUserLockedOut;
    home_.WriteFile("BBS/TVWORK/NODE1/USERREC.BIN", std::string_view(reinterpret_cast<const char*>(&user), sizeof user));
    // Her stored record, found by its name field.
    const auto storedFlags = [&] {
        const std::string db = home_.ReadFile("BBS/USERS/ALLUSERS.DAT");
        const std::string name = std::string(1, char(user.UserName.len)) + user.UserName.str();
        const size_t at = db.find(name);
        EXPECT_NE(at, std::string::npos);
        UsersRec stored;
        std::memcpy(&stored, db.data() + at - offsetof(UsersRec, UserName), sizeof stored);
        return int32_t(stored.UserFlags);
    };
    const int32_t before = storedFlags();
    ASSERT_EQ(before & kUserLockedOut, 0);

    ChatCaller ann({ProgramPath("tvCHAT"), "/N:1"}, NodeDir(1), env_, home_.Root() + "/out1.txt");
    ASSERT_TRUE(ann.Connected());
    ASSERT_TRUE(Until({&ann}, [&] { return ann.Shows("You are alone here."); })) << ann.Screen();
    ann.Type("/quit\r");
    EXPECT_EQ(ann.Wait(), 0);
    EXPECT_EQ(storedFlags(), before);
}

// The sysop, chatting on another node, locks the caller out: her door logs her off and her record
// in the users database says so from then on, the rest of it as the database had it.
TEST_F(TvChatProgram, TheSysopsLockOutIsWrittenIntoTheCallersStoredRecord) {
    const auto storedFlags = [&](std::string_view userName) {
        const std::string db = home_.ReadFile("BBS/USERS/ALLUSERS.DAT");
        const std::string name = std::string(1, char(userName.size())) + std::string(userName);
        const size_t at = db.find(name);
        EXPECT_NE(at, std::string::npos) << userName;
        UsersRec stored{};
        if (at != std::string::npos) std::memcpy(&stored, db.data() + at - offsetof(UsersRec, UserName), sizeof stored);
        return int32_t(stored.UserFlags);
    };
    const int32_t annBefore = storedFlags("Ann Marie Lee");
    ASSERT_EQ(annBefore & kUserLockedOut, 0);
    ChatCaller ann({ProgramPath("tvCHAT"), "/N:1"}, NodeDir(1), env_, home_.Root() + "/out1.txt");
    ASSERT_TRUE(ann.Connected());
    ASSERT_TRUE(Until({&ann}, [&] { return ann.Shows("You are alone here."); })) << ann.Screen();
    ChatCaller sam({ProgramPath("tvCHAT"), "/N:2", "Sam", "Sysop"}, NodeDir(2), env_, home_.Root() + "/out2.txt");
    ASSERT_TRUE(sam.Connected());
    std::vector<ChatCaller*> both = {&ann, &sam};
    ASSERT_TRUE(Until(both, [&] { return sam.Shows("Annie is here with you."); })) << sam.Screen();
    sam.Type("/lockout annie\r");
    ASSERT_TRUE(Until(both, [&] { return sam.Shows("annie on node 1 is being locked out."); })) << sam.Screen();
    ASSERT_TRUE(Until(both, [&] { return ann.Shows("The sysop has locked you out."); })) << ann.Screen();
    EXPECT_EQ(ann.Wait(), 0) << ann.Screen();
    sam.Type("/quit\r");
    EXPECT_EQ(sam.Wait(), 0);
    EXPECT_EQ(storedFlags("Ann Marie Lee"), annBefore | kUserLockedOut);
}

// A door asked to end while a caller is in chat (the sysop closes the node's window: SIGHUP; the
// system stops: SIGTERM) logs him off as on a hang-up, then ends by the signal: nobody is left
// "in chat" on the node.
TEST_F(TvChatProgram, EndedByASignalTheNodeLeavesTheChatFirst) {
    const std::string masterBefore = home_.ReadFile("BBS/NODEINFO.DAT").substr(0, 241);
    for (const int sig : {SIGTERM, SIGHUP}) {
        ChatCaller bob({ProgramPath("tvCHAT"), "/N:1", "Bob", "Keller"}, NodeDir(1), env_, home_.Root() + "/out1.txt");
        ASSERT_TRUE(bob.Connected());
        ASSERT_TRUE(Until({&bob}, [&] { return bob.Shows("You are alone here."); })) << bob.Screen();
        ASSERT_TRUE(home_.Exists("BBS/CHAT/MAIN.DAT"));
        bob.Signal(sig);
        EXPECT_EQ(bob.Wait(), 128 + sig);
        // Nobody is left in the channel, and node 1's record no longer says that he chats.
        EXPECT_FALSE(home_.Exists("BBS/CHAT/MAIN.DAT")) << sig;
        const std::string nodes = home_.ReadFile("BBS/NODEINFO.DAT");
        EXPECT_EQ(nodes.find("Bob Keller"), std::string::npos) << sig;
        EXPECT_EQ(uint8_t(nodes[80]), uint8_t(masterBefore[80])) << sig;     // the group chat count
        EXPECT_EQ(nodes.substr(6, 32), masterBefore.substr(6, 32)) << sig;  // the node's active mark
    }
}

// The same on a local session (the node has no COM port): the sysop closes its window.
TEST_F(TvChatProgram, EndedByASignalALocalSessionLeavesTheChatFirst) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    Configure([](BoardConfigRec& cfg) { cfg.CommPort = 0; });
    const std::string masterBefore = home_.ReadFile("BBS/NODEINFO.DAT").substr(0, 241);
    tv::testing::TmuxSession t;
    ASSERT_TRUE(t.Start("echo $$ >chat.pid; TVDRIVES=C=" + home_.Root() + " exec " + ProgramPath("tvCHAT") +
                            " /N:1 Bob Keller",
                        NodeDir(1)));
    ASSERT_TRUE(t.WaitFor("You are alone here.")) << t.Capture();
    ASSERT_TRUE(home_.Exists("BBS/CHAT/MAIN.DAT"));
    ASSERT_EQ(kill(std::stoi(home_.ReadFile("BBS/TVWORK/NODE1/chat.pid")), SIGHUP), 0);
    int status = -1;
    for (int i = 0; i < 400 && !t.Ended(status); ++i) usleep(25000);
    EXPECT_FALSE(home_.Exists("BBS/CHAT/MAIN.DAT"));
    const std::string nodes = home_.ReadFile("BBS/NODEINFO.DAT");
    EXPECT_EQ(nodes.find("Bob Keller"), std::string::npos);
    EXPECT_EQ(uint8_t(nodes[80]), uint8_t(masterBefore[80]));
    EXPECT_EQ(nodes.substr(6, 32), masterBefore.substr(6, 32));
}

// Node 0 is a local session that opens no port: a COM setting of this terminal leaves the terminal
// to the session's screen (it drew nothing there, a silent chat until killed).
TEST_F(TvChatProgram, ALocalSessionOnNodeZeroShowsItsScreenWhenTheComLineIsStdio) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    tv::testing::TmuxSession t;
    ASSERT_TRUE(t.Start("echo $$ >chat.pid; TVCOM1=stdio TVDRIVES=C=" + home_.Root() + " exec " +
                            ProgramPath("tvCHAT") + " /N:0 Bob Keller",
                        NodeDir(1)));
    EXPECT_TRUE(t.WaitFor("You are alone here.")) << t.Capture();
    EXPECT_TRUE(t.WaitFor("Node   0 Baud Local")) << t.Capture();
    ASSERT_EQ(kill(std::stoi(home_.ReadFile("BBS/TVWORK/NODE1/chat.pid")), SIGHUP), 0);
    int status = -1;
    for (int i = 0; i < 400 && !t.Ended(status); ++i) usleep(25000);
    EXPECT_FALSE(home_.Exists("BBS/CHAT/MAIN.DAT"));
}

// The door's PC has every COM line that is set, not its own port's alone: one set to this terminal
// takes it over in its raw mode even when the door's port is another (TVCOM2=stdio for node 2,
// whose port is COM1). The door's screen stays off the terminal then; drawn there, the screen's
// mode was what that line gave back at the end, and the shell was left without its line ends.
TEST_F(TvChatProgram, AComLineOfThisTerminalOnAnotherPortLeavesTheShellItsMode) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    tv::testing::TmuxSession t;
    ASSERT_TRUE(t.Start("stty -a >before.txt; TVCOM2=stdio TVDRIVES=C=" + home_.Root() + " " +
                            ProgramPath("tvCHAT") + " /N:2 Bob Keller; stty -a >after.txt; echo ended",
                        NodeDir(1)));
    bool ended = false;
    for (int i = 0; i < 6 && !ended; ++i) ended = t.WaitFor("ended");  // a minute at most
    ASSERT_TRUE(ended) << t.Capture();
    const std::string before = home_.ReadFile("BBS/TVWORK/NODE1/before.txt");
    const std::string after = home_.ReadFile("BBS/TVWORK/NODE1/after.txt");
    ASSERT_NE(before.find(" onlcr"), std::string::npos) << before;
    EXPECT_EQ(after, before);
}

// The door's last words while such a line still holds the terminal in its raw mode, where a line
// feed is no new line: "Unable to open communication port." ends as the terminal needs, and the
// shell's next line starts at its left edge, not below the end of the message.
TEST_F(TvChatProgram, ItsMessageOnATerminalAComLineHoldsEndsTheLine) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    tv::testing::TmuxSession t;
    ASSERT_TRUE(t.Start("TVCOM2=stdio TVDRIVES=C=" + home_.Root() + " " + ProgramPath("tvCHAT") +
                            " /N:2 Bob Keller; echo ended; sleep 600",
                        NodeDir(1)));
    bool ended = false;
    for (int i = 0; i < 6 && !ended; ++i) ended = t.WaitFor("ended");  // a minute at most
    ASSERT_TRUE(ended) << t.Capture();
    const std::string screen = "\n" + t.Capture();
    EXPECT_NE(screen.find("\nUnable to open communication port. Status = "), std::string::npos) << screen;
    EXPECT_NE(screen.find("\nended"), std::string::npos) << screen;
}

class AutoNodeTest : public testing::ChatTest {};

TEST_F(AutoNodeTest, NumbersAreTakenInOrderAndGivenBack) {
    // The sample table: node 1 automatic and taken, node 2 automatic, the others configured.
    uint8_t node = 0;
    EXPECT_TRUE(IsAutoNodeId(1));
    EXPECT_TRUE(IsAutoNodeId(2));
    EXPECT_FALSE(IsAutoNodeId(3));
    EXPECT_FALSE(IsAutoNodeId(0));
    ASSERT_TRUE(TakeAutoNodeId(node));
    EXPECT_EQ(node, 2);
    EXPECT_FALSE(TakeAutoNodeId(node));  // none left
    ReleaseAutoNodeId();
    const std::string table = home_.ReadFile("BBS/AUTONODE.DAT");
    ASSERT_EQ(table.size(), 250u);
    EXPECT_EQ(uint8_t(table[0]), 0x03);
    EXPECT_EQ(uint8_t(table[1]), 0x01);
    ReleaseAutoNodeId();  // nothing taken: nothing changes
    EXPECT_EQ(home_.ReadFile("BBS/AUTONODE.DAT"), table);
    // A table held by another program is waited for, and then it is no number at all.
    dos::Handle h;
    ASSERT_EQ(dos::Open(board().Home + "AUTONODE.DAT", kFileModeShared, h), 0);
    ASSERT_EQ(dos::Lock(h, 0, 250), 0);
    EXPECT_FALSE(TakeAutoNodeId(node));
    dos::Close(h);
}

}  // namespace
}  // namespace tv::chat
