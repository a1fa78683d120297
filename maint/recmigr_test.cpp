#include "maint/recmigr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "platform/dosfs.h"
#include "tools/testing/temp_dir.h"

namespace tv::maint {
namespace {

std::string Bytes(const UsersRec& u) { return std::string(reinterpret_cast<const char*>(&u), sizeof u); }

UsersRec SampleUser() {
    UsersRec u;
    std::memset(&u, 0xEE, sizeof u);  // bytes the conversion must not read stand out
    u.UserName = "Ann Marie Lee";
    u.SecProfile = "SYSOP";
    u.Alias = "Annie";
    u.DropLine17 = 120;
    u.BytesToday = -40960;
    return u;
}

std::string SysInfo(int lines) {
    std::string s;
    for (int i = 1; i <= lines; ++i) s += "line " + std::to_string(i) + "\r\n";
    return s;
}

class RecMigrTest : public ::testing::Test {
protected:
    int Run() {
        out.str("");
        return RunRecMigr(out);
    }
    std::string Error(const std::string& message) const {
        return "\nRECMIGR - Release 4.0 user record converter\n\n" + message + "\n\n";
    }
    void TearDown() override { dos::SetFaultHook({}); }

    tv::testing::TempDir dir;
    std::ostringstream out;
};

TEST_F(RecMigrTest, WritesTheEighteenLines) {
    dir.WriteFile("USERREC.BIN", Bytes(SampleUser()));
    dir.WriteFile("SYSINFO.DAT", SysInfo(14));
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(dir.ReadFile("USERINFO.DAT"),
              "Ann Marie Lee\r\nline 2\r\nline 3\r\nline 4\r\nline 5\r\nline 8\r\nline 9\r\nline 6\r\n"
              "line 10\r\nline 11\r\nline 12\r\nSYSOP\r\nline 7\r\nline 13\r\nAnnie\r\nN\r\n120\r\n-40960\r\n");
    EXPECT_EQ(out.str(), "\nRECMIGR - Release 4.0 user record converter\n");
}

TEST_F(RecMigrTest, ShortSysInfoAndNoAliasGiveEmptyLines) {
    UsersRec u = SampleUser();
    u.Alias = "";
    dir.WriteFile("USERREC.BIN", Bytes(u));
    dir.WriteFile("SYSINFO.DAT", SysInfo(5));
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(dir.ReadFile("USERINFO.DAT"),
              "Ann Marie Lee\r\nline 2\r\nline 3\r\nline 4\r\nline 5\r\n\r\n\r\n\r\n"
              "\r\n\r\n\r\nSYSOP\r\n\r\n\r\n\r\nN\r\n120\r\n-40960\r\n");
}

TEST_F(RecMigrTest, ALineBreakInANameForgesNoLineOfTheDropFile) {
    // A name of the caller's choosing with line ends in it put lines of his own in front of the
    // security profile (line 12), and an end-of-file mark hid the lines behind it from the door.
    UsersRec u = SampleUser();
    u.UserName = "Ann\n\n\n\n\n\n\n\n\n\n\nSYSOP";
    u.SecProfile = "NEW\r\nUSER";
    u.Alias = "An\x1anie";
    dir.WriteFile("USERREC.BIN", Bytes(u));
    dir.WriteFile("SYSINFO.DAT", SysInfo(14));
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(dir.ReadFile("USERINFO.DAT"),
              "Ann           SYSOP\r\nline 2\r\nline 3\r\nline 4\r\nline 5\r\nline 8\r\nline 9\r\nline 6\r\n"
              "line 10\r\nline 11\r\nline 12\r\nNEW  USER\r\nline 7\r\nline 13\r\nAn nie\r\nN\r\n120\r\n-40960\r\n");

    // A carriage return alone inside a SYSINFO.DAT line would split it for the door as well.
    dir.WriteFile("USERREC.BIN", Bytes(SampleUser()));
    std::string sys = SysInfo(14);
    sys.replace(sys.find("line 4"), 6, "line\r4");
    dir.WriteFile("SYSINFO.DAT", sys);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(dir.ReadFile("USERINFO.DAT"),
              "Ann Marie Lee\r\nline 2\r\nline 3\r\nline 4\r\nline 5\r\nline 8\r\nline 9\r\nline 6\r\n"
              "line 10\r\nline 11\r\nline 12\r\nSYSOP\r\nline 7\r\nline 13\r\nAnnie\r\nN\r\n120\r\n-40960\r\n");
}

TEST_F(RecMigrTest, UnreadableUserRecordRemovesAnEarlierCallersFile) {
    const struct {
        size_t size;  // 0: no USERREC.BIN
        const char* message;
    } cases[] = {
        {0, "Error opening version USERREC.BIN file"},
        {732, "Error reading version USERREC.BIN file"},
        {1, "Error reading version USERREC.BIN file"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(dir.Linux("USERREC.BIN"));
        if (c.size) dir.WriteFile("USERREC.BIN", Bytes(SampleUser()).substr(0, c.size));
        dir.WriteFile("SYSINFO.DAT", SysInfo(13));
        dir.WriteFile("USERINFO.DAT", "Previous Caller\r\n");
        EXPECT_EQ(Run(), 1) << c.size;
        EXPECT_EQ(out.str(), Error(c.message)) << c.size;
        EXPECT_FALSE(dir.Exists("USERINFO.DAT")) << c.size;
    }
}

TEST_F(RecMigrTest, MissingSysInfoLeavesAnEmptyUserInfo) {
    dir.WriteFile("USERREC.BIN", Bytes(SampleUser()));
    dir.WriteFile("USERINFO.DAT", "Previous Caller\r\n");
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(out.str(), Error("Error opening version 4 SYSINFO.DAT file"));
    EXPECT_TRUE(dir.Exists("USERINFO.DAT"));
    EXPECT_EQ(dir.ReadFile("USERINFO.DAT"), "");
}

TEST_F(RecMigrTest, UserInfoThatCannotBeWrittenIsAnError) {
    dir.WriteFile("USERREC.BIN", Bytes(SampleUser()));
    dir.WriteFile("SYSINFO.DAT", SysInfo(13));
    std::filesystem::create_directory(dir.Linux("USERINFO.DAT"));  // a directory where the file goes
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(out.str(), Error("Error creating version 3 USERINFO.DAT file"));
    std::filesystem::remove(dir.Linux("USERINFO.DAT"));

    // A full disk: the lines do not all reach the file, and the part that did is not left for a
    // door to take as the caller's whole record.
    dos::SetFaultHook([](dos::Op op, const std::string& path, uint32_t& count) -> uint16_t {
        if (op == dos::Op::Write && path.ends_with("USERINFO.DAT") && count > 10) count = 10;
        return 0;
    });
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(out.str(), Error("Error creating version 3 USERINFO.DAT file"));
    EXPECT_FALSE(dir.Exists("USERINFO.DAT"));
}

TEST_F(RecMigrTest, SysInfoThatCannotBeReadWholeIsAnError) {
    // An earlier caller's drop file stands where the new one goes.
    dir.WriteFile("USERINFO.DAT", "Earlier Caller\r\n");
    dir.WriteFile("USERREC.BIN", Bytes(SampleUser()));
    dir.WriteFile("SYSINFO.DAT", SysInfo(13));
    // The first read takes three lines, the next fails: the rest of the session's lines are lost.
    int reads = 0;
    dos::SetFaultHook([&reads](dos::Op op, const std::string& path, uint32_t& count) -> uint16_t {
        if (op != dos::Op::Read || !path.ends_with("SYSINFO.DAT")) return 0;
        if (++reads == 1) count = std::min<uint32_t>(count, 24);
        return reads == 1 ? 0 : dos::kReadFault;
    });
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(out.str(), Error("Error reading version 4 SYSINFO.DAT file"));
    EXPECT_FALSE(dir.Exists("USERINFO.DAT"));  // no door takes the blanks for the caller's data
}

}  // namespace
}  // namespace tv::maint
