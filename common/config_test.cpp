/*
 * Checks how BOARDCFG.DAT is found, decoded and refused. Most tests take an image from
 * MarkedConfig, damage or shorten it, write it into a temporary directory and compare what the
 * loader returns or leaves in board().Config. The BbsHome tests cover the step before that,
 * turning the current directory or TVHOME into the path prefix of the file. State such as the
 * current directory, TVHOME, the halt hook and board() belongs to the whole process, so the tests
 * set what they depend on first. Stops of the program are turned into exceptions so that they can
 * be observed.
 */
#include "common/config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>

#include "platform/clock.h"
#include "platform/dosfs.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "common/descfiles.h"
#include "tools/mkhome/mkhome.h"
#include "tools/testing/temp_dir.h"

namespace tv {
namespace {

struct Halted {
    int code;
};
// Throwing takes control out of the halt call and back to the test's catch block, so the test
// process lives on and can look at the exit code.
void ThrowHalt(int code) { throw Halted{code}; }

// Holds the hook for one scope. The destructor also runs when a failed ASSERT leaves the test
// early, so later tests don't inherit the throwing hook.
struct HaltCatcher {
    HaltCatcher() { rt::SetHaltHook(ThrowHalt); }
    ~HaltCatcher() { rt::SetHaltHook(nullptr); }
};

// A BOARDCFG.DAT image with a distinct marker at every field the system reads.
std::string MarkedConfig(size_t size = kBoardConfigSize) {
    // The image is built at full size whatever the caller asks for and cut at the end, so the
    // fixed offsets below stay in bounds even for a 10-byte result.
    std::string b(kBoardConfigSize, '\0');
    // Strings are stored as a length byte followed by the characters, with no terminator: str(0,
    // "400") puts 3 at offset 0 and the digits at 1 to 3.
    auto str = [&](size_t off, std::string_view s) {
        b[off] = char(s.size());
        std::memcpy(&b[off + 1], s.data(), s.size());
    };
    auto byte = [&](size_t off, uint8_t v) { b[off] = char(v); };
    auto word = [&](size_t off, uint16_t v) { PutLE16(&b[off], v); };
    auto lng = [&](size_t off, uint32_t v) { PutLE32(&b[off], v); };
    str(0, "400");
    str(6, "Sysop Name");
    str(64, "SYSID");
    str(73, "555-1234");
    str(99, "The Board");
    str(130, "C:\\BBS\\FILES\\");
    str(198, "C:\\BBS\\USERS\\");
    str(266, "C:\\BBS\\NODES\\");
    str(538, "C:\\BBS\\CHAT\\");
    str(606, "C:\\BBS\\LANG\\");
    byte(687, 2);
    byte(688, 2);
    word(690, 0x1234);
    std::memcpy(&b[692], "ZYX       ", 10);
    str(962, "Zmodem");
    // Protocol names lie 13 bytes apart, so the tenth starts at 962 + 117 = 1079 and must come out
    // at index 9.
    str(962 + 13 * 9, "Tenth");
    byte(1103, 7);
    word(1105, 100);
    word(1107, 250);
    // Sets bits 15 and 19 and leaves bit 0 clear, which the option checks in the first test rely
    // on.
    lng(1111, 0x00088000);
    str(1115, "MM/DD/YY");
    str(1156, "HH:MM");
    str(1255, "SECRET");
    byte(1270, 1);
    // The archivers count from 1 in this offset formula: number 1 is at 1139 + 136 = 1275 and
    // number 10 at 1139 + 1360 = 2499. They are read back as Packers[0] and Packers[9]. The key
    // character comes first, then the description with its length byte.
    b[1139 + 136 * 1] = 'A';
    str(1139 + 136 * 1 + 1, "ARC archiver");
    b[1139 + 136 * 10] = 'Z';
    str(1139 + 136 * 10 + 1, "ZIP archiver");
    word(2903, 64);
    word(2905, 9);
    word(2907, 5);
    byte(2909, 120);
    byte(2910, 2);
    lng(2911, 0x19);
    str(2917, "Fast Modem");
    lng(2948, 38400);
    byte(2952, 2);
    byte(2953, 3);
    byte(2955, 0x02);
    byte(2956, 14);
    word(2957, 0x2F8);
    word(2961, 30);
    byte(2969, 1);
    byte(2971, 2);
    str(2972, "RING");
    byte(4311, 16);
    byte(4361, 1);
    byte(4362, 2);
    b.resize(size);
    return b;
}

TEST(BoardConfig, ReadsEveryFieldAtItsOffset) {
    testing::TempDir dir;
    dir.WriteFile("BOARDCFG.DAT", MarkedConfig());
    ASSERT_EQ(LoadBoardConfig(ConfigProgram::Pack), 0);
    const BoardConfigRec& c = board().Config;
    EXPECT_EQ(c.Version, "400");
    EXPECT_EQ(c.SysopName, "Sysop Name");
    EXPECT_EQ(c.SystemId, "SYSID");
    EXPECT_EQ(c.BbsPhone, "555-1234");
    EXPECT_EQ(c.BbsName, "The Board");
    EXPECT_EQ(c.FileDbPath, "C:\\BBS\\FILES\\");
    EXPECT_EQ(c.UserDbPath, "C:\\BBS\\USERS\\");
    EXPECT_EQ(c.NodeInfoPath, "C:\\BBS\\NODES\\");
    EXPECT_EQ(c.ChatPath, "C:\\BBS\\CHAT\\");
    EXPECT_EQ(c.LanguagePath, "C:\\BBS\\LANG\\");
    EXPECT_EQ(c.NetworkType, 2);
    EXPECT_EQ(c.DbSaveMode, 2);
    EXPECT_EQ(c.ScrollbackSize, 0x1234);
    EXPECT_EQ(c.ExtProtocolKeys[0], 'Z');
    EXPECT_EQ(c.ExtProtocolKeys[2], 'X');
    EXPECT_EQ(c.ExtProtocolNames[0], "Zmodem");
    EXPECT_EQ(c.ExtProtocolNames[9], "Tenth");
    EXPECT_EQ(c.NodeNumber, 7);
    EXPECT_EQ(c.NumFileAreas, 100);
    EXPECT_EQ(c.NumConferences, 250);
    EXPECT_EQ(c.OptionFlags, 0x00088000);
    EXPECT_EQ(c.DateMask, "MM/DD/YY");
    EXPECT_EQ(c.TimeMask, "HH:MM");
    EXPECT_EQ(c.SysopPassword, "SECRET");
    EXPECT_EQ(c.SysopCheckMode, 1);
    EXPECT_EQ(c.Packers[0].Key, 'A');
    EXPECT_EQ(c.Packers[0].Description, "ARC archiver");
    EXPECT_EQ(c.Packers[9].Key, 'Z');
    EXPECT_EQ(c.Packers[9].Description, "ZIP archiver");
    EXPECT_EQ(c.ChatRingKB, 64);
    EXPECT_EQ(c.ChatPollTicks, 9);
    EXPECT_EQ(c.PChatPollTicks, 5);
    EXPECT_EQ(c.KeyTimeoutSecs, 120);
    EXPECT_EQ(c.ModerateRule, 2);
    EXPECT_EQ(c.ChatOptions, 0x19);
    EXPECT_EQ(c.ModemName, "Fast Modem");
    EXPECT_EQ(c.PortBaud, 38400);
    EXPECT_EQ(c.CommPort, 2);
    EXPECT_EQ(c.PortIrq, 3);
    EXPECT_EQ(c.UartOption1, 0x02);
    EXPECT_EQ(c.UartOption2, 14);
    EXPECT_EQ(c.PortBase, 0x2F8);
    EXPECT_EQ(c.HangUpDelay, 30);
    EXPECT_EQ(c.RingDetect, 1);
    EXPECT_EQ(c.PortDriver, 2);
    EXPECT_EQ(c.RingText, "RING");
    EXPECT_EQ(c.UartOption3, 16);
    EXPECT_EQ(c.OverlayCache, 1);
    EXPECT_EQ(c.NoDupNameCheck, 2);

    EXPECT_TRUE(HasConfigOption(kOptAutoNodeIds));
    EXPECT_TRUE(HasConfigOption(kOptAutoNodeIds | kOptExtDescKeywords));
    // Bit 0 is clear in the marker, so a mask of several options counts as set only when every bit
    // of it is.
    EXPECT_FALSE(HasConfigOption(kOptAutoNodeIds | 1));
    ClearConfigOption(kOptAutoNodeIds);
    EXPECT_FALSE(HasConfigOption(kOptAutoNodeIds));
    EXPECT_TRUE(HasConfigOption(kOptExtDescKeywords));
    EXPECT_EQ(dir.ReadFile("BOARDCFG.DAT"), MarkedConfig());  // never written back
}

TEST(BoardConfig, DamagedLengthBytesStayInsideTheirFields) {
    testing::TempDir dir;
    std::string b = MarkedConfig();
    // The length byte at 99 and 30 characters end at 129, and the next string begins at 130. A
    // length of 200 taken at its word would run on through the paths behind it.
    b[99] = char(200);  // BbsName is String[30]
    dir.WriteFile("BOARDCFG.DAT", b);
    ASSERT_EQ(LoadBoardConfig(ConfigProgram::Pack), 0);
    EXPECT_EQ(board().Config.BbsName.str().size(), 30u);
}

TEST(BoardConfig, OldLayoutKeepsTheLowFieldsAndItsOwnModemText) {
    testing::TempDir dir;
    std::string b = MarkedConfig(kOldBoardConfigSize);
    // In the old layout the modem name's length byte is at 2905, where the full layout has
    // ChatPollTicks. Its own name field is at 2917, so reading by the full layout's offsets would
    // not give this text.
    b[2905] = 7;
    std::memcpy(&b[2906], "OldModm", 7);
    dir.WriteFile("BOARDCFG.DAT", b);
    ASSERT_EQ(LoadBoardConfig(ConfigProgram::Draw), 0);
    const BoardConfigRec& c = board().Config;
    EXPECT_EQ(c.SysopName, "Sysop Name");
    EXPECT_EQ(c.NodeInfoPath, "C:\\BBS\\NODES\\");
    EXPECT_EQ(c.NumConferences, 250);
    EXPECT_EQ(c.TimeMask, "HH:MM");
    EXPECT_EQ(c.ModemName, "OldModm");
    EXPECT_EQ(c.PortBaud, 0);  // not part of what the old layout gives
}

TEST(BbsHome, NodeWorkDirectoryGivesTheDirectoryTwoLevelsUp) {
    testing::TempDir dir;
    ASSERT_EQ(dos::MkDir("C:\\BBS"), 0);
    ASSERT_EQ(dos::MkDir("C:\\BBS\\TVWORK"), 0);
    ASSERT_EQ(dos::MkDir("C:\\BBS\\TVWORK\\NODE3"), 0);
    ASSERT_EQ(dos::ChDir("C:\\BBS\\TVWORK\\NODE3"), 0);
    std::string cur;

    EXPECT_EQ(FindBbsHome(HomeRule::NodeWorkDir), "C:\\BBS\\");
    dos::GetCurDir(cur);
    EXPECT_EQ(cur, "C:\\BBS\\TVWORK\\NODE3");  // the door stays in its work directory

    // The second argument leaves the process in the home it found. The calls below start from
    // there, so their order matters.
    EXPECT_EQ(FindBbsHome(HomeRule::NodeWorkDir, true), "C:\\BBS\\");
    dos::GetCurDir(cur);
    EXPECT_EQ(cur, "C:\\BBS");  // the wait tool stays in the home

    EXPECT_EQ(FindBbsHome(HomeRule::NodeWorkDir), "C:\\BBS\\");  // no TVWORK\NODE: itself
    EXPECT_EQ(FindBbsHome(HomeRule::CurrentDir), "");
}

// A node's work directory in "bbs" beside an old copy "BBS": the door reads its own home's files.
TEST(BbsHome, ANodeBesideACaseTwinOfItsHomeReadsItsOwnHome) {
    testing::TempDir dir;
    dir.WriteFile("bbs/BOARDCFG.DAT", std::string(kBoardConfigSize, '\0'));
    dir.WriteFile("bbs/TVWORK/NODE1/USERREC.BIN", "");
    // Being empty, this file would make the read below fail if the lookup settled on the wrong
    // twin.
    dir.WriteFile("BBS/BOARDCFG.DAT", "");  // the old copy's, unreadable
    // Changes directory by the host path, because a DOS path ignores case and could not say which
    // of the two directories is meant.
    ASSERT_EQ(::chdir(dir.Linux("bbs/TVWORK/NODE1").c_str()), 0);
    EXPECT_EQ(FindBbsHome(HomeRule::NodeWorkDir), "C:\\bbs\\");
    BoardConfigRec cfg;
    EXPECT_TRUE(ReadBoardConfig(ConfigProgram::Chat, cfg).ok);
}

TEST(BbsHome, EnvironmentGetsASeparatorAdded) {
    // The added separator follows the style of the value, a slash after /srv/bbs and a backslash
    // after C:\BBS, and one already there is not doubled.
    const struct {
        const char* value;
        const char* home;
    } cases[] = {
        {"C:\\BBS", "C:\\BBS\\"},
        {"C:\\BBS\\", "C:\\BBS\\"},
        {"/srv/bbs", "/srv/bbs/"},
        {"C:", "C:"},  // the current directory of drive C:
        {"", "\\"},
    };
    for (auto c : cases) {
        setenv("TVHOME", c.value, 1);
        EXPECT_EQ(FindBbsHome(HomeRule::Environment), c.home) << c.value;
    }
    // The environment outlives the test, so the variable is removed for those that follow.
    unsetenv("TVHOME");
}

TEST(BoardConfig, EachProgramReportsItsOwnFailure) {
    // The messages and exit codes are part of each program's behaviour: Chat and Wait stop with 0,
    // the others with 1. Node's text also carries the I/O result, and Uti's the full path.
    const struct {
        ConfigProgram program;
        const char* missing;
        const char* shortFile;
        int exitCode;
    } cases[] = {
        {ConfigProgram::Chat, "Error opening BOARDCFG.DAT", "Error reading BOARDCFG.DAT", 0},
        {ConfigProgram::Wait, "Error opening BOARDCFG.DAT", "Error reading BOARDCFG.DAT", 0},
        {ConfigProgram::SurvEdit, "Unable to load BOARDCFG.DAT.", "Unable to load BOARDCFG.DAT.", 1},
        {ConfigProgram::File, "Unable to open \"BOARDCFG.DAT\".", "Unable to read \"BOARDCFG.DAT\".", 1},
        {ConfigProgram::Draw, "This program must be run from the same directory as BOARDCFG.DAT",
         "This program must be run from the same directory as BOARDCFG.DAT", 1},
        {ConfigProgram::Node, "Could not find BOARDCFG.DAT file", "Error loading BOARDCFG.DAT, Error: 100", 1},
        {ConfigProgram::Pack, "Unable to open BOARDCFG.DAT", "Unable to read BOARDCFG.DAT", 1},
        {ConfigProgram::Uti, "Can't open C:\\BBS\\BOARDCFG.DAT", "Error reading C:\\BBS\\BOARDCFG.DAT", 1},
    };
    testing::TempDir dir;
    ASSERT_EQ(dos::MkDir("C:\\BBS"), 0);
    ASSERT_EQ(dos::ChDir("C:\\BBS"), 0);
    // TVHOME and the current directory name the same place, so each home rule leads to the one
    // file this test deletes and rewrites.
    setenv("TVHOME", "C:\\BBS", 1);
    for (auto c : cases) {
        BoardConfigRec cfg;
        // Removes the good file left by the previous case. The result is ignored because the first
        // pass has nothing to delete.
        dos::Delete("BOARDCFG.DAT");
        ConfigLoadResult r = ReadBoardConfig(c.program, cfg);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, c.missing);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.missing;

        dir.WriteFile("BBS/BOARDCFG.DAT", MarkedConfig(4000));  // shorter than either layout
        r = ReadBoardConfig(c.program, cfg);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, c.shortFile);
        EXPECT_EQ(r.ioResult, 100) << c.shortFile;

