// The four drivers run as programs on a sample home: their output files, messages and exit codes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <unistd.h>

#include "common/config.h"
#include "common/descfiles.h"
#include "isam/engine.h"
#include "pack/msgbase.h"
#include "platform/dosfs.h"
#include "platform/memory.h"
#include "tools/mkhome/mkhome.h"
#include "uti/drivers.h"
#include "uti/frame.h"

namespace tv::uti {
namespace {

using tv::mkhome::TempHome;
using tv::testing::ProgramPath;
using tv::testing::RunProgram;
using tv::testing::RunResult;

class UtiProgramTest : public ::testing::Test {
protected:
    RunResult Run(const std::string& program, const std::vector<std::string>& args,
                  const std::string& tvhome = "C:\\BBS") {
        std::vector<std::string> argv{ProgramPath(program)};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv, home.HomeLinux(), {"TVHOME=" + tvhome, "TVDRIVES=C=" + home.Root()});
    }
    BoardConfigRec Config() {
        BoardConfigRec cfg{};
        std::string data = home.ReadFile("BBS/BOARDCFG.DAT");
        std::memcpy(&cfg, data.data(), std::min(data.size(), sizeof cfg));
        return cfg;
    }
    ConfDescRec Conf(uint32_t n) {
        ConfDescRec rec{};
        std::string data = home.ReadFile("BBS/CONFDESC.DAT");
        size_t at = size_t(n) * ConfDescRecSize(Config().NumFileAreas);
        if (at + sizeof rec <= data.size()) std::memcpy(&rec, data.data() + at, sizeof rec);
        return rec;
    }
    std::string Base(uint32_t n) { return msg::MsgBaseName(Conf(n).MsgPath.view(), n); }
    // The expected export: the blocks of the messages that pass the filter, from `start` on.
    std::string Expected(uint32_t n, uint16_t start, bool network) {
        msg::MsgStatusRec s;
        std::vector<msg::MsgIndexRec> entries;
        std::vector<msg::Message> messages;
        EXPECT_EQ(msg::ReadMsgBase(Base(n), s, entries, messages), 0);
        std::string out;
        for (const msg::Message& m : messages)
            if (m.header.Number >= start && ExportsMessage(m.header, network))
                AppendMessageBlock(m.header, reinterpret_cast<const uint8_t*>(m.text.data()),
                                   uint32_t(m.text.size()), out);
        return out;
    }

    TempHome home;
};

TEST_F(UtiProgramTest, TxtDumpWaitsForAMessageAnotherNodeHoldsLockedAndPassesOverOneThatStaysLocked) {
    msg::MsgStatusRec s;
    std::vector<msg::MsgIndexRec> entries;
    std::vector<msg::Message> messages;
    ASSERT_EQ(msg::ReadMsgBase(Base(0), s, entries, messages), 0);
    ASSERT_GE(entries.size(), 3u);
    // the header of a message in the middle, locked as a node would while it changes it: for a
    // moment, or for longer than the export waits
    const size_t locked = entries.size() / 2;
    for (bool released : {true, false}) {
        SCOPED_TRACE(released ? "released after 300 ms" : "held");
        dos::Handle other = dos::kNoHandle;
        ASSERT_EQ(dos::Open(Base(0) + ".DAT", dos::kReadWrite | dos::kDenyNone, other), 0);
        ASSERT_EQ(dos::Lock(other, entries[locked].Offset, msg::kMsgHeaderSize), 0);
        std::thread node;
        if (released)
            node = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                dos::Close(other);
            });
        RunResult r = Run("TXTDUMP", {"0", "1", "OUT.TXT"});
        if (node.joinable()) node.join();
        else dos::Close(other);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        std::string want;
        for (size_t i = 0; i < messages.size(); ++i)
            if ((released || i != locked) && ExportsMessage(messages[i].header, false))
                AppendMessageBlock(messages[i].header, reinterpret_cast<const uint8_t*>(messages[i].text.data()),
                                   uint32_t(messages[i].text.size()), want);
        EXPECT_EQ(home.ReadFile("BBS/OUT.TXT"), want);
    }
}

