/*
 * Runs tvdump msgs on a sample message base, first intact and then with one index entry
 * overwritten, and finally without arguments. All runs share one TempHome, so the checks of the
 * intact base must come before the entry is changed.
 */
#include <gtest/gtest.h>

#include <string>

#include "pack/msgbase.h"
#include "platform/dosfs.h"
#include "tools/mkhome/mkhome.h"
#include "tools/testing/temp_dir.h"

namespace {

using tv::testing::ProgramPath;
using tv::testing::RunProgram;

TEST(TvDumpMsgs, PrintsTheSampleBaseAndADamagedEntry) {
    tv::mkhome::TempHome home;
    const std::string env = "TVDRIVES=C=" + home.Root();
    auto r = RunProgram({ProgramPath("tvdump"), "msgs", "C:\\BBS\\MSGS\\MSG0.IX"}, home.HomeLinux(), {env});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Entry 1: message 1 at 0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  Signature: \\x1B\\x1A\\x1A\\x00\n"), std::string::npos);
    EXPECT_NE(r.out.find("  EntrySize: 6\n"), std::string::npos);

    // an entry whose header lies beyond the data file is named, not read
    tv::dos::Handle ix;
    ASSERT_EQ(tv::dos::Open("C:\\BBS\\MSGS\\MSG0.IX", 0x42, ix), 0);
    tv::msg::MsgIndexRec e;
    e.Number = 1;
    // This is 4294967040, just 256 below the 32-bit limit, so adding a header of that size or more
    // in 32 bits would wrap around to a small offset.
    e.Offset = 0xFFFFFF00u;
    ASSERT_EQ(tv::msg::WriteMsgEntry(ix, 1, e), 0);
    // Closed before the program runs, so that it opens the file with the new entry in place and no
    // handle left on it.
    tv::dos::Close(ix);
    // The base is named without its extension this time, where the first run used ".IX"; both must
    // lead to the same pair of files.
    r = RunProgram({ProgramPath("tvdump"), "msgs", "C:\\BBS\\MSGS\\MSG0"}, home.HomeLinux(), {env});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Entry 1: message 1 at 4294967040\n  (header beyond the end of the data file)\n"),
              std::string::npos)
        << r.out;

    r = RunProgram({ProgramPath("tvdump"), "msgs"}, home.HomeLinux(), {env});
    EXPECT_EQ(r.exitCode, 2);
    // Position 0 means that the usage line is the first thing printed.
    EXPECT_EQ(r.out.find("usage: tvdump msgs <base>"), 0u) << r.out;
}

}  // namespace
