/*
 * Drives the built isamtool program from the command line, as a user would, and compares its
 * output and exit codes. Each run is a new process, so what one command stores must be found on
 * disk by the next. The steps in a test therefore depend on their order: the expected record
 * numbers and counts follow from the lines added and the entry deleted before.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/testing/temp_dir.h"

namespace {

using tv::testing::RunProgram;
using tv::testing::RunResult;
using tv::testing::TempDir;

class IsamTool : public ::testing::Test {
protected:
    // Puts the program's path in front of the arguments and runs it in the test's own temporary
    // directory, where the bare file names end up.
    RunResult Run(std::vector<std::string> args, std::string_view input = {}) {
        args.insert(args.begin(), tv::testing::ProgramPath("isamtool"));
        return RunProgram(args, dir.Root(), {}, input);
    }
    TempDir dir;
};

TEST_F(IsamTool, MakesFillsSearchesWalksAndChecksAFile) {
    EXPECT_EQ(Run({"create", "PEOPLE", "40", "10", "3d"}).exitCode, 0);
    EXPECT_TRUE(dir.Exists("PEOPLE.DAT") && dir.Exists("PEOPLE.IX"));
    std::string lines;
    // Row i gets record number i + 1, so N1042 is record 43. The second key alternates, which puts
    // "odd" on the even record numbers 2, 4, 6 and so on.
    for (int i = 0; i < 150; ++i) lines += "N" + std::to_string(1000 + i) + "\t" + (i % 2 ? "odd" : "evn") + "\trow " + std::to_string(i) + "\n";
    lines += "N1000\tdup\tan equal unique key\n";
    RunResult add = Run({"add", "PEOPLE"}, lines);
    EXPECT_EQ(add.exitCode, 1);  // the last line is refused, the others are in
    EXPECT_NE(add.err.find("10230"), std::string::npos) << add.err;
    EXPECT_EQ(add.out.substr(0, 4), "1\n2\n");

    RunResult find = Run({"find", "PEOPLE", "1", "N1042"});
    EXPECT_EQ(find.exitCode, 0);
    EXPECT_EQ(find.out, "43\n");
    // Find does not match by prefix or move to a neighbour, so a key that is not there is an
    // error.
    EXPECT_EQ(Run({"find", "PEOPLE", "1", "N9"}).exitCode, 1);
    EXPECT_EQ(Run({"seek", "PEOPLE", "2", "o"}).out, "odd\t2\n");
    EXPECT_EQ(Run({"delete", "PEOPLE", "2", "odd", "2"}).exitCode, 0);
    // With the entry for record 2 gone, the next equal key belongs to record 4.
    EXPECT_EQ(Run({"seek", "PEOPLE", "2", "o"}).out, "odd\t4\n");

    RunResult walk = Run({"walk", "PEOPLE", "1", "-r"});
    EXPECT_EQ(walk.exitCode, 0);
    EXPECT_EQ(walk.out.substr(0, 11), "N1149\t150\nN");
    RunResult check = Run({"check", "PEOPLE"});
    EXPECT_EQ(check.exitCode, 0) << check.out;
    // Index 2 has one entry fewer because of the delete above. The refused line left nothing in
    // either index.
    EXPECT_EQ(check.out,
              "index 1: 150 entries, 2 levels, 4 pages, 0 free\n"
              "index 2: 149 entries, 2 levels, 4 pages, 0 free\n");
    RunResult dump = Run({"dump", "PEOPLE", "1"});
    EXPECT_EQ(dump.out.substr(0, dump.out.find('\n')),
              "index 1: KeyLen 10, unique, PageSize 1184, root 3, pages 4, free 0 (first -1), keys 150");
}

TEST_F(IsamTool, CheckReportsABrokenIndexAndEscapesBytes) {
    ASSERT_EQ(Run({"create", "B", "30", "4"}).exitCode, 0);
    // The backslashes reach the tool as typed text, which it turns into the bytes 00 and FF. The
    // lines carry only a key, as the data field is optional.
    ASSERT_EQ(Run({"add", "B"}, "\\x00\\xFFa\nz\n").exitCode, 0);
    EXPECT_EQ(Run({"walk", "B", "1"}).out, "\\x00\\xFFa\t1\nz\t2\n");
    std::string ix = dir.ReadFile("B.IX");
    // Changes the stored count alone, from 2 to 9, leaving the tree intact, so only the comparison
    // of the two can find it.
    ix[22] = 9;  // KeyCount of index 1
    dir.WriteFile("B.IX", ix);
    RunResult check = Run({"check", "B"});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_EQ(check.out, "index 1: BROKEN: KeyCount 9 for 2 entries\n");
    EXPECT_EQ(Run({"bogus"}).exitCode, 2);
}

}  // namespace
