#include "pack/tvpack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <chrono>
#include <map>
#include <sstream>
#include <thread>

#include "common/config.h"
#include "common/descfiles.h"
#include "common/nodeinfo.h"
#include "common/users.h"
#include "isam/engine.h"
#include "pack/msgbase.h"
#include "pack/repair.h"
#include "platform/clock.h"
#include "platform/dosfs.h"
#include "tools/mkhome/mkhome.h"
#include "tools/testing/terminal_emulator.h"
#include "tools/testing/tmux.h"

namespace tv::pack {

// The bars move for every message; a reading must change exactly where the cell count or the
// percentage of the plain division changes, whatever the total, and read afresh when a new pass
// starts again from the beginning with the same total.
TEST(TvPackBars, ReadingChangesExactlyWhereTheBarOrPercentageDoes) {
    struct Case {
        uint32_t total, step;
    } cases[] = {{1, 1}, {7, 1}, {37, 1}, {100, 1}, {101, 1}, {3700, 1}, {65520, 1}, {65520, 7},
                 {104932944, 1749}, {4294967295u, 65536}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        BarReading r;
        for (int pass = 0; pass < 2; ++pass) {
            int filled = -1, percent = -1;
            for (uint64_t p = 0;; p += c.step) {
                uint32_t at = uint32_t(std::min<uint64_t>(p, c.total));
                int f = at >= c.total ? 37 : int(37.0 * at / c.total);
                int pc = at >= c.total ? 1000 : int(100.0 * at / c.total);
                bool changed = f != filled || pc != percent;
                ASSERT_EQ(r.Take(at, c.total), changed) << at;
                ASSERT_EQ(r.filled, f) << at;
                ASSERT_EQ(r.percent, pc) << at;
                filled = f;
                percent = pc;
                if (at == c.total) break;
            }
            r.filled = r.percent = -1;  // as the window shows a new pass: the bar drawn empty again
        }
    }
}
namespace {

using ::testing::HasSubstr;
using msg::MsgHeaderRec;
using tv::mkhome::TempHome;
using tv::testing::ProgramPath;
using tv::testing::RunProgram;
using tv::testing::RunResult;

RunResult Run(const TempHome& h, const std::string& program, std::vector<std::string> args,
              std::string_view stdinText = {}) {
    args.insert(args.begin(), ProgramPath(program));
    return RunProgram(args, h.HomeLinux(), {"TVDRIVES=C=" + h.Root(), "TVHOME=C:\\BBS"}, stdinText);
}
RunResult Pack(const TempHome& h, std::vector<std::string> args, std::string_view stdinText = {}) {
    return Run(h, "tvPACK", std::move(args), stdinText);
}

// The message blocks of a TXTDUMP export of a conference.
std::vector<std::string> Export(const TempHome& h, const std::string& conf) {
    RunResult r = Run(h, "TXTDUMP", {conf, "1", "C:\\DUMP.TXT"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    std::string text = h.ReadFile("DUMP.TXT");
    std::vector<std::string> blocks;
    size_t start = 0, end;
    while ((end = text.find("\xFF\r\n", start)) != std::string::npos) {
        blocks.push_back(text.substr(start, end - start));
        start = end + 3;
    }
    return blocks;
}

// The mail chain head of a user in a conference, read through the users database: the user
// record's index record in USERCONF.DAT, then block 0 (the sample home has few conferences).
int ChainHeadInUserConf(const TempHome& h, int32_t user, uint32_t conf) {
    BoardConfigRec cfg{};
    std::string bytes = h.ReadFile("BBS/BOARDCFG.DAT");
    std::memcpy(&cfg, bytes.data(), std::min(bytes.size(), sizeof cfg));
    board().Config = cfg;
    isam::IsamUnitInit();
    isam::BTInitIsam(isam::kNetSingleUser, 0x40000000);
    TUsersDatabase db;
    if (!db.Init()) return -1;
    int32_t ref = 0;
    UsersRec rec{};
    int head = -1;
    if (db.FindKey(kUserKeyNumber, ref, UserNumKey(user))) {
        db.GetRec(ref, &rec);
        std::string f = h.ReadFile("BBS/USERS/USERCONF.DAT");
        uint32_t ixPos = uint32_t(int32_t(rec.UserConfPos));
        if (ixPos > 0 && ixPos + 7 <= f.size()) {
            uint32_t blk = GetLE32(&f[ixPos + 3]);
            if (blk > 0 && blk + 13 + 5 * (conf + 1) <= f.size()) head = GetLE16(&f[blk + 13 + 5 * conf + 3]);
        }
    }
    db.Done();
    isam::IsamUnitInit();  // the in-process runs of the program start the engine afresh
    return head;
}

TEST(ParsePackArgs, OptionsAndRanges) {
    const struct {
        std::vector<std::string> args;
        size_t selected;
        std::string invalid;
        uint32_t keep, days;
    } cases[] = {
        {{"3-9"}, 7, "", kMaxKeep, 0},
        {{"3-10"}, 0, "3-10", kMaxKeep, 0},
        {{"9-3"}, 0, "9-3", kMaxKeep, 0},
        {{"2", "5", "x"}, 2, "X", kMaxKeep, 0},
        {{"/a", "/K:65535", "/D:400"}, 10, "", kMaxKeep, 360},
        {{"-k:12", "/D:x", "4"}, 1, "", 12, 0},
        {{"/K:12345678901", "1"}, 1, "", kMaxKeep, 0},
        {{"/X"}, 0, "/X", kMaxKeep, 0},
        {{"/x"}, 0, "/X", kMaxKeep, 0},
        {{"abc"}, 0, "ABC", kMaxKeep, 0},
        {{"1", "-q"}, 1, "-Q", kMaxKeep, 0},
    };
    for (const auto& c : cases) {
        PackCommand cmd;
        ParsePackArgs(c.args, 10, cmd);
        EXPECT_EQ(size_t(std::count(cmd.conferences.begin(), cmd.conferences.end(), true)), c.selected) << c.args[0];
        EXPECT_EQ(cmd.invalid, c.invalid) << c.args[0];
        EXPECT_EQ(cmd.opts.keepCount, c.keep) << c.args[0];
        EXPECT_EQ(cmd.opts.daysOld, c.days) << c.args[0];
    }
    // A board with every conference number a word can hold: /A takes them all, and any of them
    // may be named.
    const struct {
        std::vector<std::string> args;
        size_t selected;
        std::string invalid;
    } wide[] = {
        {{"/A"}, 65535, ""},
        {{"40000"}, 1, ""},
        {{"32759-32761"}, 3, ""},
        {{"65534"}, 1, ""},
        {{"65535"}, 0, "65535"},
    };
    for (const auto& c : wide) {
        PackCommand cmd;
        ParsePackArgs(c.args, 65535, cmd);
        EXPECT_EQ(size_t(std::count(cmd.conferences.begin(), cmd.conferences.end(), true)), c.selected) << c.args[0];
        EXPECT_EQ(cmd.invalid, c.invalid) << c.args[0];
    }
    PackCommand cmd;
    ParsePackArgs({"/r", "/e", "/t", "/i", "/l", "/c:list"}, 10, cmd);
    EXPECT_TRUE(cmd.opts.renumber && cmd.opts.killReceivedPrivate && cmd.opts.killReceivedAttachments);
    EXPECT_TRUE(cmd.showStats && cmd.restore);
    EXPECT_EQ(cmd.listFile, "LIST.CFG");
    // The extension is added to the file name, whatever dots its folders have.
    const struct {
        const char* arg;
        const char* listFile;
    } names[] = {
        {"/C:LIST.TXT", "LIST.TXT"},
        {"/C:..\\LIST", "..\\LIST.CFG"},
        {"/C:C:\\BBS.OLD\\LIST", "C:\\BBS.OLD\\LIST.CFG"},
        {"/C:../lists.d/list", "../LISTS.D/LIST.CFG"},
        {"/C:..\\LIST.", "..\\LIST."},
    };
    for (const auto& n : names) {
        PackCommand named;
        ParsePackArgs({n.arg}, 10, named);
        EXPECT_EQ(named.listFile, n.listFile) << n.arg;
    }
}

TEST(TvPack, OnATerminalTheWindowIsDrawnAndTheTerminalGivenBack) {
    TempHome h;
    int master = -1;
    pid_t pid = tv::testing::StartOnPty({ProgramPath("tvPACK"), "0", "/R", "/I"}, h.HomeLinux(),
                                        {"TVDRIVES=C=" + h.Root(), "TVHOME=C:\\BBS"}, master);
    ASSERT_GT(pid, 0);
    tv::testing::TerminalEmulator term;
    // the framed window with its title, labels and the conference in yellow on blue
    bool window = term.Pump(master, [&] {
        return term.Row(0).find("tvPACK 4.0") != std::string::npos && term.Char(0, 6) == 0x2554 &&
               term.Row(2).find("Conference: 000 - Main Board") != std::string::npos;
    });
    EXPECT_TRUE(window) << term.Row(0) << "\n" << term.Row(2);
    if (window) {
        EXPECT_EQ(term.Background(2, 30), 4);
        EXPECT_EQ(term.Foreground(2, 30) % 8, 3);
        EXPECT_NE(term.Row(8).find("Message database:"), std::string::npos);
    }
    term.Pump(master, [] { return false; });  // to the end of the program
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // the terminal's own screen is back, with the banner and no window
    EXPECT_TRUE(term.Shows("tvPACK 4.0 - message base packer"));
    EXPECT_FALSE(term.Shows("Message database:"));
}

// Without a terminal the conference line is a plain console line: a name holding the board's PC
// letters reads on the Linux console as the window shows it, like every other console line.
TEST(TvPack, APlainConferenceLineShowsTheNamesPcLetters) {
    TempHome h;
    std::string conf = h.ReadFile("BBS/CONFDESC.DAT");
    const size_t at = conf.find("\x0BProgramming");
    ASSERT_NE(at, std::string::npos);
    conf.replace(at, 13, std::string("\x0CProgramaci\xA2n", 13));  // CP437 A2h is o acute
    h.WriteFile("BBS/CONFDESC.DAT", conf);
    RunResult r = Pack(h, {"1"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("Conference: 001 - Programaci\xC3\xB3n\n"));
}

TEST(TvPack, RefusalsEndWithTheirTexts) {
    TempHome h;
    h.WriteFile("BBS/TWO.CFG", "/A\r\n");
    h.WriteFile("BBS/NESTED.CFG", "/A /C:TWO\r\n");
    const struct {
        std::vector<std::string> args;
        const char* text;
    } cases[] = {
        {{}, "Usage: tvPACK [options] [conference numbers (###-### or ###, ###]"},
        {{"/?"}, "  /C:[name] Configuration file for automatic renumbering"},
        {{"/X"}, "/X is an invalid option.\nAllows packing message databases in Torvale"},
        {{"/x"}, "/X is an invalid option."},
        {{"abc"}, "ABC is an invalid option."},
        {{"/c:nope"}, "Could not locate config file NOPE.CFG"},
        {{"1-4"}, "1-4 is an invalid option."},
        {{"/C:NOPE"}, "Could not locate config file NOPE.CFG"},
        {{"/C:TWO", "/C:TWO"}, "Cannot have more than one config file open at one time"},
        {{"/C:NESTED"}, "Cannot have more than one config file open at one time"},
        {{"/K:5"}, "Usage:"},  // no conference
    };
    for (const auto& c : cases) {
        RunResult r = Pack(h, c.args);
        EXPECT_EQ(r.exitCode, 0) << c.text;
        EXPECT_THAT(r.out, HasSubstr(c.text));
    }
}

TEST(TvPack, RefusesWhileCONFDESCIsOpenElsewhere) {
    TempHome h;
    dos::Handle other;
    ASSERT_EQ(dos::Open(h.Dos("CONFDESC.DAT"), dos::kReadOnly | dos::kDenyNone, other), 0);
    RunResult r = Pack(h, {"/A"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.out + r.err, HasSubstr("tvPACK cannot be run while other programs are using the"));
    // the same for a handle of the packer's own process
    EXPECT_EXIT(RunTvPack({"/A"}), ::testing::ExitedWithCode(1), "cannot be run while other programs");
    dos::Close(other);
    EXPECT_THAT(h.ReadFile("BBS/TVPACK.LOG"),
                HasSubstr(">>> tvPACK cannot be run while other programs are using the Torvale databases <<<"));
    // a second tvPACK holds it with all sharing denied: /R cannot count the active bases either,
    // which is the same refusal, not "no active bases"
    ASSERT_EQ(dos::Open(h.Dos("CONFDESC.DAT"), dos::kReadWrite | dos::kDenyAll, other), 0);
    r = Pack(h, {"/A", "/R"});
    dos::Close(other);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.out + r.err, HasSubstr("tvPACK cannot be run while other programs are using the"));
}

TEST(TvPack, StopsWhenRebuildFilesAreLeft) {
    TempHome h;
    h.WriteFile("BBS/MSG3.REB", "x");
    std::string before = h.ReadFile("BBS/MSGS/MSG0.DAT");
    RunResult r = Pack(h, {"/A"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_THAT(r.out, HasSubstr("Operation Halted, tvPACK rebuild files have been found\n"
                                 "Use the /L option to restore the conference pointers"));
    EXPECT_THAT(h.ReadFile("BBS/TVPACK.LOG"), HasSubstr("Error. Found rebuild files, operation halted"));
    EXPECT_EQ(h.ReadFile("BBS/MSGS/MSG0.DAT"), before);
}

// A renumbering run has rebuild files between its conferences while it holds CONFDESC.DAT: a
// second run started then is refused as beside any other program, not told to restore them.
TEST(TvPack, SecondRunBesideARenumberingOneIsRefused) {
    TempHome h;
    h.WriteFile("BBS/MSG1.REB", "x");
    dos::Handle first;
    ASSERT_EQ(dos::Open(h.Dos("CONFDESC.DAT"), dos::kReadWrite | dos::kDenyAll, first), 0);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"3"}, {"/A", "/R"}}) {
        RunResult r = Pack(h, args);
        EXPECT_EQ(r.exitCode, 1) << args[0];
        EXPECT_THAT(r.out + r.err, HasSubstr("tvPACK cannot be run while other programs are using the"));
        EXPECT_THAT(r.out, ::testing::Not(HasSubstr("Operation Halted")));
    }
    dos::Close(first);
    EXPECT_THAT(h.ReadFile("BBS/TVPACK.LOG"), ::testing::Not(HasSubstr("Found rebuild files")));
    EXPECT_EQ(h.ReadFile("BBS/MSG1.REB"), "x");
}

// The file database utility holds USERCONF.DAT open through the users database, but not
// CONFDESC.DAT: a renumbering run is refused before it packs anything, where it renumbered the
// bases and then could not put the mapped last-read numbers in place.
TEST(TvPack, RenumberingIsRefusedWhileUserConfIsOpenElsewhere) {
    TempHome h;
    const std::string base = h.ReadFile("BBS/MSGS/MSG0.DAT"), userConf = h.ReadFile("BBS/USERS/USERCONF.DAT");
    dos::Handle other;
    ASSERT_EQ(dos::Open(h.Dos("USERS\\USERCONF.DAT"), dos::kReadWrite | dos::kDenyNone, other), 0);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"/A", "/R"}, {"/L"}}) {
        RunResult r = Pack(h, args);
        EXPECT_EQ(r.exitCode, 1) << args[0];
        EXPECT_THAT(r.out + r.err, HasSubstr("tvPACK cannot be run while other programs are using the"));
        EXPECT_TRUE(h.ReadFile("BBS/MSGS/MSG0.DAT") == base) << "conference 0 was packed";
        EXPECT_FALSE(h.Exists("BBS/TVPACK.REN"));
        EXPECT_FALSE(h.Exists("BBS/USERS/USERCONF.$$$"));
    }
    // a pack that does not renumber leaves USERCONF.DAT in place and runs
    RunResult r = Pack(h, {"/A"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    dos::Close(other);
    EXPECT_EQ(h.ReadFile("BBS/USERS/USERCONF.DAT").size(), userConf.size());
}

TEST(TvPack, PackWithoutRenumberingDropsOnlyTheRemovedMessages) {
    TempHome h;
    auto before = Export(h, "0");
    RunResult r = Pack(h, {"/A", "/I"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    auto after = Export(h, "0");
    // the sample's message 9 is deleted; TXTDUMP passes over deleted messages anyway, so the
    // export is unchanged
    EXPECT_EQ(after, before);
    msg::MsgStatusRec st;
    std::vector<msg::MsgIndexRec> entries;
    std::vector<msg::Message> messages;
    ASSERT_EQ(msg::ReadMsgBase(h.Dos("MSGS\\MSG0"), st, entries, messages), 0);
    EXPECT_EQ(st.Count, 12);
    EXPECT_EQ(st.NextNumber, 14);
    // Carol Dunn (user 4) has the unreceived mail 8, 10 and 12: one ring, its head in her
    // conference data
    const MsgHeaderRec* carol[3] = {};
    for (auto& m : messages)
        for (int k = 0; k < 3; ++k)
            if (m.header.Number == 8 + 2 * k) carol[k] = &m.header;
    ASSERT_TRUE(carol[0] && carol[1] && carol[2]);
    EXPECT_EQ(carol[0]->ChainNext, 10);
    EXPECT_EQ(carol[1]->ChainNext, 12);
    EXPECT_EQ(carol[2]->ChainNext, 8);
    EXPECT_EQ(carol[0]->ChainPrev, 12);
    EXPECT_EQ(ChainHeadInUserConf(h, 4, 0), 8);
    std::string log = h.ReadFile("BBS/TVPACK.LOG");
    EXPECT_THAT(log, HasSubstr("Number of rebuild bases : 1"));
    EXPECT_THAT(log, HasSubstr("Allocated pointer tables: 1"));
}

TEST(TvPack, TheFilesItReplacesKeepTheirAccessBits) {
    // nodes that share the home through a group must still write the bases after the night's pack
    TempHome h;
    const char* files[] = {"BBS/MSGS/MSG0.DAT", "BBS/MSGS/MSG0.IX", "BBS/SYSOP.MPF", "BBS/USERS/USERCONF.DAT"};
    for (const char* f : files) ASSERT_EQ(chmod((h.Root() + "/" + f).c_str(), 0660), 0) << f;
    std::string userConf = h.ReadFile("BBS/USERS/USERCONF.DAT"), mpf = h.ReadFile("BBS/SYSOP.MPF");
    RunResult r = Pack(h, {"0", "/R", "/K:3"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(h.ReadFile("BBS/USERS/USERCONF.DAT"), userConf);  // both were rewritten
    EXPECT_NE(h.ReadFile("BBS/SYSOP.MPF"), mpf);
    for (const char* f : files) {
        struct stat st {};
        ASSERT_EQ(stat((h.Root() + "/" + f).c_str(), &st), 0) << f;
        EXPECT_EQ(st.st_mode & 07777, 0660u) << f;
    }
}

// Without the users database no addressee is known: the pack would write every mail chain of
// the base unlinked and leave the chain heads on the old numbers. Its failures are tvPACK's fatal
// stops, in TVPACK.LOG; a failure of the database layer itself is said in the packer's words.
TEST(TvPack, AUsersDatabaseThatCannotBeOpenedStopsBeforeTheBaseIsTouched) {
    for (bool emptyIndex : {false, true}) {
        const char* said = emptyIndex ? "USERS DATABASE : Unable to lock database!  FILE READ ERROR <<<"
                                      : "USERS DATABASE : Unable to open database!";
        TempHome h;
        if (emptyIndex) {
            h.WriteFile("BBS/USERS/ALLUSERS.IX", "");
        } else {
            std::string users = h.ReadFile("BBS/USERS/ALLUSERS.DAT");
            PutLE32(&users[12], 800);  // records longer than a user record: not the users database
            h.WriteFile("BBS/USERS/ALLUSERS.DAT", users);
        }
        std::string dat = h.ReadFile("BBS/MSGS/MSG0.DAT"), ix = h.ReadFile("BBS/MSGS/MSG0.IX");
        RunResult r = Pack(h, {"0"});
        EXPECT_EQ(r.exitCode, 1);
        ASSERT_TRUE(h.Exists("BBS/TVPACK.LOG")) << emptyIndex;
        EXPECT_THAT(h.ReadFile("BBS/TVPACK.LOG"), HasSubstr("USERS DATABASE : Unable to "));
        EXPECT_THAT(h.ReadFile("BBS/TVPACK.LOG"), HasSubstr(said));
        EXPECT_THAT(r.out + r.err, HasSubstr("PROGRAM HALTED"));
        EXPECT_TRUE(h.ReadFile("BBS/MSGS/MSG0.DAT") == dat);
        EXPECT_TRUE(h.ReadFile("BBS/MSGS/MSG0.IX") == ix);
    }
}

// A failure reading or writing USERCONF.DAT (here a user whose conference data lies, by a damaged
// position, past the file's end) stops the pack with the reason of the DOS layer.
TEST(TvPack, AUserConfFailureSaysItsReason) {
    TempHome h;
    std::string users = h.ReadFile("BBS/USERS/ALLUSERS.DAT");
    bool damaged = false;
    for (size_t at = sizeof(UsersRec); at + sizeof(UsersRec) <= users.size(); at += sizeof(UsersRec)) {
        UsersRec u;
        std::memcpy(&u, &users[at], sizeof u);
        if (u.UserNumber != 4) continue;  // Carol Dunn, who has mail in conference 0
        u.UserConfPos = 1000000;
        std::memcpy(&users[at], &u, sizeof u);
        damaged = true;
    }
    ASSERT_TRUE(damaged);
    h.WriteFile("BBS/USERS/ALLUSERS.DAT", users);
    RunResult r = Pack(h, {"0"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_THAT(h.ReadFile("BBS/TVPACK.LOG"), HasSubstr(">>> I/O Error reading USERCONF.DAT  DISK READ ERROR. <<<"));
    EXPECT_THAT(r.out + r.err, HasSubstr("I/O Error reading USERCONF.DAT  DISK READ ERROR."));
}

// The system's message total in NODEINFO.DAT goes down by the messages dropped, also when a node
// holds that record locked for a moment as tvPACK comes to it.
TEST(TvPack, TheMessageTotalIsLoweredByTheDroppedMessages) {
    auto total = [](const TempHome& h) {
        NodeInfoMasterRec m;
        std::string bytes = h.ReadFile("BBS/NODEINFO.DAT");
        std::memcpy(&m, bytes.data(), sizeof m);
        return int32_t(m.TotalMessages);
    };
    int32_t lowered = -1;
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "record 0 held for 300 ms" : "record 0 free");
        TempHome h;
        int32_t before = total(h);
        dos::Handle node = dos::kNoHandle;
        std::thread release;
        if (held) {
            ASSERT_EQ(dos::Open(h.Dos("NODEINFO.DAT"), dos::kReadWrite | dos::kDenyNone, node), 0);
            ASSERT_EQ(dos::Lock(node, 0, sizeof(NodeInfoMasterRec)), 0);
            release = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                dos::Close(node);
            });
        }
        RunResult r = Pack(h, {"/A"});
        if (release.joinable()) release.join();
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_LT(total(h), before) << "the deleted message 9 of conference 0 was dropped";
        if (lowered < 0) lowered = total(h);
        EXPECT_EQ(total(h), lowered);
    }
    // A total already below what was dropped (counted wrongly, or reset by the sysop) stops at 0:
    // the BBS shows it as the number of messages on the board.
    TempHome h;
    std::string bytes = h.ReadFile("BBS/NODEINFO.DAT");
    NodeInfoMasterRec m;
    std::memcpy(&m, bytes.data(), sizeof m);
    m.TotalMessages = 0;
    std::memcpy(bytes.data(), &m, sizeof m);
    h.WriteFile("BBS/NODEINFO.DAT", bytes);
    RunResult r = Pack(h, {"/A"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(total(h), 0);
}

TEST(TvPack, SeveralBasesWithoutRenumberingShareOneTable) {
    TempHome h;
    RunResult r = Pack(h, {"/A", "/K:2", "/I"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_THAT(h.ReadFile("BBS/TVPACK.LOG"), HasSubstr("Number of rebuild bases : 3"));
}

TEST(TvPack, UnreadableConferenceRecordIsFatal) {
    // With renumbering, also when no conference chosen can be read: that is no run without active
    // bases, which ended with exit code 0 and packed nothing.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"/A"}, {"2", "/R"}, {"3", "/R"}}) {
        TempHome h;
        std::string conf = h.ReadFile("BBS/CONFDESC.DAT");
        h.WriteFile("BBS/CONFDESC.DAT", conf.substr(0, conf.size() / 2));  // conferences 2 and 3 cut off
        RunResult r = Pack(h, args);
        EXPECT_EQ(r.exitCode, 1) << args[0] << r.out;
        EXPECT_THAT(h.ReadFile("BBS/TVPACK.LOG"), HasSubstr("Unable to read CONFDESC.DAT")) << args[0];
    }
}

// A renumbering run counts the active bases by the conferences' own numbers, as the last-read
// repair maps each base's numbers into the conference of that number: conference 1 keeping its
// messages in MSG9 is not renumbered by `tvPACK 1 /K:3 /R`, so its callers' last-read numbers,
// which the repair would not map, still point at its messages. (Kept to three, the base's numbers
// would change: a base already numbered from 1 without gaps is left as it was either way.)
TEST(TvPack, RenumberingLeavesAConferenceKeptInABaseOfAnotherNumber) {
    TempHome h;
    std::string conf = h.ReadFile("BBS/CONFDESC.DAT");
    const size_t recSize = conf.size() / 4;  // the sample home's four conferences
    PutLE16(&conf[recSize * 1 + offsetof(ConfDescRec, MsgBaseNumber)], 9);
    h.WriteFile("BBS/CONFDESC.DAT", conf);
    for (const char* ext : {".DAT", ".IX"})
        ASSERT_EQ(dos::Rename(h.Dos(std::string("MSGS\\MSG1") + ext), h.Dos(std::string("MSGS\\MSG9") + ext)), 0);
    const std::string data = h.ReadFile("BBS/MSGS/MSG9.DAT");
    const std::string userConf = h.ReadFile("BBS/USERS/USERCONF.DAT");
    RunResult r = Pack(h, {"1", "/K:3", "/R"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_THAT(r.out + r.err, HasSubstr("Could not find any active bases to renumber."));
    EXPECT_EQ(h.ReadFile("BBS/MSGS/MSG9.DAT"), data);
    EXPECT_EQ(h.ReadFile("BBS/USERS/USERCONF.DAT"), userConf);
}

TEST(TvPack, KeepCountRemovesTheOldestFromTheExport) {
    TempHome h;
    auto before = Export(h, "0");
    ASSERT_EQ(Pack(h, {"0", "/K:4"}).exitCode, 0);
    auto after = Export(h, "0");
    ASSERT_GE(before.size(), 4u);
    EXPECT_EQ(after, std::vector<std::string>(before.end() - 4, before.end()));
}

// /D:n drops what is older than n days and keeps a message of exactly n days, as the board counts
// days: the first message is dated n + 1 days back, all others n days back.
TEST(TvPack, DaysOldDropsOnlyWhatIsOlderThanTheLimit) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        TempHome h;
        msg::MsgStatusRec st;
        std::vector<msg::MsgIndexRec> entries;
        std::vector<msg::Message> messages;
        ASSERT_EQ(msg::ReadMsgBase(h.Dos("MSGS\\MSG0"), st, entries, messages), 0);
        ASSERT_GE(entries.size(), 3u);
        const int32_t today = clock().DayNumber();
        dos::Handle dat;
        ASSERT_EQ(dos::Open(h.Dos("MSGS\\MSG0.DAT"), dos::kReadWrite | dos::kDenyNone, dat), 0);
        for (size_t k = 0; k < entries.size(); ++k) {
            MsgHeaderRec hd = messages[k].header;
            hd.Date = uint16_t(today - (k == 0 ? 11 : 10));
            hd.Flags = uint16_t(hd.Flags & ~msg::kMsgDeleted);
            ASSERT_EQ(msg::WriteMsgHeaderAt(dat, entries[k].Offset, hd), 0);
        }
        dos::Close(dat);
        auto before = Export(h, "0");
        ASSERT_EQ(before.size(), entries.size());
        RunResult r = Pack(h, {"0", "/D:10"});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        if (clock().DayNumber() != today) continue;  // midnight passed meanwhile: the limit moved
        EXPECT_EQ(Export(h, "0"), std::vector<std::string>(before.begin() + 1, before.end()));
        return;
    }
    FAIL() << "the day changed during every attempt";
}

TEST(TvPack, AListFileLineIsTakenWhole) {
    // Lines that name the conferences one by one run past 255 characters.
    auto repeat = [](const char* s, int n) {
        std::string r;
        for (int i = 0; i < n; ++i) r += s;
        return r;
    };
    const struct {
        const char* what;
        std::string line;
        const char* packed;     // the conference packed to one message, or none
        const char* unchanged;  // a conference the line leaves as it was
        const char* text;       // on the console
    } cases[] = {
        {"its last conference behind column 255", "/K:1" + repeat(" 0", 130) + " 3", "3", "1", "tvPACK"},
        // the 255th character is the 1 of 13: cut there, the line named conference 1
        {"a number across column 255", "/K:01" + repeat(" 0", 124) + " 13", nullptr, "1", "13 is an invalid option."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempHome h;
        h.WriteFile("BBS/LONG.CFG", c.line + "\r\n");
        const auto before = Export(h, c.unchanged);
        ASSERT_GT(before.size(), 1u);
        if (c.packed) {
            ASSERT_GT(Export(h, c.packed).size(), 1u);
        }
        RunResult r = Pack(h, {"/C:LONG"});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_THAT(r.out, HasSubstr(c.text));
        if (c.packed) {
            EXPECT_EQ(Export(h, c.packed).size(), 1u);
        }
        EXPECT_EQ(Export(h, c.unchanged), before);
    }
}

// A pointer file another program holds open when the repair replaces it: the run ends as a
// failure and keeps its replace list. While the file is still held that list cannot be completed:
// a renumbering run then stops before it packs anything (its own repair would read the old file
// and lose the first run's numbers: the sysop's last-read message of conference 1 would become
// its newest), a run that does not renumber goes on, and neither says that the repair was
// completed. Once the file is let go, the next run completes it.
TEST(TvPack, ARepairListThatCannotBeCompletedIsNotToldAsDoneNorWrittenOver) {
    const std::vector<std::string> args = {"1", "/K:3", "/R"};
    TempHome uninterrupted;
    ASSERT_EQ(Pack(uninterrupted, args).exitCode, 0);
    const std::string want = uninterrupted.ReadFile("BBS/SYSOP.MPF");
    ASSERT_EQ(want, "0,12\r\n1,1\r\n3,2\r\n");  // old 4 is the first of the three kept

    TempHome h;
    dos::Handle other;
    ASSERT_EQ(dos::Open(h.Dos("SYSOP.MPF"), dos::kReadWrite | dos::kDenyNone, other), 0);
    RunResult r = Pack(h, args);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_THAT(r.out + r.err, HasSubstr("Unable to complete TVPACK.REN, run tvPACK again."));
    ASSERT_TRUE(h.Exists("BBS/TVPACK.REN"));
    const std::string base = h.ReadFile("BBS/MSGS/MSG1.DAT"), pending = h.ReadFile("BBS/SYSOP.MP$");
    const size_t logged = h.ReadFile("BBS/TVPACK.LOG").size();

    r = Pack(h, args);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_THAT(r.out + r.err, HasSubstr("Unable to complete TVPACK.REN, run tvPACK again."));
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("Repacking message database")));
    EXPECT_TRUE(h.ReadFile("BBS/MSGS/MSG1.DAT") == base);
    EXPECT_EQ(h.ReadFile("BBS/SYSOP.MP$"), pending);
    r = Pack(h, {"0"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_THAT(h.ReadFile("BBS/TVPACK.LOG").substr(logged), ::testing::Not(HasSubstr("Completed")));
    ASSERT_TRUE(h.Exists("BBS/TVPACK.REN"));

    dos::Close(other);
    r = Pack(h, {"1"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_THAT(h.ReadFile("BBS/TVPACK.LOG"), HasSubstr("Completed the pointer repair of a run that stopped"));
    EXPECT_EQ(h.ReadFile("BBS/SYSOP.MPF"), want);
    EXPECT_FALSE(h.Exists("BBS/TVPACK.REN"));
    EXPECT_FALSE(h.Exists("BBS/SYSOP.MP$"));
}

// A stopped run's replace list that still has to put its copy of USERCONF.DAT in place (another
// program opened the file while that run packed) stops a run that does not renumber too: the mail
// chain heads that run wrote into USERCONF.DAT were taken back by the copy when the next run
// completed the list, so Carol's ring of unread mail in conference 0 was left without its head.
// Whatever runs end well, the files are as those runs leave them on a home without the stop.
TEST(TvPack, AKeptCopyOfTheUserConferenceFileStopsEveryPack) {
    TempHome h;
    // What a repairing run leaves when it cannot rename its copy into place.
    h.WriteFile("BBS/USERS/USERCONF.$$$", h.ReadFile("BBS/USERS/USERCONF.DAT"));
    h.WriteFile("BBS/TVPACK.REN", "R|" + h.Dos("USERS\\USERCONF.$$$") + "|" + h.Dos("USERS\\USERCONF.DAT") + "\r\n");
    const std::string base = h.ReadFile("BBS/MSGS/MSG0.DAT");
    std::vector<std::vector<std::string>> done;
    dos::Handle other;
    ASSERT_EQ(dos::Open(h.Dos("USERS\\USERCONF.DAT"), dos::kReadWrite | dos::kDenyNone, other), 0);
    RunResult r = Pack(h, {"0", "/K:3"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_THAT(r.out + r.err, HasSubstr("Unable to complete TVPACK.REN, run tvPACK again."));
    EXPECT_TRUE(h.ReadFile("BBS/MSGS/MSG0.DAT") == base) << "conference 0 was packed";
    EXPECT_TRUE(h.Exists("BBS/USERS/USERCONF.$$$"));
    if (r.exitCode == 0) done.push_back({"0", "/K:3"});

    // The file let go, the next run completes the list.
    dos::Close(other);
    r = Pack(h, {"1"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    done.push_back({"1"});
    EXPECT_FALSE(h.Exists("BBS/TVPACK.REN"));
    EXPECT_FALSE(h.Exists("BBS/USERS/USERCONF.$$$"));

    TempHome uninterrupted;
    for (const auto& args : done) ASSERT_EQ(Pack(uninterrupted, args).exitCode, 0);
    EXPECT_EQ(ChainHeadInUserConf(h, 4, 0), ChainHeadInUserConf(uninterrupted, 4, 0));
    EXPECT_TRUE(h.ReadFile("BBS/USERS/USERCONF.DAT") == uninterrupted.ReadFile("BBS/USERS/USERCONF.DAT"));
    EXPECT_TRUE(h.ReadFile("BBS/MSGS/MSG0.DAT") == uninterrupted.ReadFile("BBS/MSGS/MSG0.DAT"));
}

TEST(TvPack, RenumberRepairsPointerFilesAndLeavesNoTemporaryFile) {
    TempHome h;
    // words apart by blanks or tabs, as a DOS editor writes them
    h.WriteFile("BBS/LIST.CFG", "; packs everything\r\n\r\n/A \t/R\r\n");
    // the first user's last-read numbers: conference 0 at 12, conference 1 above the tables
    std::string uc = h.ReadFile("BBS/USERS/USERCONF.DAT");
    ASSERT_EQ(uc[9 + 2], 1);  // the first block record follows the first index record
    PutLE16(&uc[9 + 13 + 1], 12);
    PutLE16(&uc[9 + 13 + 5 + 1], 65530);
    h.WriteFile("BBS/USERS/USERCONF.DAT", uc);
    RunResult r = Pack(h, {"/C:LIST"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // message 9 of conference 0 was deleted: old 12 is now 11, old 5 stays 5
    EXPECT_EQ(h.ReadFile("BBS/SYSOP.MPF"), "0,11\r\n1,4\r\n3,2\r\n");
    EXPECT_EQ(h.ReadFile("BBS/ALICE.MPF"), "; Alice's places\r\n0,5\r\n1,6\r\n");
    uc = h.ReadFile("BBS/USERS/USERCONF.DAT");
    EXPECT_EQ(GetLE16(&uc[9 + 13 + 1]), 11);
    EXPECT_EQ(GetLE16(&uc[9 + 13 + 5 + 1]), 6);  // read up to the highest message, as before
    msg::MsgStatusRec st;
    std::vector<msg::MsgIndexRec> entries;
    std::vector<msg::Message> messages;
    ASSERT_EQ(msg::ReadMsgBase(h.Dos("MSGS\\MSG0"), st, entries, messages), 0);
    EXPECT_EQ(st.NextNumber, 13);
    EXPECT_EQ(messages[10].header.Subject.str(), "Re: Lunch on Friday?");  // old 12, now 11
    for (const char* pattern : {"*.REB", "SOR*.TMP", "TEMP.MPF", "REBMSG.*", "MSGS\\*.SAV"}) {
        dos::SearchRec s;
        EXPECT_EQ(dos::FindFirst(h.Dos(pattern), dos::kAttrArchive, s), dos::kNoMoreFiles) << pattern;
    }
}

TEST(TvPack, RestoreModeAsksPerRebuildFile) {
    // The answer as it comes on standard input; without one the map stays for a later /L.
    const struct {
        const char* input;
        bool repaired, kept;
    } cases[] = {{"N", false, false}, {"Y", true, false}, {"\r\n y\r\n", true, false}, {"", false, true}, {"\n", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.input)));
        TempHome h;
        std::vector<uint8_t> lo(kNumberTableSize), hi(kNumberTableSize);
        PackPointerSlot slot{0, lo.data(), hi.data()};  // base 0: every old number becomes 0
        PackUi ui;
        ASSERT_TRUE(WriteRebuildFile(slot, ui));
        std::string before = h.ReadFile("BBS/USERS/USERCONF.DAT");
        RunResult r = Pack(h, {"/L"}, c.input);
        EXPECT_EQ(r.exitCode, c.kept ? 1 : 0) << r.out << r.err;
        // asked once, also without a terminal
        const std::string ask = "Update this conferences pointers (Y/N) ";
        const size_t at = r.out.find(ask);
        EXPECT_NE(at, std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(ask, at + 1), std::string::npos) << r.out;
        EXPECT_EQ(h.Exists("BBS/MSG0.REB"), c.kept);
        EXPECT_EQ(h.ReadFile("BBS/USERS/USERCONF.DAT") != before, c.repaired);
    }
    // Nothing to restore is no error of the run: no "Errors occurred" after the notice.
    TempHome h;
    RunResult r = Pack(h, {"/L"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("No .REB files found, could not perform rebuild operation.\n\n"));
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("Errors occurred"))) << r.out;
    EXPECT_THAT(h.ReadFile("BBS/TVPACK.LOG"), HasSubstr("Could not renumber conferences, no .REB files found."));
}

// /L erases an old data file (.SAV) only beside the finished base it was packed into: without a
// new MSG<n>.DAT beside it the .SAV is the only copy of the base's messages, which the next pack
// packs from.
TEST(TvPack, RestoreModeKeepsAnOldDataFileWithoutItsNewBase) {
    TempHome h;
    std::vector<uint8_t> lo(kNumberTableSize), hi(kNumberTableSize);
    PackPointerSlot slot{0, lo.data(), hi.data()};
    PackUi ui;
    ASSERT_TRUE(WriteRebuildFile(slot, ui));
    const std::string data = h.ReadFile("BBS/MSGS/MSG0.DAT");
    ASSERT_EQ(dos::Rename(h.Dos("MSGS\\MSG0.DAT"), h.Dos("MSGS\\MSG0.SAV")), 0);
    RunResult r = Pack(h, {"/L"}, "N");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(h.ReadFile("BBS/MSGS/MSG0.SAV") == data);
}

// The last-read numbers of conference c in every block record of USERCONF.DAT (one block).
std::vector<uint16_t> LastReads(const std::string& f, uint32_t c) {
    std::vector<uint16_t> v;
    for (size_t pos = 2; pos + 3 <= f.size();) {
        uint16_t len = GetLE16(&f[pos]);
        if (len < 3) break;
        if (uint8_t(f[pos + 2]) == 1 && pos + 13 + 5 * (c + 1) <= f.size()) v.push_back(GetLE16(&f[pos + 13 + 5 * c + 1]));
        pos += len;
    }
    return v;
}

// On a terminal a key without a character (a function or cursor key) is no answer to the
// question, and what is typed after it answers this question, not the next conference's.
TEST(TvPack, RestoreQuestionIsAnsweredByTheKeysTypedForIt) {
    TempHome h;
    std::vector<uint8_t> lo(kNumberTableSize), hi(kNumberTableSize);  // every old number becomes 0
    PackUi ui;
    for (uint16_t base : {1, 3}) {
        PackPointerSlot slot{base, lo.data(), hi.data()};
        ASSERT_TRUE(WriteRebuildFile(slot, ui));
    }
    const std::string before = h.ReadFile("BBS/USERS/USERCONF.DAT");
    int master = -1;
    pid_t pid = tv::testing::StartOnPty({ProgramPath("tvPACK"), "/L"}, h.HomeLinux(),
                                        {"TVDRIVES=C=" + h.Root(), "TVHOME=C:\\BBS"}, master);
    ASSERT_GT(pid, 0);
    tv::testing::TerminalEmulator term;
    auto asked = [&](int conf) {
        return term.Row(2).find("Conference: 00" + std::to_string(conf)) != std::string::npos &&
               term.Row(11).find("(Y/N)") != std::string::npos;
    };
    int first = 0;
    EXPECT_TRUE(term.Pump(master, [&] { return (first = asked(1) ? 1 : asked(3) ? 3 : 0) != 0; }));
    const int second = first == 1 ? 3 : 1;
    // a function key and the answer come in one read, as when typed ahead
    EXPECT_EQ(write(master, "\x1bOPy", 4), 4);
    EXPECT_TRUE(term.Pump(master, [&] { return asked(second); })) << term.Row(2);
    EXPECT_EQ(write(master, "n", 1), 1);
    term.Pump(master, [] { return false; });  // to the end of the program
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string after = h.ReadFile("BBS/USERS/USERCONF.DAT");
    ASSERT_NE(first, 0);
    // the sample's callers have read messages in both conferences
    ASSERT_NE(LastReads(before, first), std::vector<uint16_t>(LastReads(before, first).size(), 0));
    EXPECT_EQ(LastReads(after, first), std::vector<uint16_t>(LastReads(before, first).size(), 0));
    EXPECT_EQ(LastReads(after, second), LastReads(before, second));
    EXPECT_FALSE(h.Exists("BBS/MSG1.REB") || h.Exists("BBS/MSG3.REB"));
}

// A reader of the console lines that goes away (`tvPACK /A /R | head -1`, `| grep -q`, a pager
// quit) must not stop the pack half way, with a base left as its .SAV: the lines go nowhere and
// the run ends as it would have.
TEST(TvPack, AConsoleReaderThatGoesAwayDoesNotStopThePack) {
    TempHome h;
    const std::vector<std::string> before = Export(h, "0");
    ASSERT_EQ(before.size(), 12u);  // 13 messages, one of them deleted
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);  // nobody reads
    const std::string prog = ProgramPath("tvPACK"), home = h.HomeLinux();
    const std::string drives = "TVDRIVES=C=" + h.Root(), path = "PATH=/usr/bin:/bin";
    char* const argv[] = {const_cast<char*>(prog.c_str()), const_cast<char*>("/A"), const_cast<char*>("/R"), nullptr};
    char* const envp[] = {const_cast<char*>(drives.c_str()), const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        if (dup2(fds[1], 1) < 0 || chdir(home.c_str()) != 0) _exit(126);
        execve(prog.c_str(), argv, envp);
        _exit(127);
    }
    close(fds[1]);
    ASSERT_GT(pid, 0);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_FALSE(h.Exists("BBS/MSGS/MSG0.SAV"));
    EXPECT_FALSE(h.Exists("BBS/MSG0.REB"));
    // renumbered from 1, the deleted message gone
    std::vector<std::string> after = Export(h, "0");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(after.back().find("\r\n12\r\n"), std::string::npos) << after.back();
}

// Started in the background of an interactive shell (`tvPACK /A /R &`), the pack runs there with
// plain lines: a window would stop it until `fg`, holding CONFDESC.DAT for itself, so that no node
// could open the databases meanwhile.
TEST(TvPack, StartedInTheBackgroundThePackRunsThere) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    TempHome h;
    tv::testing::TmuxSession t;
    ASSERT_TRUE(t.Start("PS1='$ ' HISTFILE= TVDRIVES=C=" + h.Root() + " sh -i", h.HomeLinux()));
    ASSERT_TRUE(t.WaitFor("$")) << t.Capture();
    t.SendKeys({ProgramPath("tvPACK") + " /A /R &", "Enter"});
    EXPECT_TRUE(t.WaitFor("Updating Message Pointer Files")) << t.Capture();
    t.SendKeys({"wait; echo rc=$?", "Enter"});
    EXPECT_TRUE(t.WaitFor("rc=0")) << t.Capture();
    EXPECT_FALSE(h.Exists("BBS/MSGS/MSG0.SAV"));
}

TEST(TvPack, AnOldDataFileWithoutItsBaseIsPackedAndSaidSo) {
    for (bool renumber : {false, true}) {
        std::vector<std::string> args = {"0"};
        if (renumber) args.push_back("/R");
        TempHome whole;
        ASSERT_EQ(Pack(whole, args).exitCode, 0);
        auto want = Export(whole, "0");
        TempHome h;
        // a run stopped between the rename of the data file and the making of the new one
        ASSERT_EQ(dos::Rename(h.Dos("MSGS\\MSG0.DAT"), h.Dos("MSGS\\MSG0.SAV")), 0);
        ASSERT_EQ(dos::Delete(h.Dos("MSGS\\MSG0.IX")), 0);
        RunResult r = Pack(h, args);
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_THAT(r.out, ::testing::Not(HasSubstr("could not find any bases")));
        // the notice is no error
        EXPECT_THAT(r.out, ::testing::Not(HasSubstr("Errors occurred"))) << renumber;
        EXPECT_THAT(h.ReadFile("BBS/TVPACK.LOG"),
                    HasSubstr("Packing conference 0 from C:\\BBS\\MSGS\\MSG0.SAV, left by a run that stopped"));
        EXPECT_EQ(Export(h, "0"), want) << renumber;
        EXPECT_FALSE(h.Exists("BBS/MSGS/MSG0.SAV"));
    }
}

// --- A stop at any moment ------------------------------------------------------------------

namespace fs = std::filesystem;

}  // namespace
}  // namespace tv::pack

// The allocation of this test program that fails on purpose (packconf_test.cpp).
extern long g_allocationToFail;

namespace tv::pack {
namespace {

// Runs the program in a child process, as a separate run would be: its console is captured and
// `stdinText` is its standard input. With `stopAt` > 0 the child ends at once (no failure path,
// no exit procedure) when its stopAt-th write, rename, delete or create of a file is about to
// happen; `moments` counts them. With `fullFrom` the disk is full from the first write to a file
// whose path holds it on: that write and every later one write nothing. With `failAllocation` > 0
// that allocation of 256 bytes or more fails (the exit code is 100 when the run made fewer).
// Returns the exit code (99 for a stop, 128 + the signal that ended it).
int RunInChild(const std::vector<std::string>& args, int stopAt, const std::string& stdinText, std::string* out,
               int* moments = nullptr, const char* fullFrom = nullptr, long failAllocation = 0) {
    int* shared = static_cast<int*>(mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    *shared = 0;
    int outPipe[2], inPipe[2];
    if (pipe(outPipe) != 0 || pipe(inPipe) != 0) return -1;
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(inPipe[0], 0);
        close(outPipe[0]);
        close(inPipe[1]);
        isam::IsamUnitInit();
        auto full = std::make_shared<bool>(false);
        dos::SetFaultHook([shared, stopAt, fullFrom, full](dos::Op op, const std::string& path, uint32_t& count) -> uint16_t {
            if (op == dos::Op::Write && fullFrom && (*full || path.find(fullFrom) != std::string::npos)) {
                *full = true;
                count = 0;
            }
            if (op == dos::Op::Write || op == dos::Op::Rename || op == dos::Op::Delete || op == dos::Op::Create)
                if (++*shared == stopAt) _exit(99);
            return 0;
        });
        g_allocationToFail = failAllocation;
        int rc = 0;
        try {
            rc = RunTvPack(args);
        } catch (...) {
            _exit(128 + SIGABRT);  // as the program itself ends by an exception
        }
        std::fflush(nullptr);
        std::cout.flush();
        _exit(failAllocation && g_allocationToFail > 0 ? 100 : rc);
    }
    close(outPipe[1]);
    close(inPipe[0]);
    if (!stdinText.empty() && write(inPipe[1], stdinText.data(), stdinText.size()) < 0) {}
    close(inPipe[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(outPipe[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(outPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (out) *out = text;
    if (moments) *moments = *shared;
    munmap(shared, sizeof(int));
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// What a sysop sees of a pack: the message bases, the users database with the last-read numbers
// and mail chain heads, the pointer files, and whatever else is left behind.
std::map<std::string, std::string> Outcome(const std::string& root) {
    std::map<std::string, std::string> files;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::string rel = e.path().string().substr(root.size() + 1);
        std::string ext = e.path().extension().string();
        // The log tells of the stop; the system's message total in NODEINFO.DAT misses the
        // dropped messages of a base that was finished before the stop.
        if (ext == ".LOG" || rel == "BBS/NODEINFO.DAT") continue;
        std::ifstream f(e.path(), std::ios::binary);
        std::ostringstream d;
        d << f.rdbuf();
        files[rel] = d.str();
    }
    return files;
}

// Sets the users' last-read numbers in conference 0 to numbers that renumbering moves.
void ReadersAheadInConference0(const TempHome& h) {
    std::string uc = h.ReadFile("BBS/USERS/USERCONF.DAT");
    int k = 0;
    for (size_t pos = 2; pos + 3 <= uc.size();) {
        uint16_t len = GetLE16(&uc[pos]);
        if (len < 3) break;
        if (uc[pos + 2] == 1) PutLE16(&uc[pos + 13 + 1], uint16_t(10 + k++ % 4));
        pos += len;
    }
    h.WriteFile("BBS/USERS/USERCONF.DAT", uc);
}

// The sample home with readers ahead in conference 0, and a copy of it that Reset lays out again.
struct PackHome {
    PackHome() {
        ReadersAheadInConference0(h);
        fs::copy(h.Root(), saved, fs::copy_options::recursive);
    }
    ~PackHome() { fs::remove_all(saved); }
    void Reset() {
        for (auto& e : fs::directory_iterator(h.Root())) fs::remove_all(e.path());
        fs::copy(saved, h.Root(), fs::copy_options::recursive);
        fs::current_path(h.HomeLinux());
    }
    // The sysop runs the pack again, and answers yes to every question of /L when it sends him there.
    void RunAgain(const std::vector<std::string>& args, std::string& out) {
        for (int tries = 0; tries < 3; ++tries) {
            ASSERT_EQ(RunInChild(args, 0, "", &out), 0) << out;
            if (out.find("Use the /L option") == std::string::npos) break;
            ASSERT_EQ(RunInChild({"/L"}, 0, std::string(50, 'Y'), &out), 0) << out;
        }
    }
    TempHome h;
    const std::string saved = h.Root() + ".SAVED";
};

// A pack of every conference (conference 0 keeps 9 of its 13, with renumbering also the last-read
// numbers and pointer files repaired), stopped at each of its moments in turn; the moments are
// shared out among the test's instances, which run side by side.
struct StopCase {
    bool renumber;
    int shard, shards;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << (c.renumber ? "/R" : "no /R") << ", moments " << c.shard + 1 << " + k * " << c.shards;
}

class TvPackStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(TvPackStop, AStopAtAnyMomentThenRunningAgainEndsAsAnUninterruptedRun) {
    const StopCase c = GetParam();
    std::vector<std::string> args = {"/A", "/K:9"};
    if (c.renumber) args.push_back("/R");
    PackHome home;
    std::string out;
    int moments = 0;
    ASSERT_EQ(RunInChild(args, 0, "", &out, &moments), 0) << out;
    const auto want = Outcome(home.h.Root());
    ASSERT_GT(moments, 10);
    if (c.renumber) {
        ASSERT_NE(want.at("BBS/USERS/USERCONF.DAT"), Outcome(home.saved).at("BBS/USERS/USERCONF.DAT"));
    }
    for (int stop = 1 + c.shard; stop <= moments; stop += c.shards) {
        SCOPED_TRACE("stop " + std::to_string(stop));
        home.Reset();
        ASSERT_EQ(RunInChild(args, stop, "", &out), 99) << stop;
        home.RunAgain(args, out);
        if (HasFatalFailure()) return;
        auto got = Outcome(home.h.Root());
        for (auto& [name, data] : want) {
            const std::string& g = got[name];
            size_t at = std::mismatch(g.begin(), g.end(), data.begin(), data.end()).first - g.begin();
            EXPECT_TRUE(g == data) << "stop " << stop << ": " << name << " differs from byte " << at;
        }
        for (auto& [name, data] : got) EXPECT_TRUE(want.count(name)) << "stop " << stop << " left " << name;
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, TvPackStop,
                         ::testing::Values(StopCase{true, 0, 4}, StopCase{true, 1, 4}, StopCase{true, 2, 4},
                                           StopCase{true, 3, 4}, StopCase{false, 0, 1}),
                         [](const ::testing::TestParamInfo<StopCase>& i) {
                             return std::string(i.param.renumber ? "Renumbering" : "Packing") + std::to_string(i.param.shard);
                         });

// A pack that finds the disk full from its first write of a file on (every later write of any file
// stops short too), run again once there is room, ends as an uninterrupted run: the failing run says
// so, and the old base, its index, the map of a renumbered base and the last-read numbers all stay.
TEST(TvPack, AFullDiskAtAnyStepThenRunningAgainEndsAsAnUninterruptedRun) {
    const char* steps[] = {"MSGS/MSG0.IX", "MSGS/MSG0.DAT", "REBMSG.", "MSG0.RE$", "USERCONF.DAT",
                           "TEMP.MPF", "MSGS/MSG3.IX", "NODEINFO.DAT"};
    std::vector<std::string> args = {"/A", "/K:9", "/R"};
    PackHome home;
    std::string out;
    ASSERT_EQ(RunInChild(args, 0, "", &out), 0) << out;
    const auto want = Outcome(home.h.Root());
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        home.Reset();
        int rc = RunInChild(args, 0, "", &out, nullptr, step);
        if (Outcome(home.h.Root()) != want) {
            EXPECT_TRUE(rc == 1 || out.find("Errors occurred") != std::string::npos) << rc << ": " << out;
        }
        home.RunAgain(args, out);
        if (HasFatalFailure()) return;
        auto got = Outcome(home.h.Root());
        for (auto& [name, data] : want) EXPECT_TRUE(got[name] == data) << name << " differs";
        for (auto& [name, data] : got) EXPECT_TRUE(want.count(name)) << "left " << name;
    }
}

// An allocation that fails at any step of a pack of every conference (a low memory limit) ends the
// run with its text, not by the C++ library's abort, and the pack run again ends as an
// uninterrupted one; the allocations are shared out among the test's instances, which run side by
// side.
class TvPackAllocation : public ::testing::TestWithParam<int> {};

TEST_P(TvPackAllocation, AFailedAllocationAtAnyStepEndsTheRunWithItsText) {
    constexpr int kShards = 4;
    std::vector<std::string> args = {"/A", "/K:9", "/R"};
    PackHome home;
    std::string out;
    ASSERT_EQ(RunInChild(args, 0, "", &out), 0) << out;
    const auto want = Outcome(home.h.Root()), before = Outcome(home.saved);
    int rc = 0;
    for (long n = 1 + GetParam(); n < 5000 && rc != 100; n += kShards) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        home.Reset();
        rc = RunInChild(args, 0, "", &out, nullptr, nullptr, n);
        ASSERT_TRUE(rc == 0 || rc == 1 || rc == 100) << rc << ": " << out;
        if (rc == 100) break;
        if (rc == 1 && Outcome(home.h.Root()) == before) continue;  // stopped before anything changed
        home.RunAgain(args, out);
        if (HasFatalFailure()) return;
        auto got = Outcome(home.h.Root());
        for (auto& [name, data] : want) EXPECT_TRUE(got[name] == data) << name << " differs";
        for (auto& [name, data] : got) EXPECT_TRUE(want.count(name)) << "left " << name;
        if (HasFailure()) return;
    }
    EXPECT_EQ(rc, 100);
}

INSTANTIATE_TEST_SUITE_P(Allocations, TvPackAllocation, ::testing::Range(0, 4));

// On a network share the last data of a new file may fail to reach it only at its close. In a
// renumbering run the base's map of old to new numbers is written once its new files are whole; a
// new data file or index whose close fails keeps the old data as the .SAV, and no map says the
// base was renumbered: the /L that the map would send the sysop to takes a .SAV beside a map for
// the old data of a finished pack and erases it, leaving the messages only in the file that did
// not get them all. Packing again ends as an uninterrupted run.
TEST(TvPack, ANewFileWhoseCloseFailsInARenumberingRunKeepsTheOldData) {
    const std::vector<std::string> args = {"0", "/K:9", "/R"};
    PackHome home;
    std::string out;
    ASSERT_EQ(RunInChild(args, 0, "", &out), 0) << out;
    const auto want = Outcome(home.h.Root());
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"MSGS/MSG0.DAT", "Unable to WRITE to the DAT file."},
        {"MSGS/MSG0.IX", "Unable to WRITE to the IX file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        home.Reset();
        const std::string old = home.h.ReadFile("BBS/MSGS/MSG0.DAT");
        EXPECT_EXIT(
            {
                bool created = false;
                dos::SetFaultHook([&created, &c](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
                    if (!path.ends_with(c.file)) return 0;
                    if (op == dos::Op::Create) created = true;  // the new file
                    if (op != dos::Op::Close || !created) return 0;
                    // The last half of the file never reached the share.
                    if (truncate(path.c_str(), off_t(fs::file_size(path) / 2)) != 0) _exit(98);
                    created = false;
                    return dos::kWriteFault;
                });
                RunTvPack(args);
                _exit(0);
            },
            ::testing::ExitedWithCode(1), c.message);
        ASSERT_TRUE(home.h.Exists("BBS/MSGS/MSG0.SAV"));
        EXPECT_EQ(home.h.ReadFile("BBS/MSGS/MSG0.SAV"), old);
        home.RunAgain(args, out);
        if (HasFatalFailure()) return;
        auto got = Outcome(home.h.Root());
        for (auto& [name, data] : want) EXPECT_TRUE(got[name] == data) << name << " differs";
        for (auto& [name, data] : got) EXPECT_TRUE(want.count(name)) << "left " << name;
    }
}

TEST(TvPack, FullDiskLeavesTheBaseRecoverable) {
    TempHome h;
    std::string dat = h.ReadFile("BBS/MSGS/MSG0.DAT"), ix = h.ReadFile("BBS/MSGS/MSG0.IX");
    EXPECT_EXIT(
        {
            dos::SetFaultHook([](dos::Op op, const std::string& path, uint32_t& count) -> uint16_t {
                static bool fired = false;
                if (fired || op != dos::Op::Write || path.find("MSGS/MSG0.DAT") == std::string::npos) return 0;
                fired = true;
                count /= 2;
                return 0;
            });
            RunTvPack({"0"});
        },
        ::testing::ExitedWithCode(1), "Unable to WRITE to the DAT file.");
    EXPECT_EQ(h.ReadFile("BBS/MSGS/MSG0.DAT"), dat);
    EXPECT_EQ(h.ReadFile("BBS/MSGS/MSG0.IX"), ix);
    EXPECT_FALSE(h.Exists("BBS/MSGS/MSG0.SAV"));
}

// A file-size limit (`ulimit -f` in the sysop's shell) is a full disk: the pack says so and leaves
// the base as it was, where the limit's signal ended it with the base put aside as its .SAV and
// the conference empty to the callers.
TEST(TvPack, AFileSizeLimitIsAFullDisk) {
    TempHome h;
    const std::string dat = h.ReadFile("BBS/MSGS/MSG0.DAT"), ix = h.ReadFile("BBS/MSGS/MSG0.IX");
    ASSERT_GT(dat.size(), 4096u);
    RunResult r = tv::testing::RunUnderLimit(RLIMIT_FSIZE, 4096, {ProgramPath("tvPACK"), "0", "/R"}, h.HomeLinux(),
                                             {"TVDRIVES=C=" + h.Root(), "TVHOME=C:\\BBS"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_THAT(r.out + r.err, HasSubstr("Unable to WRITE to the DAT file."));
    EXPECT_EQ(h.ReadFile("BBS/MSGS/MSG0.DAT"), dat);
    EXPECT_EQ(h.ReadFile("BBS/MSGS/MSG0.IX"), ix);
    EXPECT_FALSE(h.Exists("BBS/MSGS/MSG0.SAV"));
}

}  // namespace
}  // namespace tv::pack