        dir.WriteFile("BBS/BOARDCFG.DAT", MarkedConfig());
        r = ReadBoardConfig(c.program, cfg);
        EXPECT_TRUE(r.ok) << r.message;
        EXPECT_EQ(cfg.BbsName, "The Board");
    }
    unsetenv("TVHOME");
}

TEST(BoardConfig, NodeManagerRefusesAnOlderVersionBeforeReadingTheRest) {
    testing::TempDir dir;
    std::string b = MarkedConfig();
    // Offset 0 is the length, so this changes the first digit and the version reads "300".
    b[1] = '3';
    dir.WriteFile("BOARDCFG.DAT", b);
    // Starts out empty, so that a BbsName still empty after the refusal shows the rest was not
    // read into it.
    BoardConfigRec cfg{};
    ConfigLoadResult r = ReadBoardConfig(ConfigProgram::Node, cfg);
    EXPECT_EQ(r.message, "Error loading BOARDCFG.DAT, not a version 4 file");
    EXPECT_TRUE(cfg.BbsName.empty());

    b[1] = '4';
    // Five characters fill offsets 1 to 5, right up to the length byte of SysopName at 6.
    b[0] = 5;
    std::memcpy(&b[1], " 400 ", 5);  // trimmed before the test
    dir.WriteFile("BOARDCFG.DAT", b);
    EXPECT_TRUE(ReadBoardConfig(ConfigProgram::Node, cfg).ok);
}

