/*
 * Runs the built tvdump program as a child process and checks its exit code and the text it
 * prints. The sample-file tests work in a TempHome and pass TVDRIVES, so that DOS paths on drive
 * C: resolve inside that temporary tree; the error test runs in a plain temporary directory.
 * Output is mostly matched by substring, so fields can be added to a listing without breaking
 * these tests, but the wording and indentation quoted here cannot change.
 */
#include <gtest/gtest.h>

#include <string>

#include "tools/mkhome/mkhome.h"
#include "tools/testing/temp_dir.h"

namespace {

using tv::testing::ProgramPath;
using tv::testing::RunProgram;

TEST(TvDump, PrintsTheSampleConfigurationWithoutThePassword) {
    tv::mkhome::TempHome home;
    const std::string env = "TVDRIVES=C=" + home.Root();
    auto r = RunProgram({ProgramPath("tvdump"), "config", "C:\\BBS\\BOARDCFG.DAT"}, home.HomeLinux(), {env});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("  BbsName: \"The Sample Board\"\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  NumConferences: 4\n"), std::string::npos);
    EXPECT_NE(r.out.find("  SysopPassword: (set, not shown)\n"), std::string::npos);
    // Searches for the password's own text, because the check above would still pass if the value
    // were also printed somewhere else.
    EXPECT_EQ(r.out.find("SAMPLEPW"), std::string::npos);

    r = RunProgram({ProgramPath("tvdump"), "confdesc", "CONFDESC.DAT"}, home.HomeLinux(), {env});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("4 records of 729 bytes"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Conference 2 (not in use)"), std::string::npos);
    EXPECT_NE(r.out.find("  MsgPath: \"C:\\BBS\\MSGS\\\"\n"), std::string::npos);

    r = RunProgram({ProgramPath("tvdump"), "seclevel", "SECLEVEL.DAT"}, home.HomeLinux(), {env});
    EXPECT_NE(r.out.find("3 records of 283 bytes"), std::string::npos) << r.out;
}

TEST(TvDump, UnknownCommandsAndMissingFiles) {
    tv::testing::TempDir dir;
    auto r = RunProgram({ProgramPath("tvdump"), "nothing"}, dir.Root());
    EXPECT_EQ(r.exitCode, 2);
    // An unknown command gets the command list on standard error, while a command that was found
    // reports its own trouble on standard output, as the checks below expect.
    EXPECT_NE(r.err.find("tvdump config <file>"), std::string::npos) << r.err;
    r = RunProgram({ProgramPath("tvdump"), "langdesc", "MISSING.DAT"}, dir.Root());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("cannot read MISSING.DAT (DOS error 2)"), std::string::npos) << r.out;
    for (const char* what : {"confdesc", "seclevel", "areaindex"}) {
        r = RunProgram({ProgramPath("tvdump"), what}, dir.Root());  // no file named
        EXPECT_EQ(r.exitCode, 2) << what;
        // Comparing the position with 0 requires the usage line to be the very start of the
        // output.
        EXPECT_EQ(r.out.find("usage: tvdump " + std::string(what) + " <file>"), 0u) << what << ": " << r.out;
    }
}

TEST(TvDump, PrintsPromptFilesWithTheirRipForms) {
    tv::mkhome::TempHome home;
    const std::string env = "TVDRIVES=C=" + home.Root();
    auto r = RunProgram({ProgramPath("tvdump"), "prompts", "LANG\\TORVALE.PRM"}, home.HomeLinux(), {env});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("1500 prompts and their RIP forms, 161 bytes each\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  39: \"Waiting for a caller\"\n"), std::string::npos) << r.out;
    // The doubled backslash makes the expected output a literal \x12, a control byte spelled out
    // as two hex digits; the 0 after the first one is ordinary text.
    EXPECT_NE(r.out.find("  13: \"@0E@Press [Enter] to continue: @07@\"\n"
                         "    RIP: \"@0E@\\x120Press [Enter] to continue\\x12: @07@\"\n"),
              std::string::npos)
        << r.out;
    r = RunProgram({ProgramPath("tvdump"), "prompts", "LANG\\TVCHAT.PRM", "32769"}, home.HomeLinux(), {env});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("  32771: \"@0A@> @07@\"\n"), std::string::npos) << r.out;
}

}  // namespace