TEST_F(UtiProgramTest, TxtDumpExportsExactlyTheLiveMessages) {
    for (bool network : {false, true}) {
        std::vector<std::string> args{"0", "1", "OUT.TXT"};
        if (network) args.push_back("/network");
        RunResult r = Run("TXTDUMP", args);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        std::string out = home.ReadFile("BBS/OUT.TXT");
        EXPECT_EQ(out, Expected(0, 1, network));
        EXPECT_NE(out.find("\xFF\r\n"), std::string::npos);
    }
    // the sample mix holds messages that each filter leaves out
    EXPECT_LT(Expected(0, 1, true).size(), Expected(0, 1, false).size());
    msg::MsgStatusRec s;
    std::vector<msg::MsgIndexRec> entries;
    std::vector<msg::Message> messages;
    ASSERT_EQ(msg::ReadMsgBase(Base(0), s, entries, messages), 0);
    size_t deleted = 0;
    for (const auto& m : messages) deleted += (m.header.Flags & msg::kMsgDeleted) ? 1 : 0;
    EXPECT_GT(deleted, 0u);

    // a start past the middle, and past every number
    RunResult r = Run("TXTDUMP", {"0", "5", "MID.TXT"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(home.ReadFile("BBS/MID.TXT"), Expected(0, 5, false));
    r = Run("TXTDUMP", {"0", "65535", "NONE.TXT"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(home.Exists("BBS/NONE.TXT"));
    EXPECT_EQ(home.ReadFile("BBS/NONE.TXT"), "");
}

TEST_F(UtiProgramTest, TxtDumpPassesOverAnEntryThatCannotBeRead) {
    // entry 2 points past the end of the data file; the last entry's text runs past it; entry 3's
    // header claims more text than a message can hold (what follows it is the next messages and
    // their headers); entry 5 points into the middle of its header (a stale index), and entry 6 at
    // a dead header: none of entries 3, 5 and 6 is a message, so nothing of them goes to the network
    msg::MsgStatusRec s;
    std::vector<msg::MsgIndexRec> entries;
    std::vector<msg::Message> messages;
    ASSERT_EQ(msg::ReadMsgBase(Base(0), s, entries, messages), 0);
    ASSERT_GE(messages.size(), 7u);
    dos::Handle ix, dat;
    ASSERT_EQ(dos::Open(Base(0) + ".IX", 0x42, ix), 0);
    msg::MsgIndexRec bad = entries[1];
    bad.Offset = 0xFFFFFF00u;
    ASSERT_EQ(msg::WriteMsgEntry(ix, 2, bad), 0);
    msg::MsgIndexRec stale = entries[4];
    stale.Offset = uint32_t(stale.Offset) + 20;
    ASSERT_EQ(msg::WriteMsgEntry(ix, 5, stale), 0);
    // and a tail of zeros after the last entry (a write the power cut left unfinished): each
    // zero entry leads to the first message's header, which is not its message
    uint32_t ixSize = 0, wrote = 0;
    ASSERT_EQ(dos::FileSize(ix, ixSize), 0);
    ASSERT_EQ(dos::WriteAt(ix, ixSize, std::string(18, '\0').data(), 18, wrote), 0);
    dos::Close(ix);
    ASSERT_EQ(dos::Open(Base(0) + ".DAT", 0x42, dat), 0);
    msg::MsgHeaderRec h = messages[2].header;
    h.TextLength = 65535;
    ASSERT_EQ(msg::WriteMsgHeaderAt(dat, entries[2].Offset, h), 0);
    // the data file goes on far enough behind entry 3 for all the text its header claims, and
    // the last text still runs one byte past its end
    uint32_t datSize = 0;
    ASSERT_EQ(dos::FileSize(dat, datSize), 0);
    const std::string filler(entries[2].Offset + msg::kMsgHeaderSize + 65535 - datSize, '\0');
    ASSERT_EQ(dos::WriteAt(dat, datSize, filler.data(), uint32_t(filler.size()), wrote), 0);
    const size_t last = messages.size() - 1;
    msg::MsgHeaderRec cut = messages[last].header;
    const uint32_t pastEnd = datSize + uint32_t(filler.size()) + 1 - (entries[last].Offset + msg::kMsgHeaderSize);
    ASSERT_LE(pastEnd, msg::kMaxMsgText);
    cut.TextLength = uint16_t(pastEnd);
    ASSERT_EQ(msg::WriteMsgHeaderAt(dat, entries[last].Offset, cut), 0);
    msg::MsgHeaderRec dead = messages[5].header;
    dead.Signature[3] = 1;
    ASSERT_EQ(msg::WriteMsgHeaderAt(dat, entries[5].Offset, dead), 0);
    dos::Close(dat);
    std::string full;
    for (size_t i = 0; i < messages.size(); ++i) {
        const msg::Message& m = messages[i];
        if (i == 1 || i == 2 || i == 4 || i == 5 || i == last || !ExportsMessage(m.header, false)) continue;
        AppendMessageBlock(m.header, reinterpret_cast<const uint8_t*>(m.text.data()), uint32_t(m.text.size()), full);
    }

    RunResult r = Run("TXTDUMP", {"0", "1", "OUT.TXT"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(home.ReadFile("BBS/OUT.TXT") == full) << home.ReadFile("BBS/OUT.TXT");
}

// A read the disk fails in the middle of the data file (a bad sector; a FIFO in its place fails
// every read) must not give an export that looks whole: the messages behind it would never reach
// the network. The window's first read is cut before message k, every later read fails.
TEST_F(UtiProgramTest, TxtDumpEndsAsAFailureWhenTheDiskFailsAReadOfTheDataFile) {
    msg::MsgStatusRec s;
    std::vector<msg::MsgIndexRec> entries;
    std::vector<msg::Message> messages;
    ASSERT_EQ(msg::ReadMsgBase(Base(0), s, entries, messages), 0);
    ASSERT_GE(entries.size(), 4u);
    const uint32_t before = uint32_t(entries[entries.size() / 2].Offset) - uint32_t(entries[0].Offset);
    for (uint16_t fault : {dos::kReadFault, dos::kGeneralFailure}) {
        SCOPED_TRACE(fault);
        int reads = 0;
        dos::SetFaultHook([&](dos::Op op, const std::string& path, uint32_t& count) -> uint16_t {
            if (op != dos::Op::Read || path.size() < 4 || path.compare(path.size() - 4, 4, ".DAT") != 0 ||
                path.find("MSG0") == std::string::npos)
                return 0;
            if (reads++ > 0) return fault;
            count = std::min(count, before);
            return 0;
        });
        setenv("TVHOME", "C:\\BBS", 1);
        const std::string code = std::to_string(9500 + fault);
        EXPECT_EXIT(
            {
                dup2(2, 1);
                isam::IsamUnitInit();
                std::exit(RunTxtDump({"0", "1", "C:\\BBS\\OUT.TXT"}));
            },
            ::testing::ExitedWithCode(1),
            "MESSAGE DATABASE \\(Conference 0\\) : Error reading message base \\(" + code +
                "=BTREE ERROR -> DOS error code <" + std::to_string(fault) + ">\\. " + code);
        dos::SetFaultHook(nullptr);
        unsetenv("TVHOME");
    }
}

TEST_F(UtiProgramTest, TxtDumpExitCodesAndMessages) {
    home.WriteFile("BBS/ADIR/x", "");
    const struct {
        std::vector<std::string> args;
        int code;
        const char* text;
    } cases[] = {
        {{}, 1, "Usage: TXTDUMP ConfNumber StartMessage FileName"},
        {{"0"}, 1, "Torvale! UTI for use with Postlink"},
        {{"X1", "1", "O.TXT"}, 3, "Invalid conference number: X1"},
        {{"65536", "1", "O.TXT"}, 3, "Invalid conference number: 65536"},
        {{"0", "abc", "O.TXT"}, 4, "Invalid message number: abc"},
        {{"0", "1", "ADIR"}, 5, ""},
        {{"0", "1", "/dev/full"}, 5, ""},
        {{"9999", "1", "O.TXT"}, 1, "Error reading CONFDESC.DAT record 9999"},
    };
    for (const auto& c : cases) {
        RunResult r = Run("TXTDUMP", c.args);
        EXPECT_EQ(r.exitCode, c.code) << c.text << r.out << r.err;
        EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
    }
    // the base that cannot be opened: a directory where its index should be
    std::string ix = Base(0) + ".IX";
    ASSERT_EQ(dos::Delete(ix), 0);
    ASSERT_EQ(dos::MkDir(ix), 0);
    RunResult r = Run("TXTDUMP", {"0", "1", "O.TXT"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("Unable to open conference 0"), std::string::npos) << r.out;
}

// A reader of their lines that went away (`TXTDUMP ... | head -1`) must not turn a driver's exit
// code, which its caller reads, into the broken pipe's.
TEST_F(UtiProgramTest, AConsoleReaderThatGoesAwayKeepsTheExitCodes) {
    const struct {
        const char* program;
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {"TXTDUMP", {"X1", "1", "O.TXT"}, 3},
        {"TXTHIMSG", {"X1", "HI.TXT"}, 2},
        {"TXTCONFS", {}, 1},
        {"TXTIDENT", {}, 1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{ProgramPath(c.program)};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const std::vector<std::string> env = {"TVHOME=C:\\BBS", "TVDRIVES=C=" + home.Root()};
        EXPECT_EQ(tv::testing::RunWithoutConsoleReader(argv, home.HomeLinux(), env), c.code) << c.program;
    }
}

TEST_F(UtiProgramTest, StartFailuresEndWithOne) {
    RunResult r = Run("TXTDUMP", {"0", "1", "O.TXT"}, "C:\\NOWHERE");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("Can't open C:\\NOWHERE\\BOARDCFG.DAT"), std::string::npos) << r.out;
    ASSERT_EQ(dos::Delete("C:\\BBS\\CONFDESC.DAT"), 0);
    r = Run("TXTCONFS", {"O.TXT"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("Can't open C:\\BBS\\CONFDESC.DAT"), std::string::npos) << r.out;
}

// Started with its standard streams closed (">&-" in a cron line), a driver's files never take
// their numbers: its console lines went into CONFDESC.DAT.
TEST_F(UtiProgramTest, ClosedStandardStreamsTakeNoFile) {
    const std::string confDesc = home.ReadFile("BBS/CONFDESC.DAT");
    auto closed = [&](const std::vector<std::string>& args) {
        std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" >&-", ProgramPath("TXTHIMSG")};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv, home.HomeLinux(), {"TVHOME=C:\\BBS", "TVDRIVES=C=" + home.Root()}).exitCode;
    };
    EXPECT_EQ(closed({"99", "HI.TXT"}), 1);  // "Error reading CONFDESC.DAT record 99"
    EXPECT_EQ(closed({"0", "HI.TXT"}), 0);
    EXPECT_TRUE(home.ReadFile("BBS/CONFDESC.DAT") == confDesc) << "CONFDESC.DAT was written to";
    EXPECT_FALSE(home.ReadFile("BBS/HI.TXT").empty());
}

TEST_F(UtiProgramTest, TxtHiMsgWritesTheHighNumber) {
    RunResult r = Run("TXTHIMSG", {"0", "HI.TXT"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    msg::MsgStatusRec s;
    std::vector<msg::MsgIndexRec> entries;
    std::vector<msg::Message> messages;
    ASSERT_EQ(msg::ReadMsgBase(Base(0), s, entries, messages), 0);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(home.ReadFile("BBS/HI.TXT"), std::to_string(entries.back().Number) + "\r\n");

    // a conference without base files: both are created and the answer is 0
    std::string base = Base(1);
    dos::Delete(base + ".IX");
    dos::Delete(base + ".DAT");
    r = Run("TXTHIMSG", {"1", "HI1.TXT"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(home.ReadFile("BBS/HI1.TXT"), "0\r\n");
    EXPECT_TRUE(dos::FileExists(base + ".IX"));
    EXPECT_TRUE(dos::FileExists(base + ".DAT"));

    home.WriteFile("BBS/ADIR/x", "");
    r = Run("TXTHIMSG", {});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("Usage: TXTHIMSG ConfNumber FileName"), std::string::npos);
    r = Run("TXTHIMSG", {"A", "HI.TXT"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.out.find("Invalid conference number: A"), std::string::npos);
    r = Run("TXTHIMSG", {"0", "ADIR"});
    EXPECT_EQ(r.exitCode, 4);
    r = Run("TXTHIMSG", {"0", "/dev/full"});  // created, but the number never reaches it
    EXPECT_EQ(r.exitCode, 4);
    ASSERT_EQ(dos::Delete(base + ".IX"), 0);
    ASSERT_EQ(dos::MkDir(base + ".IX"), 0);
    r = Run("TXTHIMSG", {"1", "HI.TXT"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.out.find("Unable to open conference 1"), std::string::npos);
}

TEST_F(UtiProgramTest, TxtConfsListsOnlyNamedConferences) {
    RunResult r = Run("TXTCONFS", {"CONFS.TXT"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    std::string expected;
    int unnamed = 0;
    for (uint32_t n = 0; n < Config().NumConferences; ++n) {
        ConfDescRec c = Conf(n);
        if (c.Name.empty()) {
            ++unnamed;
            continue;
        }
        expected += std::to_string(n) + "\r\n" + c.Name.str() + "\r\n\r\n";
    }
    EXPECT_GT(unnamed, 0);
    EXPECT_EQ(home.ReadFile("BBS/CONFS.TXT"), expected);

    home.WriteFile("BBS/ADIR/x", "");
    r = Run("TXTCONFS", {});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("Usage: TXTCONFS FileName"), std::string::npos);
    r = Run("TXTCONFS", {"ADIR"});
    EXPECT_EQ(r.exitCode, 2);
    r = Run("TXTCONFS", {"/dev/full"});
    EXPECT_EQ(r.exitCode, 2);
}

TEST_F(UtiProgramTest, TxtIdentNeedsNoBbsFiles) {
    home.WriteFile("EMPTY/x", "");
    home.WriteFile("EMPTY/ADIR/x", "");
    std::vector<std::string> env{"TVDRIVES=C=" + home.Root()};  // no TVHOME at all
    std::string dir = home.Linux("EMPTY");
    RunResult r = RunProgram({ProgramPath("TXTIDENT"), "ID.TXT"}, dir, env);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(home.ReadFile("EMPTY/ID.TXT"), "2\r\nTorvale! UTI Driver 4.0  Vantrel Software, Inc.\r\n");
    r = RunProgram({ProgramPath("TXTIDENT")}, dir, env);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("Usage: TXTIDENT FileName"), std::string::npos);
    EXPECT_NE(r.out.find("TXTIDENT Version 4.0"), std::string::npos);
    r = RunProgram({ProgramPath("TXTIDENT"), "ADIR"}, dir, env);
    EXPECT_EQ(r.exitCode, 2);
    r = RunProgram({ProgramPath("TXTIDENT"), "/dev/full"}, dir, env);
    EXPECT_EQ(r.exitCode, 2);
}

// An output file that was made but could not be written whole (a disk that fills, a write or a
// close the share fails) is the driver's failure: Postlink would take the part written for the
// whole answer. (A device such as /dev/full already fails at the create.)
TEST_F(UtiProgramTest, AnOutputFileThatCannotBeWrittenWholeEndsWithTheCreateFailureCode) {
    using Driver = int (*)(const std::vector<std::string>&);
    const struct {
        const char* name;
        Driver run;
        std::vector<std::string> args;
        int code;
    } drivers[] = {
        {"TXTDUMP", RunTxtDump, {"0", "1", "C:\\BBS\\OUT.TXT"}, 5},
        {"TXTHIMSG", RunTxtHiMsg, {"0", "C:\\BBS\\OUT.TXT"}, 4},
        {"TXTCONFS", RunTxtConfs, {"C:\\BBS\\OUT.TXT"}, 2},
        {"TXTIDENT", RunTxtIdent, {"C:\\BBS\\OUT.TXT"}, 2},
    };
    const struct {
        const char* what;
        dos::Op op;
        bool shortWrite;
    } faults[] = {
        {"write fails", dos::Op::Write, false},
        {"write cut short", dos::Op::Write, true},
        {"close fails", dos::Op::Close, false},
    };
    setenv("TVHOME", "C:\\BBS", 1);
    for (const auto& d : drivers) {
        for (const auto& f : faults) {
            SCOPED_TRACE(std::string(d.name) + ": " + f.what);
            EXPECT_EXIT(
                {
                    isam::IsamUnitInit();
                    dos::SetFaultHook([&](dos::Op op, const std::string& path, uint32_t& count) -> uint16_t {
                        if (op != f.op || path.size() < 7 || path.compare(path.size() - 7, 7, "OUT.TXT") != 0)
                            return 0;
                        if (!f.shortWrite) return dos::kWriteFault;
                        count /= 2;
                        return 0;
                    });
                    std::exit(d.run(d.args));
                },
                ::testing::ExitedWithCode(d.code), "");
        }
    }
    unsetenv("TVHOME");
}

TEST_F(UtiProgramTest, TxtDumpWithoutMemoryForItsBufferEndsWithTwo) {
    setenv("TVHOME", "C:\\BBS", 1);
    isam::IsamUnitInit();
    int code = 0;
    ::testing::internal::CaptureStdout();
    {
        ScopedMemBudget budget(1000);
        code = RunTxtDump({"0", "1", "OUT.TXT"});
    }
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 2);
    EXPECT_NE(out.find("Insufficient memory for message buffer"), std::string::npos);
    dos::Close(uti().confDesc);
    uti().confDesc = dos::kNoHandle;
    isam::IsamUnitInit();
    unsetenv("TVHOME");
}

}  // namespace
}  // namespace tv::uti