TEST(BoardConfig, LoaderStopsAsTheProgramDoes) {
    testing::TempDir dir;
    // Must be in place before the first load, since each stop below reaches the test only through
    // this hook.
    HaltCatcher halt;
    FakeClock clk;
    ScopedClock sc(clk);

    // console message and the program's exit code
    ::testing::internal::CaptureStdout();
    // No BOARDCFG.DAT exists yet, so this load and the next two meet a missing file. The failure
    // line is reached only if the loader returns.
    try {
        LoadBoardConfig(ConfigProgram::Chat);
        ADD_FAILURE() << "no stop";
    } catch (Halted h) {
        EXPECT_EQ(h.code, 0);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error opening BOARDCFG.DAT\n");

    // the fatal stop: halted box and a log entry
    try {
        LoadBoardConfig(ConfigProgram::Pack);
        ADD_FAILURE() << "no stop";
    } catch (Halted h) {
        EXPECT_EQ(h.code, 1);
    }
    EXPECT_NE(screen().GetRow(12).find("Unable to open BOARDCFG.DAT"), std::string::npos);
    EXPECT_NE(dir.ReadFile("ERROR.LOG").find(">>> Unable to open BOARDCFG.DAT <<<"), std::string::npos);

    // a program's own stop
    static std::string stopped;
    try {
        // The handler only records the text and returns, yet the halt with code 1 is still
        // expected: the loader does not depend on the handler to end the program.
        LoadBoardConfig(ConfigProgram::File, [](const std::string& m) { stopped = m; });
        ADD_FAILURE() << "no stop";
    } catch (Halted h) {
        EXPECT_EQ(h.code, 1);
    }
    EXPECT_EQ(stopped, "Unable to open \"BOARDCFG.DAT\".");

    // the prompt editor goes on with an all-zero record
    dir.WriteFile("BOARDCFG.DAT", MarkedConfig(10));
    // Fills the record with a pattern first, so the zeros found afterwards must come from the
    // loader. The comparison spans the whole struct, padding included, so clearing field by field
    // might not satisfy it.
    std::memset(&board().Config, 0x55, sizeof(BoardConfigRec));
    // With only 10 bytes to read, this program gets the I/O result 100 back as the return value
    // instead of being halted.
    EXPECT_EQ(LoadBoardConfig(ConfigProgram::Prompt), 100);
    BoardConfigRec zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(std::memcmp(&board().Config, &zero, sizeof zero), 0);
}

TEST(BoardConfig, SampleHomeLoadsAndNamesItsDirectories) {
    mkhome::TempHome home;
    ASSERT_EQ(LoadBoardConfig(ConfigProgram::Node), 0);
    const BoardConfigRec& c = board().Config;
    EXPECT_EQ(c.Version, "400");
    for (const auto* dir : {&c.FileDbPath, &c.UserDbPath, &c.NodeInfoPath, &c.ChatPath, &c.LanguagePath})
        EXPECT_TRUE(dos::DirExists(dir->str())) << dir->str();
    dos::Handle h;
    ASSERT_EQ(dos::Open("CONFDESC.DAT", 64, h), 0);
    // Ties two files together: the number of records in CONFDESC.DAT has to agree with the
    // conference count in the configuration.
    EXPECT_EQ(DescRecordCount(h, ConfDescRecSize()), c.NumConferences);
    ConfDescRec conf;
    // Records are numbered from 0, so this reads the first conference.
    ASSERT_EQ(ReadConfDescRec(h, 0, conf), 0);
    dos::Close(h);
    EXPECT_TRUE(dos::DirExists(conf.MsgPath.str()));
    ASSERT_EQ(dos::Open("SECLEVEL.DAT", 64, h), 0);
    EXPECT_EQ(DescRecordCount(h, SecLevelRecSize()), 3u);
    dos::Close(h);
}

}  // namespace
}  // namespace tv
